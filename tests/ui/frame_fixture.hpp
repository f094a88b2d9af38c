// What the main-window tests share: a fixture that owns a shown LingwellFrame, the controls of
// its current screen, and answering a native file chooser.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include <wx/button.h>
#include <wx/weakref.h>

#include "gui_test.hpp"
#include "ui/frame.hpp"
#include "ui/wx_text.hpp"

namespace lingwell::ui::test {

// Whether `window` is shown and not only waiting to be destroyed (a cleared screen's controls
// are hidden until then).
inline bool alive(wxWindow* window) {
    return window != nullptr && window->IsShown() && !wxTheApp->IsScheduledForDestruction(window);
}

// The controls the panel shows now.
inline std::vector<wxWindow*> shown_controls(LingwellFrame& frame) {
    std::vector<wxWindow*> out;
    for (wxWindow* child : frame.panel->GetChildren())
        if (alive(child)) out.push_back(child);
    return out;
}

// The button of the shown screen labelled `label`, or null.
inline wxButton* button_labelled(LingwellFrame& frame, const std::string& label) {
    for (wxWindow* control : shown_controls(frame))
        if (auto* button = dynamic_cast<wxButton*>(control); button && utf8(button->GetLabel()) == label) return button;
    return nullptr;
}

// Answers the native chooser `dialog` with `path` as if the user had chosen it. Returns what the
// modal hook returns for it: on GTK the chooser really opens (wxID_NONE) and is accepted with its
// own accept response once on screen, so the toolkit reads the path as after a click; on Windows
// the path is given to the wx dialog and the hook answers wxID_OK for it, since the shell's
// chooser cannot be driven in process.
int accept_in_chooser(wxDialog* dialog, const std::string& path);

// Owns the main window of one test: `show_frame` opens it, `close_frame` destroys it and waits
// until it is gone.
class FrameFixture : public ::testing::Test {
protected:
    void show_frame() {
        frame = new LingwellFrame();
        frame->Show();
        frame->Raise();
        ref = frame;
        // Under a window manager the window is placed, sized and given the focus a little later.
        wait_until([this] { return frame->IsActive(); });
        settle(std::chrono::milliseconds(50));
    }
    void close_frame() {
        if (ref) ref->Destroy();
        wait_until([this] { return !ref; });
    }

    LingwellFrame* frame = nullptr;
    wxWeakRef<LingwellFrame> ref;
};

}  // namespace lingwell::ui::test
