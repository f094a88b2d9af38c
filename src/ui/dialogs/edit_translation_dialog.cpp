// EditTranslationDialog: the English text read-only above (selectable, so a screen reader can
// review it), the translation below; its boxes take the keys as translation_keys.hpp tells.
#include "ui/dialogs/edit_translation_dialog.hpp"

#include <algorithm>

#include <wx/sizer.h>
#include <wx/stattext.h>

#include "ui/accessibility.hpp"
#include "ui/dialogs/dialog_text.hpp"
#include "ui/dialogs/layout.hpp"
#include "ui/dialogs/translation_keys.hpp"
#include "ui/wx_text.hpp"

namespace lingwell::ui {

// The single-string form has one translation box and no plural labels. The text is wrapped in a
// one-element list so that both constructors share build().
EditTranslationDialog::EditTranslationDialog(wxWindow* parent, std::string_view english, std::string_view translation)
    : wxDialog(parent, wxID_ANY, tr("Edit translation"), wxDefaultPosition, wxSize(760, 420)) {
    build(english, {}, {std::string(translation)}, 1, false);
}

EditTranslationDialog::EditTranslationDialog(wxWindow* parent, std::string_view english,
                                             std::string_view plural_english, const std::vector<std::string>& forms,
                                             std::size_t form_count)
    : wxDialog(parent, wxID_ANY, tr("Edit translation"), wxDefaultPosition, wxSize(760, 420)) {
    // A form count of 0 is raised to 1, because build() takes the first form box as
    // translation_box and needs at least one to exist.
    build(english, plural_english, forms, std::max<std::size_t>(form_count, 1), true);
}

// Fills the dialog from top to bottom and records the form boxes in order, which is the order
// values() returns. Both constructors pass a form_count of at least 1, and build() relies on that.
void EditTranslationDialog::build(std::string_view english, std::string_view plural_english,
                                  const std::vector<std::string>& forms, std::size_t form_count, bool plural) {
    auto* box = new wxBoxSizer(wxVERTICAL);
    // The English boxes are not added to form_boxes, so values() returns translations only.
    auto add_english = [&](const wxString& label, const wxString& name, std::string_view value) {
        auto* english_box =
            new wxTextCtrl(this, wxID_ANY, wx(value), wxDefaultPosition, wxDefaultSize, wxTE_MULTILINE | wxTE_READONLY);
        set_name(english_box, name);
        box->Add(new wxStaticText(this, wxID_ANY, label), 0, wxALL, 6);
        box->Add(english_box, 1, wxALL | wxEXPAND, 6);
    };
    add_english(tr("English"), tr("English string"), english);
    if (plural) add_english(tr("English plural"), tr("Plural English string"), plural_english);

    for (std::size_t form = 0; form < form_count; ++form) {
        // form_count decides how many boxes there are, not the length of forms. With 3 boxes and 2
        // stored forms the third starts empty; with 2 boxes and 3 stored forms the third is
        // neither shown nor returned by values().
        const std::string initial = form < forms.size() ? forms[form] : std::string();
        auto* form_box = new wxTextCtrl(this, wxID_ANY, wx(initial), wxDefaultPosition, wxDefaultSize, wxTE_MULTILINE);
        confirm_on_enter(this, form_box);
        wxString label = tr("Translation");
        wxString name = tr("Translated string");
        if (plural) {
            const std::string number = std::to_string(form + 1);
            label = wx(fill_placeholder(lingwell::_("Translation, plural form {number}"), "{number}", number));
            name = wx(fill_placeholder(lingwell::_("Translated string, plural form {number}"), "{number}", number));
            // This minimum height enters the sizer's minimum size, so a language with many plural
            // forms makes the dialog grow instead of squeezing the boxes.
            show_at_least_lines(form_box, 2);
        }
        set_name(form_box, name);
        box->Add(new wxStaticText(this, wxID_ANY, label), 0, wxALL, 6);
        box->Add(form_box, 1, wxALL | wxEXPAND, 6);
        form_boxes.push_back(form_box);
    }
    translation_box = form_boxes.front();
    box->Add(CreateButtonSizer(wxOK | wxCANCEL), 0, wxALL | wxEXPAND, 8);
    // Comes after every control has been added, since the needed size is measured from the sizer's
    // content at this moment.
    set_sizer_keeping_size(this, box);

    focus_selected_later(this, translation_box);
}

std::string EditTranslationDialog::value() const { return utf8(translation_box->GetValue()); }

std::vector<std::string> EditTranslationDialog::values() const {
    std::vector<std::string> out;
    // Blank forms are kept, so position i in the result is always plural form i.
    for (const wxTextCtrl* form_box : form_boxes) out.push_back(utf8(form_box->GetValue()));
    return out;
}

}  // namespace lingwell::ui
