// The review screen shown for the screen-reader test (atspi_review_test.py), which reads it
// through AT-SPI and closes the window; not run on its own.
#include "review_fixture.hpp"

namespace lingwell::ui {
namespace {

using namespace test;

TEST(review_screen_reader, DISABLED_ShowsTheReviewScreen) {
    ProjectCopy project("plain");
    wxWeakRef<LingwellFrame> frame = new LingwellFrame();
    frame->Show();
    frame->load_root(project.root(), false);
    // The screen-reader test presses "Cancel" and then "Exit".
    EXPECT_TRUE(wait_until([&] { return !frame; }, std::chrono::milliseconds(60000)));
    if (frame) frame->Destroy();
}

}  // namespace
}  // namespace lingwell::ui
