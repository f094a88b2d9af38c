// The single-line filter box of the program's lists: an ordinary text box whose hint says what
// it filters while it is empty.
#pragma once

#include <wx/textctrl.h>

namespace lingwell::ui {

class FilterBox : public wxTextCtrl {
public:
    FilterBox(wxWindow* parent, const wxString& hint) : wxTextCtrl(parent, wxID_ANY) { SetHint(hint); }
};

}  // namespace lingwell::ui
