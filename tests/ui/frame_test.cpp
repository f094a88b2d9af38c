// The main window on a real display: start-up screen, focus, the progress screen and its
// gauge, screen switching, and the rules of background operations.
#include <atomic>
#include <future>
#include <stdexcept>
#include <thread>
#include <vector>

#include <wx/button.h>
#include <wx/display.h>
#include <wx/modalhook.h>
#include <wx/stattext.h>
#include <wx/statusbr.h>

#include "frame_fixture.hpp"
#include "ui/frame.hpp"
#include "ui/wx_text.hpp"

namespace lingwell::ui {
namespace {

using namespace test;

// Answers every modal dialog (message boxes included) with OK and counts them.
class AnswerModals : public wxModalDialogHook {
public:
    // Registering puts the hook in force for the object's lifetime; the base class destructor
    // takes it out again. Declare it before the step that might open a dialog.
    AnswerModals() { Register(); }
    int count = 0;

protected:
    // A result other than wxID_NONE becomes ShowModal's result without the dialog being shown, so
    // an unexpected message box is counted instead of blocking the test.
    int Enter(wxDialog*) override {
        ++count;
        return wxID_OK;
    }
    void Exit(wxDialog*) override {}
};

// A test may close the window itself: close_frame goes through the weak reference and does nothing
// more once the frame is gone.
class FrameTest : public FrameFixture {
protected:
    void SetUp() override { show_frame(); }
    void TearDown() override { close_frame(); }
};

TEST_F(FrameTest, StartsOnTheLoadScreenWithFocusOnItsFirstButton) {
    EXPECT_EQ(utf8(frame->GetTitle()), "Lingwell");
    EXPECT_EQ(frame->GetSize(), wxSize(1100, 760));
    EXPECT_EQ(utf8(frame->GetName()), "Lingwell, by Ashgrove Labs");
    const wxRect screen = wxDisplay(frame).GetGeometry();
    // The centre is the top left corner plus half the size, here 550 across and 380 down.
    const wxPoint centre = frame->GetScreenRect().GetPosition() + frame->GetSize() / 2;
    EXPECT_NEAR(centre.x, screen.GetWidth() / 2, 2);
    EXPECT_NEAR(centre.y, screen.GetHeight() / 2, 40);  // the frame's decorations, if any

    wxStatusBar* status = frame->GetStatusBar();
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->GetFieldsCount(), 1);
    EXPECT_EQ(utf8(status->GetStatusText()), "");

    // Controls come in creation order: the heading at index 0, then the five buttons, so button i
    // is at i + 1.
    const std::vector<wxWindow*> controls = shown_controls(*frame);
    ASSERT_EQ(controls.size(), 6u);
    auto* heading = dynamic_cast<wxStaticText*>(controls[0]);
    ASSERT_NE(heading, nullptr);
    EXPECT_EQ(utf8(heading->GetLabel()), "Lingwell");
    const char* labels[] = {"Load Python file", "Load project folder", "Edit .po / .pot catalog",
                            "Restore latest generated backup", "Exit"};
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(labels[i]);
        auto* button = dynamic_cast<wxButton*>(controls[i + 1]);
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(utf8(button->GetLabel()), labels[i]);
        EXPECT_EQ(utf8(button->GetName()), labels[i]);
        // One below the other, full width.
        EXPECT_EQ(button->GetSize().x, frame->panel->GetClientSize().x - 16);
        // controls[i] is the button before this one; for the first button it would be the heading,
        // hence the condition.
        if (i > 0) {
            EXPECT_GT(button->GetPosition().y, controls[i]->GetPosition().y);
        }
    }
    EXPECT_TRUE(wait_for_focus(controls[1]));
    save_screenshot("load_screen");
}

