// Review work not yet in the review cache: what the last load or save left there, the
// question that keeps a close, or the load of another project, from dropping the rest, and the
// one that keeps a save from silently replacing what another window saved.
#include <exception>
#include <filesystem>
#include <memory>

#include <wx/msgdlg.h>

#include "model/project_state.hpp"
#include "platform/environment.hpp"
#include "ui/dialogs/dialog_text.hpp"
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
        // Keeping the other window's cache drops this window's work, as the user chose: the
        // close or the load goes on.
        return save_review_cache() != CacheSave::Cancelled;
    } catch (const std::exception& e) {
        wxMessageBox(wx(e.what()), tr("Save failed"), wxOK | wxICON_ERROR, this);
        return false;
    }
}

namespace {

enum class ConflictAnswer { KeepTheirs, Overwrite, Cancel };

ConflictAnswer ask_about_changed_cache(wxWindow* parent, const std::filesystem::path& cache) {
    wxMessageDialog question(
        parent,
        wx(fill_placeholder(lingwell::_("The review cache of this project was changed by another Lingwell window or "
                                        "program since this window loaded or saved it:\n{path}\n\n"
                                        "Keep theirs: load the saved review cache; the changes made in this window "
                                        "are dropped.\n"
                                        "Overwrite: save this window's project over it; the other changes are lost.\n"
                                        "Cancel: save nothing now."),
                            "{path}", platform::path_to_utf8(cache))),
        tr("Review cache changed elsewhere"), wxYES_NO | wxCANCEL | wxCANCEL_DEFAULT | wxICON_WARNING);
    question.SetYesNoCancelLabels(tr("Keep theirs"), tr("Overwrite"), tr("Cancel"));
    const int answer = question.ShowModal();
    if (answer == wxID_YES) return ConflictAnswer::KeepTheirs;
    if (answer == wxID_NO) return ConflictAnswer::Overwrite;
    return ConflictAnswer::Cancel;
}

}  // namespace

LingwellFrame::CacheSave LingwellFrame::save_review_cache() {
    for (;;) {
        try {
            state->save();
            mark_saved();
            return CacheSave::Saved;
        } catch (const CacheChangedError&) {
        }
        switch (settle_cache_conflict()) {
        case CacheSave::Saved:
            continue;  // the file as it is now is taken for known: the save writes over it
        case CacheSave::Reloaded:
            return CacheSave::Reloaded;
        case CacheSave::Cancelled:
            return CacheSave::Cancelled;
        }
    }
}

LingwellFrame::CacheSave LingwellFrame::settle_cache_conflict() {
    if (!state->cache_changed_on_disk()) return CacheSave::Saved;
    switch (ask_about_changed_cache(this, *state->project_path())) {
    case ConflictAnswer::Overwrite:
        state->remember_cache_on_disk();
        return CacheSave::Saved;
    case ConflictAnswer::Cancel:
        return CacheSave::Cancelled;
    case ConflictAnswer::KeepTheirs:
        break;
    }
    auto theirs = std::make_shared<ProjectState>();
    try {
        if (!theirs->load_for_root(*state->root_path, state->single_file_mode)) return CacheSave::Cancelled;
    } catch (const std::exception& e) {
        wxMessageBox(wx(e.what()), tr("Load failed"), wxOK | wxICON_ERROR, this);
        return CacheSave::Cancelled;
    }
    state = theirs;
    mark_saved();
    return CacheSave::Reloaded;
}

}  // namespace lingwell::ui
