// The dialog that shows the unified diff of the generated output: a preview with OK, or a
// confirmation with Apply and Cancel.
#pragma once

#include <string_view>

#include <wx/dialog.h>
#include <wx/textctrl.h>

namespace lingwell::ui {

class DiffDialog : public wxDialog {
public:
    // `parent` is not used: the dialog is always a top-level window of its own. Its modal
    // result is its only output: wxID_OK for OK/Apply, wxID_CANCEL otherwise.
    DiffDialog(wxWindow* parent, std::string_view diff, bool confirm = false);

    void safe_focus();

    wxTextCtrl* diff_box = nullptr;
};

}  // namespace lingwell::ui
