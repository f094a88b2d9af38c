// The load screen the program opens with: the heading and the five commands.
#include <array>

#include <wx/button.h>
#include <wx/stattext.h>

#include "ui/frame.hpp"
#include "ui/wx_text.hpp"

namespace lingwell::ui {

// Builds the buttons in three passes over one array: create, name, then bind and lay out. Four
// come from the command table and run its member functions; Exit is added by hand. The screen also
// returns after a failed load, and after Cancel where the progress screen was given no other way
// back.
void LingwellFrame::show_load_screen() {
    clear();
    auto* heading = new wxStaticText(panel, wxID_ANY, wxString::FromUTF8("Lingwell"));

    struct Command {
        const char* label;
        void (LingwellFrame::*action)(wxCommandEvent&);
    };
    static constexpr std::array<Command, 4> commands = {{
        {N_("Load Python file"), &LingwellFrame::on_load_file},
        {N_("Load project folder"), &LingwellFrame::on_load_folder},
        {N_("Edit .po / .pot catalog"), &LingwellFrame::on_edit_po_file},
        {N_("Restore latest generated backup"), &LingwellFrame::on_restore_backup},
    }};

    // One slot more than the table: indexes 0 to 3 follow `commands`, 4 is Exit. A new command
    // needs this size and both uses of index 4 raised.
    std::array<wxButton*, 5> buttons{};
    for (std::size_t i = 0; i < commands.size(); ++i) buttons[i] = new wxButton(panel, wxID_ANY, tr(commands[i].label));
    buttons[4] = new wxButton(panel, wxID_ANY, tr("Exit"));

    for (wxButton* button : buttons) set_name(button, button->GetLabel());

    for (std::size_t i = 0; i < commands.size(); ++i) buttons[i]->Bind(wxEVT_BUTTON, commands[i].action, this);
    buttons[4]->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Close(); });

    sizer->Add(heading, 0, wxALL, 12);
    for (wxButton* button : buttons) sizer->Add(button, 0, wxALL | wxEXPAND, 8);
    panel->Layout();
    focus_later(buttons[0]);
}

}  // namespace lingwell::ui