TEST_F(FrameTest, ProgressGaugeTakesFocusAndTabReachesCancel) {
    AccessibleGauge* gauge = frame->show_progress_screen(wxString::FromUTF8("Loading saved cache"));
    ASSERT_NE(gauge, nullptr);
    EXPECT_EQ(gauge->GetRange(), 100);
    EXPECT_EQ(gauge->GetValue(), 0);
    EXPECT_EQ(utf8(gauge->GetName()), "Loading saved cache progress");
    // The Tab steps below count from the gauge, so they mean nothing unless it has the focus
    // first.
    ASSERT_TRUE(wait_for_focus(gauge));
    gauge->SetValue(10);
    save_screenshot("progress_screen");

    wxButton* cancel = button_labelled(*frame, "Cancel");
    ASSERT_NE(cancel, nullptr);
    EXPECT_EQ(shown_controls(*frame).size(), 3u);
    press_key(WXK_TAB);
    EXPECT_TRUE(wait_for_focus(cancel));
    press_key(WXK_TAB, wxMOD_SHIFT);
    EXPECT_TRUE(wait_for_focus(gauge)) << "the gauge is reached with Tab like a button; focus on "
                                       << (focused() ? utf8(focused()->GetName()) : "nothing");

    click(cancel);
    // The progress screen is cleared by now, so gauge and cancel must not be used past this point.
    // The new button is looked up again by label.
    ASSERT_TRUE(wait_until([&] { return button_labelled(*frame, "Load Python file") != nullptr; }));
    EXPECT_TRUE(wait_for_focus(button_labelled(*frame, "Load Python file")));
}

TEST_F(FrameTest, ClearDestroysNestedRowsToo) {
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    // The button's parent is the panel although its place is in the nested row, so both the sizer
    // tree and the panel's children have to be emptied. The weak reference turns null when the
    // window is destroyed.
    wxWeakRef<wxWindow> inner = new wxButton(frame->panel, wxID_ANY, wxString::FromUTF8("inner"));
    row->Add(inner.get());
    frame->sizer->Add(row);
    frame->clear();
    EXPECT_TRUE(frame->sizer->GetChildren().empty());
    // The sizer is empty as soon as clear returns, but the windows may be destroyed later from the
    // event loop, so this check has to pump.
    EXPECT_TRUE(wait_until([&] { return !inner && frame->panel->GetChildren().empty(); }));
}

TEST_F(FrameTest, ExitClosesTheWindowAtOnce) {
    wxButton* exit = button_labelled(*frame, "Exit");
    ASSERT_NE(exit, nullptr);
    // A finding in the state gives the frame something it could ask about before closing.
    frame->state->findings.push_back(StringFinding{1, "a.py", "Hello", 1, 0, 1, 7, "_(\"Hello\")"});
    AnswerModals modals;
    click(exit);
    EXPECT_TRUE(wait_until([&] { return !ref; }));
    EXPECT_EQ(modals.count, 0) << "no question before closing";
}

TEST_F(FrameTest, FailureInAPostedCallEndsThatCallOnly) {
    bool later_ran = false;
    // The throwing call is posted first, so the second one runs only if the failure did not stop
    // the queue.
    frame->post([] { throw std::runtime_error("posted failure"); });
    frame->post([&] { later_ran = true; });
    EXPECT_TRUE(wait_until([&] { return later_ran; }));

    // An event handler's failure reaches the event loop, which goes on.
    wxButton* first = button_labelled(*frame, "Load Python file");
    // The handler bound last runs first, and its exception leaves before the button's own handler
    // is reached.
    first->Bind(wxEVT_BUTTON, [](wxCommandEvent&) { throw std::runtime_error("handler failure"); });
    click(first);
    settle();
    EXPECT_TRUE(ref);
    EXPECT_TRUE(frame->IsShown());
}

