// The dialog that asks for a target language: a code and a display name, helped by a dropdown
// of common languages that fills both.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include <wx/choice.h>
#include <wx/dialog.h>
#include <wx/textctrl.h>

namespace lingwell::ui {

class AddLanguageDialog : public wxDialog {
public:
    AddLanguageDialog(wxWindow* parent, std::string_view code = "tr", std::string_view name = "Turkish");

    // The dropdown label of the first common language whose code equals the stripped `code`
    // or whose English name equals the stripped, non-empty `name` ignoring case; "" for none.
    static std::string label_for_values(std::string_view code, std::string_view name);

    void on_language_choice(wxCommandEvent& evt);

    // (code, name) from the boxes, stripped.
    std::pair<std::string, std::string> values() const;

    // A further check of the code OK applies (a code the project already has): the reason it
    // is refused, or "" to take it. The dialog then stays open with what was typed.
    std::function<std::string(const std::string& code)> code_refusal;

    wxChoice* language_choice = nullptr;
    wxTextCtrl* code = nullptr;
    wxTextCtrl* name = nullptr;

private:
    void on_ok(wxCommandEvent& evt);
};

// Whether `code` can name one catalog folder: ASCII letters, digits, '_', '@', '.', '-', not
// empty, not "." or "..".
bool is_valid_language_code(std::string_view code);

}  // namespace lingwell::ui
