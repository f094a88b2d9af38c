// The GUI tests' own main: the toolkit is started once per process (wxEntryStart) and every test
// runs from inside its event loop; a failed toolkit assertion fails the test instead of opening
// a dialog that would hang the run.
#include <cstdio>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/init.h>

#include "gui_test.hpp"
#include "ui/app.hpp"

#ifdef __WXMSW__
#include <wx/msw/wrapwin.h>
#endif

namespace {

// The program's own application class, so failures in handlers are contained as in the
// program; only its OnInit (which opens the main window) is left out.
class TestApp : public lingwell::ui::LingwellApp {
public:
    bool OnInit() override { return true; }
};

void fail_on_assert(const wxString& file, int line, const wxString& func, const wxString& cond, const wxString& msg) {
    ADD_FAILURE_AT(file.utf8_string().c_str(), line)
        << "wx assertion failed in " << func.utf8_string() << ": " << cond.utf8_string() << " " << msg.utf8_string();
}

#ifdef __WXMSW__
// A crash ends the run at once with its code, instead of waiting for a debugger to attach (Wine
// starts one, which never returns on a display nobody watches).
LONG WINAPI end_on_crash(EXCEPTION_POINTERS* info) {
    std::fprintf(stderr, "crashed: exception 0x%08lx at %p\n", info->ExceptionRecord->ExceptionCode,
                 info->ExceptionRecord->ExceptionAddress);
    std::fflush(stderr);
    std::fflush(stdout);
    ::TerminateProcess(::GetCurrentProcess(), 3);
    return EXCEPTION_EXECUTE_HANDLER;
}
#endif

}  // namespace

namespace lingwell::ui::test {

void save_screenshot(const std::string& name) {
    const char* dir = std::getenv("LINGWELL_SCREENSHOT_DIR");
    if (dir == nullptr || *dir == '\0') return;
    settle(std::chrono::milliseconds(300));
    // The X server holds the drawn windows; ImageMagick reads them from there.
    const std::string command = "import -window root '" + std::string(dir) + "/" + name + ".png'";
    if (std::system(command.c_str()) != 0) ADD_FAILURE() << "screenshot failed: " << command;
}

}  // namespace lingwell::ui::test

int main(int argc, char** argv) {
#ifdef __WXMSW__
    ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
    ::SetUnhandledExceptionFilter(end_on_crash);
#endif
    testing::InitGoogleTest(&argc, argv);
    if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();  // test discovery needs no display

    wxApp::SetInstance(new TestApp());
    if (!wxEntryStart(argc, argv)) {
        std::fprintf(stderr, "The GUI tests need an X display (run them through scripts/test-session).\n");
        return 1;
    }
    wxTheApp->CallOnInit();
    wxTheApp->SetExitOnFrameDelete(false);
    wxSetAssertHandler(fail_on_assert);
    int result = 1;
    wxTheApp->CallAfter([&] {
        result = RUN_ALL_TESTS();
        wxTheApp->ExitMainLoop();
    });
    wxTheApp->OnRun();
    wxEntryCleanup();
    return result;
}
