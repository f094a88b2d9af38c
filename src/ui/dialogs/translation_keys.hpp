// How a dialog's multi-line translation boxes take the keyboard: Enter presses OK as in the
// single-line dialogs, because a line feed typed by accident would make a translation's line
// ends differ from the English ones, which GNU msgfmt rejects; Shift+Enter or Ctrl+Enter
// inserts one on purpose. The first box opens focused with its text selected, so typing
// replaces the old translation.
#pragma once

#include <wx/dialog.h>
#include <wx/textctrl.h>

namespace lingwell::ui {

// Enter in `box` presses `dialog`'s OK button; Shift+Enter and Ctrl+Enter insert a line feed.
void confirm_on_enter(wxDialog* dialog, wxTextCtrl* box);

// Once the dialog's loop runs, `box` has the keyboard focus and its whole text is selected.
void focus_selected_later(wxDialog* dialog, wxTextCtrl* box);

}  // namespace lingwell::ui
