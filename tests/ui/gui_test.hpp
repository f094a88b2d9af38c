// Helpers for tests that drive real windows on the test session's X display: pumping the event
// loop until a condition holds, typing and clicking as a user does (XTest on GTK, SendInput on
// Windows), and answering modal dialogs from inside their own modal loop. What differs between
// the toolkits (focus, native loops, pop-up menus, choosers) is in gui_native.cpp.
#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/evtloop.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/uiaction.h>
#include <wx/window.h>

#include "ui/wx_text.hpp"

namespace lingwell::ui::test {

// Runs pending events, deferred calls and idle work once.
inline void pump_once() {
    if (wxEventLoopBase* loop = wxEventLoopBase::GetActive()) loop->YieldFor(wxEVT_CATEGORY_ALL);
}

// Pumps the event loop until `done` holds or `timeout` passes; returns the last value of `done`.
inline bool wait_until(const std::function<bool()>& done,
                       std::chrono::milliseconds timeout = std::chrono::milliseconds(5000)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        pump_once();
        wxMilliSleep(5);
    }
    return true;
}

// Pumps for a while, so that effects that would be wrong get a chance to show.
inline void settle(std::chrono::milliseconds time = std::chrono::milliseconds(150)) {
    const auto deadline = std::chrono::steady_clock::now() + time;
    while (std::chrono::steady_clock::now() < deadline) {
        pump_once();
        wxMilliSleep(5);
    }
}

inline wxWindow* focused() { return wxWindow::FindFocus(); }

// Whether `window` really has the keyboard focus: wx agrees, its top-level window is the active
// one and the native focus is the window or inside it (wx alone reports a focus request that
// the toolkit refused, for a widget that cannot take focus).
bool has_focus(wxWindow* window);

// Calls `tick` every `interval` from a native timer until it returns false. Such a timer also
// fires inside the toolkit's own loops of pop-up menus and native dialogs, where deferred calls
// wait until the loop ends.
void repeat_in_native_loops(std::chrono::milliseconds interval, std::function<bool()> tick);

// The item labels of the pop-up menu on screen (accelerators left out), or nothing when none
// is shown.
std::vector<std::string> shown_popup_labels();

// Waits until `window` has keyboard focus.
inline bool wait_for_focus(wxWindow* window) {
    return wait_until([window] { return has_focus(window); });
}

// Keyboard and mouse as the user has them, sent through the X server.
inline void type_text(const char* ascii) {
    wxUIActionSimulator sim;
    sim.Text(ascii);
    settle(std::chrono::milliseconds(50));
}

inline void press_key(int keycode, int modifiers = wxMOD_NONE) {
    wxUIActionSimulator sim;
    sim.Char(keycode, modifiers);
    settle(std::chrono::milliseconds(50));
}

inline void click(wxWindow* window) {
    wxUIActionSimulator sim;
    const wxRect rect = window->GetScreenRect();
    sim.MouseMove(rect.GetLeft() + rect.GetWidth() / 2, rect.GetTop() + rect.GetHeight() / 2);
    settle(std::chrono::milliseconds(30));
    sim.MouseClick();
    settle(std::chrono::milliseconds(50));
}

// Shows `dialog` really modally; `drive` runs inside its modal loop once the dialog is on
// screen and must end it as the user would. A dialog still open after `drive` (a failed
// step) is ended with wxID_ABORT so the test cannot hang. Returns the modal result.
inline int show_modal_driven(wxDialog& dialog, const std::function<void()>& drive) {
    bool driven = false;
    wxTheApp->CallAfter([&] {
        driven = true;
        if (!wait_until([&] { return dialog.IsShown(); })) ADD_FAILURE() << "dialog never appeared";
        settle();
        drive();
        if (!wait_until([&] { return !dialog.IsModal() || !dialog.IsShown(); }, std::chrono::milliseconds(2000))) {
            ADD_FAILURE() << "dialog still open after it was driven";
            dialog.EndModal(wxID_ABORT);
        }
    });
    const int result = dialog.ShowModal();
    EXPECT_TRUE(driven);
    return result;
}

// A message box as a modal hook saw it.
struct ShownBox {
    std::string caption;
    std::string message;
    long style = 0;
};

// Answers message boxes with the next queued answer, else OK (keeping them), and drives every
// other modal dialog with the next queued driver, inside the dialog's own modal loop, as a user
// would. A driver starts `settle_time` after the dialog is on screen; a dialog still open
// `close_timeout` after its driver returned is ended with wxID_ABORT.
class DrivenModals : public wxModalDialogHook {
public:
    using Driver = std::function<void(wxDialog&)>;
    explicit DrivenModals(std::chrono::milliseconds settle_time = std::chrono::milliseconds(150),
                          std::chrono::milliseconds close_timeout = std::chrono::milliseconds(3000))
        : settle_time_(settle_time), close_timeout_(close_timeout) {
        Register();
    }
    std::vector<ShownBox> boxes;
    std::deque<int> box_answers;
    std::deque<Driver> drivers;
    wxDialog* ignore = nullptr;  // a dialog the test shows itself

    std::vector<std::string> captions() const {
        std::vector<std::string> out;
        for (const ShownBox& box : boxes) out.push_back(box.caption);
        return out;
    }

protected:
    int Enter(wxDialog* dialog) override {
        if (dialog == ignore) return wxID_NONE;
        if (auto* box = dynamic_cast<wxMessageDialog*>(dialog)) {
            boxes.push_back({utf8(box->GetCaption()), utf8(box->GetMessage()), box->GetMessageDialogStyle()});
            if (!box_answers.empty()) {
                const int answer = box_answers.front();
                box_answers.pop_front();
                return answer;
            }
            return wxID_OK;
        }
        // Some native dialogs pass through the hook twice for one showing.
        if (driving_.count(dialog) != 0) return wxID_NONE;
        if (drivers.empty()) {
            ADD_FAILURE() << "unexpected dialog: " << utf8(dialog->GetTitle());
            return wxID_CANCEL;
        }
        driving_.insert(dialog);
        Driver drive = std::move(drivers.front());
        drivers.pop_front();
        wxTheApp->CallAfter([dialog, drive, settle_time = settle_time_, close_timeout = close_timeout_] {
            if (!wait_until([&] { return dialog->IsShown(); })) ADD_FAILURE() << "dialog never appeared";
            settle(settle_time);
            drive(*dialog);
            if (!wait_until([&] { return !dialog->IsModal() || !dialog->IsShown(); }, close_timeout)) {
                ADD_FAILURE() << "dialog still open after it was driven: " << utf8(dialog->GetTitle());
                dialog->EndModal(wxID_ABORT);
            }
        });
        return wxID_NONE;
    }
    void Exit(wxDialog* dialog) override { driving_.erase(dialog); }

private:
    std::chrono::milliseconds settle_time_;
    std::chrono::milliseconds close_timeout_;
    std::set<wxDialog*> driving_;
};

// Where a test-only screenshot goes when LINGWELL_SCREENSHOT_DIR is set; nothing otherwise.
void save_screenshot(const std::string& name);

}  // namespace lingwell::ui::test
