// Command buttons as the program's screens and dialogs make them: named after their translated
// label for screen readers, bound to a handler of the window that owns them, set in a row.
#pragma once

#include <utility>

#include <wx/button.h>
#include <wx/sizer.h>

#include "ui/accessibility.hpp"
#include "ui/wx_text.hpp"

namespace lingwell::ui {

// One command of a button row: an interface text (translated when the button is made) and the
// owner's handler.
template <class Owner>
struct CommandButton {
    const char* label;
    void (Owner::*handler)(wxCommandEvent&);
};

// A button labelled with the translation of `label`, named after that label, calling `on_click`,
// appended to `row`.
template <class OnClick>
wxButton* add_button(wxWindow* parent, wxSizer* row, wxWindowID id, const char* label, OnClick&& on_click) {
    auto* button = new wxButton(parent, id, tr(label));
    set_name(button, button->GetLabel());
    button->Bind(wxEVT_BUTTON, std::forward<OnClick>(on_click));
    row->Add(button, 0, wxALL, 5);
    return button;
}

// One button per command, in order, each bound to its handler on `owner`.
template <class Owner, class Commands>
void add_command_buttons(wxWindow* parent, wxSizer* row, Owner* owner, const Commands& commands) {
    for (const CommandButton<Owner>& command : commands) {
        auto* button = new wxButton(parent, wxID_ANY, tr(command.label));
        set_name(button, button->GetLabel());
        button->Bind(wxEVT_BUTTON, command.handler, owner);
        row->Add(button, 0, wxALL, 5);
    }
}

}  // namespace lingwell::ui
