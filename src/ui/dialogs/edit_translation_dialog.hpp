// The dialog that edits the translation of one English string into the current language; for
// a plural text, one box per plural form of the language.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include <wx/dialog.h>
#include <wx/textctrl.h>

namespace lingwell::ui {

class EditTranslationDialog : public wxDialog {
public:
    EditTranslationDialog(wxWindow* parent, std::string_view english, std::string_view translation);
    // A plural text: its singular and plural English above, then `form_count` boxes (at least
    // one) filled from `forms`, missing forms empty.
    EditTranslationDialog(wxWindow* parent, std::string_view english, std::string_view plural_english,
                          const std::vector<std::string>& forms, std::size_t form_count);

    // The translation box's text exactly as typed (for a plural text, its first form).
    std::string value() const;
    // Every form box's text exactly as typed, in form order (one for a singular text).
    std::vector<std::string> values() const;

    // The first (or only) translation box; form_boxes holds them all.
    wxTextCtrl* translation_box = nullptr;
    std::vector<wxTextCtrl*> form_boxes;

private:
    void build(std::string_view english, std::string_view plural_english, const std::vector<std::string>& forms,
               std::size_t form_count, bool plural);
};

}  // namespace lingwell::ui
