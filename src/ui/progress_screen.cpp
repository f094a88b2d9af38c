// The progress screen of the long operations: their title, a gauge that takes focus, Cancel.
#include <wx/button.h>
#include <wx/stattext.h>

#include "ui/frame.hpp"
#include "ui/wx_text.hpp"

namespace lingwell::ui {

AccessibleGauge* LingwellFrame::show_progress_screen(const wxString& title, void (LingwellFrame::*back)()) {
    clear();
    progress_back_ = back;
    auto* heading = new wxStaticText(panel, wxID_ANY, title);
    auto* gauge = new AccessibleGauge(panel, wxID_ANY, 100);
    auto* cancel = new wxButton(panel, wxID_ANY, tr("Cancel"));
    set_name(gauge, title + wxString::FromUTF8(" progress"));
    set_name(cancel, cancel->GetLabel());
    // The operation stops and nothing it would still show follows; the user is back where the
    // operation started.
    cancel->Bind(wxEVT_BUTTON, [this, back](wxCommandEvent&) {
        cancel_operation();
        (this->*back)();
    });
    sizer->Add(heading, 0, wxALL, 12);
    sizer->Add(gauge, 0, wxALL | wxEXPAND, 8);
    sizer->Add(cancel, 0, wxALL | wxEXPAND, 8);
    panel->Layout();
    focus_later(gauge);
    return gauge;
}

}  // namespace lingwell::ui