// Cancel stops the operation: the worker sees it at its next check, nothing it posts from
// then on is shown (gauge, message, screen switch), and the next operation can start as soon
// as the worker has ended.
TEST_F(FrameTest, CancelStopsTheOperationAndDropsWhatItPosts) {
    AnswerModals modals;
    AccessibleGauge* gauge = frame->show_progress_screen(wxString::FromUTF8("Scanning for strings"));
    // The worker gets a tracked reference because Cancel removes the gauge while the worker is
    // still running.
    const WidgetRef<wxGauge> gauge_ref = frame->track<wxGauge>(gauge);
    // The worker writes this flag directly while the test reads it, so it is atomic. The two plain
    // flags are set just inside calls handed to op.post and op.complete.
    std::atomic<bool> saw_cancel = false;
    bool completed = false;
    bool posted_ran = false;
    ASSERT_TRUE(frame->start_operation([&](BackgroundOperation& op) {
        op.set_gauge(gauge_ref, 10);
        while (!op.cancelled()) wxMilliSleep(5);
        EXPECT_TRUE(cancel_requested(op.cancel_flag()));
        // Cancelled and abandoned are separate states: Cancel sets the first, closing the window
        // the second.
        EXPECT_FALSE(op.abandoned()) << "the window is not closing";
        saw_cancel = true;
        op.post([&] { posted_ran = true; });
        op.complete([&] { completed = true; });
    }));
    // The value 10 shows that the worker is running and that its gauge update got through before
    // Cancel, so the refused second start below meets a live operation.
    EXPECT_TRUE(wait_until([&] { return gauge->GetValue() == 10; }));
    EXPECT_FALSE(frame->start_operation([](BackgroundOperation&) {})) << "one operation at a time";

    click(button_labelled(*frame, "Cancel"));
    ASSERT_TRUE(wait_until([&] { return button_labelled(*frame, "Load Python file") != nullptr; }))
        << "Cancel shows the screen the operation started from";
    // saw_cancel is set before the worker's last posts, so the end of the operation has to be
    // awaited as well.
    EXPECT_TRUE(wait_until([&] { return saw_cancel.load() && !frame->operation_running(); }));
    // Calls that should have been dropped get time to run here; without it the negative checks
    // could pass too early.
    settle();
    EXPECT_FALSE(completed);
    EXPECT_FALSE(posted_ran);
    EXPECT_EQ(modals.count, 0);
    EXPECT_NE(button_labelled(*frame, "Load Python file"), nullptr);

    bool second = false;
    EXPECT_TRUE(frame->start_operation([&](BackgroundOperation& op) { op.complete([&] { second = true; }); }));
    EXPECT_TRUE(wait_until([&] { return second; }));
}

// A command pressed just after a Cancel waits for the cancelled worker's end instead of
// refusing; one that does not end in time is refused with a message.
TEST_F(FrameTest, CommandsAfterACancelWaitForTheCancelledWorker) {
    AnswerModals modals;
    frame->show_progress_screen(wxString::FromUTF8("Scanning for strings"));
    // The promise holds the worker in place after it has seen the cancel, so the test decides when
    // it ends. The shared future is copied into the worker's lambda.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    ASSERT_TRUE(frame->start_operation([released](BackgroundOperation& op) {
        while (!op.cancelled()) wxMilliSleep(5);
        released.wait();  // a step that cannot be interrupted
    }));
    click(button_labelled(*frame, "Cancel"));
    // Nothing has released the worker yet, so the wait must run out and the command be refused
    // with one message.
    EXPECT_TRUE(frame->refuse_while_busy());
    EXPECT_EQ(modals.count, 1) << "Please wait";

    // refuse_while_busy holds up this thread while it waits, so the release has to come from
    // another one. The 300 ms must stay shorter than that wait.
    std::thread late([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        release.set_value();
    });
    EXPECT_FALSE(frame->refuse_while_busy()) << "the worker ended within the wait";
    // The thread uses the local promise and must be joined before either goes out of scope.
    late.join();
    EXPECT_EQ(modals.count, 1);
    EXPECT_FALSE(frame->operation_running());
}

TEST_F(FrameTest, ClosingWaitsForTheWorkerWhichSeesItAbandoned) {
    std::atomic<bool> saw_abandoned = false;
    std::atomic<bool> started = false;
    bool posted_after_close_ran = false;
    // The loop checks abandoned and not cancelled, so the worker ends when the window closes.
    ASSERT_TRUE(frame->start_operation([&](BackgroundOperation& op) {
        started = true;
        while (!op.abandoned()) wxMilliSleep(5);
        saw_abandoned = true;
        op.complete([&] { posted_after_close_ran = true; });
    }));
    // Closing before the worker has begun would not test the wait.
    ASSERT_TRUE(wait_until([&] { return started.load(); }));
    frame->Close();
    // This is read straight after Close without pumping, so Close itself must have waited for the
    // worker.
    EXPECT_TRUE(saw_abandoned) << "the worker has finished before the window is gone";
    EXPECT_TRUE(wait_until([&] { return !ref; }));
    // Pumping on after the window is gone gives the completion posted during closing a chance to
    // run, which it must not.
    settle();
    EXPECT_FALSE(posted_after_close_ran);
}

}  // namespace
}  // namespace lingwell::ui
