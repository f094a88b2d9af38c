// Review work not yet in the review cache: what the last load or save left there, and the
// question that keeps a close, or the load of another project, from dropping the rest.
#include <exception>

#include <wx/msgdlg.h>

#include "ui/frame.hpp"
#include "ui/wx_text.hpp"

namespace lingwell::ui {

void LingwellFrame::mark_saved() {
    saved_findings_ = state->findings;
    saved_languages_ = state->languages;
}

bool LingwellFrame::has_unsaved_changes() const {
    // Without a root there is no review cache to save into.
    if (!state->root_path) return false;
    return state->findings != saved_findings_ || state->languages != saved_languages_;
}

bool LingwellFrame::confirm_unsaved_work() {
    if (!has_unsaved_changes()) return true;
    wxMessageDialog question(this, tr("Save changes to the review cache?"), tr("Unsaved changes"),
                             wxYES_NO | wxCANCEL | wxYES_DEFAULT | wxICON_QUESTION);
    question.SetYesNoCancelLabels(tr("Save"), tr("Don't save"), tr("Cancel"));
    const int answer = question.ShowModal();
    if (answer == wxID_NO) return true;
    if (answer != wxID_YES) return false;
    try {
        state->save();
    } catch (const std::exception& e) {
        wxMessageBox(wx(e.what()), tr("Save failed"), wxOK | wxICON_ERROR, this);
        return false;
    }
    mark_saved();
    return true;
}

}  // namespace lingwell::ui
