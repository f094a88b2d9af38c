// Layout helpers the fixed-size dialogs share.
#pragma once

#include <wx/dialog.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>

namespace lingwell::ui {

// A multi-line box that always shows at least `lines` lines of text.
inline void show_at_least_lines(wxTextCtrl* box, int lines) {
    box->SetMinSize(wxSize(-1, box->GetCharHeight() * lines + 12));
}

// Sets `sizer` on `dialog` without fitting: the dialog keeps its initial size unless the
// controls need more room (large themes, many plural forms), so nothing is ever clipped.
inline void set_sizer_keeping_size(wxDialog* dialog, wxSizer* sizer) {
    dialog->SetSizer(sizer);
    const wxSize needed = dialog->ClientToWindowSize(sizer->GetMinSize());
    dialog->SetMinSize(needed);
    wxSize size = dialog->GetSize();
    size.IncTo(needed);
    dialog->SetSize(size);
}

// Puts the keyboard focus on `control` when `dialog` opens. Under a window manager the dialog
// becomes active only after it is shown, and the toolkit then moves the focus to the default
// button; the focus is set again once the dialog is first active.
inline void focus_on_open(wxDialog* dialog, wxWindow* control) {
    dialog->CallAfter([control] { control->SetFocus(); });
    dialog->Bind(wxEVT_ACTIVATE, [dialog, control, done = false](wxActivateEvent& event) mutable {
        event.Skip();
        if (done || !event.GetActive()) return;
        done = true;
        dialog->CallAfter([control] { control->SetFocus(); });
    });
}

}  // namespace lingwell::ui
