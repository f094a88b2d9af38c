// What the findings list does with the user's selection, focus, pop-up menu and keys.
#include <wx/menu.h>

#include "ui/frame.hpp"
#include "ui/widgets/virtual_list.hpp"
#include "ui/wx_text.hpp"

namespace lingwell::ui {

// Skipping the event after the selection is remembered lets further handlers for it run too.
void LingwellFrame::on_finding_selection_changed(wxCommandEvent& event) {
    remember_finding_selection();
    event.Skip();
}

void LingwellFrame::on_finding_focused(wxCommandEvent& event) {
    const int row = event.GetInt();
    // Adding or deleting a finding clears the rows and this flag before the list they point into
    // changes, so a focus event arriving before the refill dereferences no stale pointer. A row of
    // -1, or 5 in a list of 5, leaves the last key as it was.
    if (findings_rows_current && row >= 0 && static_cast<std::size_t>(row) < findings_rows.size())
        last_finding_key = finding_key(*findings_rows[static_cast<std::size_t>(row)]);
    event.Skip();
}

void LingwellFrame::on_findings_context(wxCommandEvent& event) {
    struct Item {
        const char* label;
        void (LingwellFrame::*handler)(wxCommandEvent&);
    };
    static constexpr Item items[] = {
        {N_("View source context"), &LingwellFrame::on_view_source_context},
        {N_("Edit"), &LingwellFrame::on_edit_finding},
        {N_("Delete"), &LingwellFrame::on_delete_finding},
        {N_("Enable"), &LingwellFrame::on_enable_finding},
        {N_("Disable"), &LingwellFrame::on_disable_finding},
        {N_("Toggle use"), &LingwellFrame::on_toggle_finding},
        {N_("Toggle plural"), &LingwellFrame::on_toggle_plural},
    };
    wxMenu menu;
    // Stays null when the menu closes without a choice, and then no command runs.
    void (LingwellFrame::*chosen)(wxCommandEvent&) = nullptr;
    for (const Item& item : items) {
        wxMenuItem* entry = menu.Append(wxID_ANY, tr(item.label));
        // The menu entry writes to this local by reference, which works because PopupMenu returns
        // only after the menu has closed.
        menu.Bind(wxEVT_MENU, [&chosen, handler = item.handler](wxCommandEvent&) { chosen = handler; }, entry->GetId());
    }
    // The command runs once the pop-up has closed, not inside its loop: a command that opens a
    // dialog then gets the keyboard as usual.
    PopupMenu(&menu, findings_list->menu_position(event, this));
    if (chosen != nullptr) {
        wxCommandEvent command(wxEVT_MENU);
        (this->*chosen)(command);
    }
}

// Ctrl+Up and Ctrl+Down act like the Enable and Disable commands; returning without Skip keeps the
// list from also handling the arrow.
void LingwellFrame::on_findings_key(wxKeyEvent& event) {
    const int code = event.GetKeyCode();
    if (event.ControlDown() && code == WXK_UP) {
        set_selected_findings_enabled(true, true);
        return;
    }
    if (event.ControlDown() && code == WXK_DOWN) {
        set_selected_findings_enabled(false, false);
        return;
    }
    event.Skip();
}

}  // namespace lingwell::ui
