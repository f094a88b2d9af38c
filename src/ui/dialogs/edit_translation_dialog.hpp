// The dialog that edits the translation of one English string into the current language.
#pragma once

#include <string>
#include <string_view>

#include <wx/dialog.h>
#include <wx/textctrl.h>

namespace lingwell::ui {

class EditTranslationDialog : public wxDialog {
public:
    EditTranslationDialog(wxWindow* parent, std::string_view english, std::string_view translation);

    // The translation box's text exactly as typed.
    std::string value() const;

    wxTextCtrl* translation_box = nullptr;
};

}  // namespace lingwell::ui
