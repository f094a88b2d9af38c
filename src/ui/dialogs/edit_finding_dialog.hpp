// The dialog that edits one finding of the review list.
#pragma once

#include <wx/checkbox.h>
#include <wx/dialog.h>
#include <wx/textctrl.h>

#include "model/records.hpp"

namespace lingwell::ui {

class EditFindingDialog : public wxDialog {
public:
    EditFindingDialog(wxWindow* parent, const StringFinding& finding);

    // Writes the controls into `finding` (normally the one the dialog was built from).
    void apply_to(StringFinding& finding) const;

    wxTextCtrl* file_path = nullptr;
    wxTextCtrl* line = nullptr;
    wxTextCtrl* text = nullptr;
    wxTextCtrl* replacement = nullptr;
    wxTextCtrl* context = nullptr;
    wxTextCtrl* note = nullptr;
    wxCheckBox* is_plural = nullptr;
    wxTextCtrl* plural_text = nullptr;
    wxTextCtrl* plural_replacement = nullptr;
};

}  // namespace lingwell::ui
