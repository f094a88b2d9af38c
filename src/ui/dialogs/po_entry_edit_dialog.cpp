// POEntryEditDialog. The source box shows a plural entry as its msgid, a blank line and its
// plural; that form is only split back when the user changed it, so a template msgid that
// itself holds a blank line survives an edit of its translation unchanged. The translation
// boxes take Enter as OK (translation_keys.hpp); a template's source box keeps Enter as a line
// feed, since a blank line is how a plural is typed there.
#include "ui/dialogs/po_entry_edit_dialog.hpp"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "ui/accessibility.hpp"
#include "ui/dialogs/layout.hpp"
#include "ui/dialogs/dialog_text.hpp"
#include "ui/dialogs/translation_keys.hpp"
#include "ui/wx_text.hpp"

namespace lingwell::ui {

POEntryEditDialog::POEntryEditDialog(wxWindow* parent, const catalogs::POEditorEntry& entry, bool allow_source_edit_)
    : wxDialog(parent, wxID_ANY, tr("Edit PO translation"), wxDefaultPosition, wxSize(820, 560)),
      allow_source_edit(allow_source_edit_) {
    auto* box = new wxBoxSizer(wxVERTICAL);
    const bool plural = !entry.msgid_plural.empty();
    shown_source_ = plural ? entry.msgid + "\n\n" + entry.msgid_plural : entry.msgid;

    const long source_style = allow_source_edit ? wxTE_MULTILINE : (wxTE_MULTILINE | wxTE_READONLY);
    source = new wxTextCtrl(this, wxID_ANY, wx(shown_source_), wxDefaultPosition, wxDefaultSize, source_style);
    show_at_least_lines(source, 2);
    set_name(source, tr("Source text"));
    box->Add(new wxStaticText(this, wxID_ANY, tr("Source")), 0, wxALL, 5);
    box->Add(source, 1, wxEXPAND | wxALL, 5);

    if (plural) {
        std::vector<std::string> values = entry.plural_values;
        if (values.empty()) values = {"", ""};
        for (std::size_t index = 0; index < values.size(); ++index) {
            const wxString label = wx(fill_placeholder(lingwell::_("Plural translation {index}"), "{index}",
                                                       std::to_string(index)));
            box->Add(new wxStaticText(this, wxID_ANY, label), 0, wxALL, 5);
            auto* value_box = new wxTextCtrl(this, wxID_ANY, wx(values[index]), wxDefaultPosition, wxDefaultSize,
                                             wxTE_MULTILINE);
            show_at_least_lines(value_box, 2);
            confirm_on_enter(this, value_box);
            set_name(value_box, label);
            plural_boxes.push_back(value_box);
            box->Add(value_box, 1, wxEXPAND | wxALL, 5);
        }
        translation = nullptr;
    } else {
        box->Add(new wxStaticText(this, wxID_ANY, tr("Translation")), 0, wxALL, 5);
        translation = new wxTextCtrl(this, wxID_ANY, wx(entry.msgstr), wxDefaultPosition, wxDefaultSize, wxTE_MULTILINE);
        show_at_least_lines(translation, 2);
        confirm_on_enter(this, translation);
        set_name(translation, tr("Translation"));
        plural_boxes.clear();
        box->Add(translation, 1, wxEXPAND | wxALL, 5);
    }

    auto* buttons = new wxStdDialogButtonSizer();
    buttons->AddButton(new wxButton(this, wxID_OK, tr("OK")));
    buttons->AddButton(new wxButton(this, wxID_CANCEL, tr("Cancel")));
    buttons->Realize();
    box->Add(buttons, 0, wxALIGN_RIGHT | wxALL, 8);
    set_sizer_keeping_size(this, box);

    focus_selected_later(this, translation != nullptr ? translation : plural_boxes.front());
}

// The source is written first, because the choice below between plural values and msgstr depends
// on the entry's msgid_plural. The dialog's boxes are only read, and nothing reaches the entry
// until this is called.
void POEntryEditDialog::apply_to(catalogs::POEditorEntry& entry) const {
    if (allow_source_edit) {
        const std::string text = utf8(source->GetValue());
        if (text != shown_source_) {
            // The first blank line is the divider. In "file\n\nfiles" it is found at 4, so msgid
            // takes the first 4 characters and msgid_plural starts at 6, past both line feeds.
            // Later blank lines stay in the plural.
            const auto blank = text.find("\n\n");
            if (blank == std::string::npos) {
                entry.msgid = text;
            } else {
                entry.msgid = text.substr(0, blank);
                entry.msgid_plural = text.substr(blank + 2);
            }
        }
    }
    if (!entry.msgid_plural.empty()) {
        // The old values are dropped before the boxes are appended, so the entry ends up with one
        // value per box and no leftovers.
        entry.plural_values.clear();
        for (const wxTextCtrl* value_box : plural_boxes) entry.plural_values.push_back(utf8(value_box->GetValue()));
    } else if (translation != nullptr) {
        entry.msgstr = utf8(translation->GetValue());
    }
}

}  // namespace lingwell::ui
