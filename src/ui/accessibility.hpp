// Accessible names that a screen reader actually reads, and a progress gauge that takes focus.
#pragma once

#include <wx/gauge.h>
#include <wx/window.h>

namespace lingwell::ui {

// Sets the window name (SetName) and the accessible name: on GTK the ATK name of the widget
// that takes focus (and of the inner view of a scrolled or composite control); on Windows
// through a wxAccessible that answers with the name.
void set_name(wxWindow* widget, const wxString& name);

// Keeps the drop-down button of an editable combo box out of the Tab order: the text field is
// the control's one Tab stop, and Alt+Down opens the list from it.
void keep_drop_down_button_out_of_tab_order(wxWindow* combo);

// From now on every message box is named after its caption, so a screen reader reads the
// caption and not only the kind of box ("Question", "Error").
void name_message_boxes_after_their_captions();

// A gauge that takes keyboard focus, by Tab or when focus is set on it, so a screen reader
// announces it and its value.
class AccessibleGauge : public wxGauge {
public:
    AccessibleGauge(wxWindow* parent, wxWindowID id, int range, const wxPoint& pos = wxDefaultPosition,
                    const wxSize& size = wxDefaultSize, long style = wxGA_HORIZONTAL) {
        // Created here, not by the base constructor: the toolkit asks the virtuals below while
        // it creates the native widget, and only from here does it reach these overrides.
        // A native progress bar does not take focus by itself.
        Create(parent, id, range, pos, size, style);
        SetCanFocus(true);
    }
    bool AcceptsFocusFromKeyboard() const override { return true; }
    bool AcceptsFocus() const override { return true; }
};

}  // namespace lingwell::ui
