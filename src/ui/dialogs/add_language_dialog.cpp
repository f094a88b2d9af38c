// AddLanguageDialog. The code becomes a catalog folder name (locale/<code>/LC_MESSAGES), so OK
// takes only a code that is one safe folder name; anything else is refused with a message and
// the dialog stays open.
#include "ui/dialogs/add_language_dialog.hpp"

#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "model/tables.hpp"
#include "text/unicode.hpp"
#include "ui/accessibility.hpp"
#include "ui/wx_text.hpp"

namespace lingwell::ui {

// The ranges are spelled out instead of using isalnum, so the answer does not depend on the
// process locale and each byte of a non-ASCII letter is refused. "pt_BR" passes; "pt/BR" fails at
// the slash.
bool is_valid_language_code(std::string_view code) {
    // "." and ".." would pass the character test below, yet they name the current and the parent
    // folder rather than a new one.
    if (code.empty() || code == "." || code == "..") return false;
    for (char c : code) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                        c == '@' || c == '.' || c == '-';
        if (!ok) return false;
    }
    return true;
}

AddLanguageDialog::AddLanguageDialog(wxWindow* parent, std::string_view code_value, std::string_view name_value)
    : wxDialog(parent, wxID_ANY, tr("Language")) {
    auto* box = new wxBoxSizer(wxVERTICAL);

    wxArrayString items;
    // The custom entry must stay first: the constructor selects row 0 when no common language
    // matches. Common language i of the table therefore sits at row i + 1.
    items.Add(tr("Custom language"));
    for (std::string_view label : COMMON_LANGUAGE_LABELS) items.Add(wx(label));
    language_choice = new wxChoice(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, items);
    code = new wxTextCtrl(this, wxID_ANY, wx(code_value));
    name = new wxTextCtrl(this, wxID_ANY, wx(name_value));

    set_name(language_choice, tr("Language dropdown"));
    set_name(code, tr("Language code"));
    set_name(name, tr("Language name"));

    language_choice->Bind(wxEVT_CHOICE, &AddLanguageDialog::on_language_choice, this);
    // Bound on the dialog itself, so on_ok runs before wxDialog's own OK handling and can hold the
    // dialog open.
    Bind(wxEVT_BUTTON, &AddLanguageDialog::on_ok, this, wxID_OK);

    // Selecting from code raises no choice event: the boxes keep the values passed in.
    const std::string preselect = label_for_values(code_value, name_value);
    if (preselect.empty())
        language_choice->SetSelection(0);
    else
        language_choice->SetStringSelection(wx(preselect));

    box->Add(new wxStaticText(this, wxID_ANY, tr("Language")), 0, wxALL, 6);
    box->Add(language_choice, 0, wxALL | wxEXPAND, 6);
    box->Add(new wxStaticText(this, wxID_ANY,
                              tr("Language code. This is filled automatically from the dropdown, but can be edited "
                                 "for custom locales.")),
             0, wxALL, 6);
    box->Add(code, 0, wxALL | wxEXPAND, 6);
    box->Add(new wxStaticText(this, wxID_ANY, tr("Language name")), 0, wxALL, 6);
    box->Add(name, 0, wxALL | wxEXPAND, 6);
    box->Add(CreateButtonSizer(wxOK | wxCANCEL), 0, wxALL | wxEXPAND, 8);
    SetSizerAndFit(box);

    // Deferred to the event loop, so the focus is set after the constructor has returned and not
    // while the dialog is still being built.
    CallAfter([this] { language_choice->SetFocus(); });
}

// Rows are tried in table order and either match is enough, so when code and name belong to
// different languages the earlier row wins. The code is compared with case: "DE" does not match
// "de". COMMON_LANGUAGE_LABELS must keep the order of COMMON_LANGUAGE_CHOICES, because the row
// found in one indexes the other.
std::string AddLanguageDialog::label_for_values(std::string_view code_value, std::string_view name_value) {
    const std::string_view wanted_code = text::strip(code_value);
    const std::string wanted_name = text::lower(text::strip(name_value));
    for (std::size_t row = 0; row < COMMON_LANGUAGE_CHOICES.size(); ++row) {
        const LanguageChoice& choice = COMMON_LANGUAGE_CHOICES[row];
        if (wanted_code == choice.code || (!wanted_name.empty() && wanted_name == text::lower(choice.name)))
            return std::string(COMMON_LANGUAGE_LABELS[row]);
    }
    return {};
}

void AddLanguageDialog::on_language_choice(wxCommandEvent&) {
    const wxString selected = language_choice->GetStringSelection();
    // Compared with the same translated text the constructor added. Choosing it leaves both boxes
    // as they are and moves the focus to the code, ready for typing.
    if (selected == tr("Custom language")) {
        code->SetFocus();
        return;
    }
    // A label without a table row changes nothing; otherwise both boxes are overwritten, including
    // text the user typed.
    if (const auto row = common_language_by_label(utf8(selected))) {
        code->SetValue(wx(row->code));
        name->SetValue(wx(row->name));
    }
}

std::pair<std::string, std::string> AddLanguageDialog::values() const {
    // The copies are made within this expression, while the temporary strings from utf8() still
    // exist.
    return {std::string(text::strip(utf8(code->GetValue()))), std::string(text::strip(utf8(name->GetValue())))};
}

// The folder-name rule comes first, so code_refusal is only asked about a well-formed code: "pt
// BR" is refused for its space without reaching it. An unset code_refusal is skipped, since
// calling an empty std::function throws.
void AddLanguageDialog::on_ok(wxCommandEvent& evt) {
    const std::string typed = values().first;
    std::string refusal;
    if (!is_valid_language_code(typed))
        refusal = lingwell::_("The language code must be one folder name made of letters, digits, \"_\", \"@\", \".\" and "
                              "\"-\", such as de or pt_BR.");
    else if (code_refusal)
        refusal = code_refusal(typed);
    if (refusal.empty()) {
        evt.Skip();  // the dialog's own OK handling ends it
        return;
    }
    // Without Skip() the event ends here, so the dialog stays open with the typed text and the
    // focus returns to the code.
    wxMessageBox(wx(refusal), tr("Language"), wxOK | wxICON_ERROR, this);
    code->SetFocus();
}

}  // namespace lingwell::ui
