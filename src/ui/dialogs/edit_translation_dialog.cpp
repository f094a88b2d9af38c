// EditTranslationDialog: the English text read-only above (selectable, so a screen reader can
// review it), the translation below.
#include "ui/dialogs/edit_translation_dialog.hpp"

#include <wx/sizer.h>
#include <wx/stattext.h>

#include "ui/accessibility.hpp"
#include "ui/dialogs/layout.hpp"
#include "ui/wx_text.hpp"

namespace lingwell::ui {

EditTranslationDialog::EditTranslationDialog(wxWindow* parent, std::string_view english, std::string_view translation)
    : wxDialog(parent, wxID_ANY, tr("Edit translation"), wxDefaultPosition, wxSize(760, 420)) {
    auto* box = new wxBoxSizer(wxVERTICAL);
    auto* english_box =
        new wxTextCtrl(this, wxID_ANY, wx(english), wxDefaultPosition, wxDefaultSize, wxTE_MULTILINE | wxTE_READONLY);
    translation_box = new wxTextCtrl(this, wxID_ANY, wx(translation), wxDefaultPosition, wxDefaultSize, wxTE_MULTILINE);
    set_name(english_box, tr("English string"));
    set_name(translation_box, tr("Translated string"));

    box->Add(new wxStaticText(this, wxID_ANY, tr("English")), 0, wxALL, 6);
    box->Add(english_box, 1, wxALL | wxEXPAND, 6);
    box->Add(new wxStaticText(this, wxID_ANY, tr("Translation")), 0, wxALL, 6);
    box->Add(translation_box, 1, wxALL | wxEXPAND, 6);
    box->Add(CreateButtonSizer(wxOK | wxCANCEL), 0, wxALL | wxEXPAND, 8);
    set_sizer_keeping_size(this, box);

    CallAfter([this] { translation_box->SetFocus(); });
}

std::string EditTranslationDialog::value() const { return utf8(translation_box->GetValue()); }

}  // namespace lingwell::ui
