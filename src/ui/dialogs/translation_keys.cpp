// The Enter and focus behaviour shared by the edit-translation and catalog-entry dialogs.
#include "ui/dialogs/translation_keys.hpp"

#include <wx/button.h>

namespace lingwell::ui {

void confirm_on_enter(wxDialog* dialog, wxTextCtrl* box) {
#ifdef __WXMSW__
    // Windows gives Ctrl+Enter to the dialog's default button before the box sees the key; the
    // hook comes first.
    const auto key_event = wxEVT_CHAR_HOOK;
#else
    const auto key_event = wxEVT_KEY_DOWN;
#endif
    box->Bind(key_event, [dialog, box](wxKeyEvent& event) {
        const int key = event.GetKeyCode();
        if (key != WXK_RETURN && key != WXK_NUMPAD_ENTER) {
            event.Skip();
            return;
        }
        if (event.ControlDown() || event.ShiftDown()) {
            box->WriteText(wxString::FromUTF8("\n"));
            return;
        }
        if (auto* ok = dynamic_cast<wxButton*>(dialog->FindWindow(wxID_OK))) {
            wxCommandEvent click(wxEVT_BUTTON, wxID_OK);
            click.SetEventObject(ok);
            ok->GetEventHandler()->ProcessEvent(click);
        }
    });
}

void focus_selected_later(wxDialog* dialog, wxTextCtrl* box) {
    dialog->CallAfter([box] {
        box->SetFocus();
        box->SelectAll();
    });
}

}  // namespace lingwell::ui
