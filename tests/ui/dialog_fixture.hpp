// A shown parent window for the dialog tests and a hook that answers (and records) the message
// boxes a dialog opens over itself.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include <wx/frame.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>

#include "gui_test.hpp"
#include "ui/wx_text.hpp"

namespace lingwell::ui::test {

// Answers message boxes with OK and keeps their texts; other dialogs are shown as usual.
class MessageBoxAnswerer : public wxModalDialogHook {
public:
    MessageBoxAnswerer() { Register(); }
    std::vector<std::string> messages;

protected:
    int Enter(wxDialog* dialog) override {
        if (auto* box = dynamic_cast<wxMessageDialog*>(dialog)) {
            messages.push_back(utf8(box->GetMessage()));
            return wxID_OK;
        }
        return wxID_NONE;
    }
    void Exit(wxDialog*) override {}
};

class DialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        parent = new wxFrame(nullptr, wxID_ANY, wxString::FromUTF8("Dialog parent"), wxDefaultPosition, wxSize(400, 300));
        parent->Show();
        settle();
    }
    void TearDown() override {
        parent->Destroy();
        settle(std::chrono::milliseconds(50));
    }
    wxFrame* parent = nullptr;
};

// Every control of `dialog` lies inside its client area with a usable size.
inline void expect_nothing_clipped(wxDialog& dialog) {
    const wxRect client(wxPoint(0, 0), dialog.GetClientSize());
    for (wxWindow* child : dialog.GetChildren()) {
        if (!child->IsShown()) continue;
        const wxRect rect = child->GetRect();
        EXPECT_TRUE(client.Contains(rect)) << utf8(child->GetName()) << " sticks out";
#ifdef __WXMSW__
        // Windows' message font is shorter than GTK's: a label needs no more than its own height.
        const int least = std::min(16, child->GetBestSize().GetHeight());
#else
        const int least = 16;
#endif
        EXPECT_GE(rect.GetHeight(), least) << utf8(child->GetName()) << " is squashed";
    }
}

// Selects all of a text box's content from the keyboard and types over it.
inline void retype(wxWindow* box, const char* ascii) {
    if (!has_focus(box)) click(box);
    press_key('A', wxMOD_CONTROL);
    type_text(ascii);
}

}  // namespace lingwell::ui::test
