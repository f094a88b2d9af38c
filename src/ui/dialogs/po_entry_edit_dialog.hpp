// The dialog that edits one catalog entry of the catalog editor: its translation or plural
// translations and, in a template, its source text.
#pragma once

#include <string>
#include <vector>

#include <wx/dialog.h>
#include <wx/textctrl.h>

#include "catalogs/catalogs.hpp"

namespace lingwell::ui {

class POEntryEditDialog : public wxDialog {
public:
    POEntryEditDialog(wxWindow* parent, const catalogs::POEditorEntry& entry, bool allow_source_edit = false);

    // Writes the boxes into `entry` (normally the one the dialog was built from).
    void apply_to(catalogs::POEditorEntry& entry) const;

    bool allow_source_edit;
    wxTextCtrl* source = nullptr;
    std::vector<wxTextCtrl*> plural_boxes;
    wxTextCtrl* translation = nullptr;  // nullptr for a plural entry

private:
    // The source box's text as shown: msgid, or msgid, a blank line and msgid_plural.
    std::string shown_source_;
};

}  // namespace lingwell::ui
