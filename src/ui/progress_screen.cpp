// The progress screen of the long operations: their title, a gauge that takes focus, Cancel.
#include <wx/button.h>
#include <wx/stattext.h>

#include "ui/frame.hpp"
#include "ui/wx_text.hpp"

namespace lingwell::ui {

AccessibleGauge* LingwellFrame::show_progress_screen(const wxString& title) {
    clear();
    auto* heading = new wxStaticText(panel, wxID_ANY, title);
    auto* gauge = new AccessibleGauge(panel, wxID_ANY, 100);
    auto* cancel = new wxButton(panel, wxID_ANY, tr("Cancel"));
    set_name(gauge, title + wxString::FromUTF8(" progress"));
    set_name(cancel, cancel->GetLabel());
    // Cancel only leaves the screen: the operation runs on, its gauge values are dropped, and
    // its completion still shows its message and its next screen.
    cancel->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { show_load_screen(); });
    sizer->Add(heading, 0, wxALL, 12);
    sizer->Add(gauge, 0, wxALL | wxEXPAND, 8);
    sizer->Add(cancel, 0, wxALL | wxEXPAND, 8);
    panel->Layout();
    focus_later(gauge);
    return gauge;
}

}  // namespace lingwell::ui
