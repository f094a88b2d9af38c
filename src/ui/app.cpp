// LingwellApp and the hand-over from the start-up to the toolkit's event loop. Output is not
// redirected into a window of the toolkit: standard output and error stay as the process has them.
#include "ui/app.hpp"

#include <iostream>
#include <string>
#include <vector>

#include <wx/init.h>
#include <wx/log.h>
#include <wx/textentry.h>

#include "app/i18n.hpp"
#include "text/error.hpp"
#include "ui/accessibility.hpp"
#include "ui/frame.hpp"
#include "ui/toolkit_language.hpp"

namespace lingwell::ui {

namespace {

void report_current_exception() {
    try {
        throw;
    } catch (const std::exception& e) {
        std::cerr << e.what() << std::endl;
    } catch (...) {
        std::cerr << "unknown failure" << std::endl;
    }
}

}  // namespace

bool LingwellApp::OnInit() {
    use_toolkit_catalog(default_locale_dir());
    name_message_boxes_after_their_captions();
    auto* frame = new LingwellFrame();
    frame->Show();
    return true;
}

bool LingwellApp::OnExceptionInMainLoop() {
    report_current_exception();
    return true;
}

void LingwellApp::OnUnhandledException() { report_current_exception(); }

int LingwellApp::FilterEvent(wxEvent& event) {
#ifdef __WXMSW__
    if (event.GetEventType() == wxEVT_KEY_DOWN) {
        const auto& key = static_cast<const wxKeyEvent&>(event);
        if (key.GetModifiers() == wxMOD_CONTROL && key.GetKeyCode() == 'A')
            if (auto* text = dynamic_cast<wxTextEntry*>(key.GetEventObject())) {
                text->SelectAll();
                return Event_Processed;
            }
    }
#endif
    return wxApp::FilterEvent(event);
}

void run_app(int argc, char** argv) {
    // The toolkit may take its own options out of the vector it is given; keep ours intact.
    std::vector<std::string> copies(argv, argv + argc);
    std::vector<char*> args;
    for (auto& arg : copies) args.push_back(arg.data());
    args.push_back(nullptr);
    int count = argc;

    wxApp::SetInstance(new LingwellApp());
    // Until the toolkit is up its complaints go to standard error: its default log would try to
    // show them in a window, which cannot exist when there is no display.
    delete wxLog::SetActiveTarget(new wxLogStderr());
    if (!wxEntryStart(count, args.data())) {
        delete wxLog::SetActiveTarget(nullptr);
        wxEntryCleanup();
        throw Error("The window system could not be started.");
    }
    delete wxLog::SetActiveTarget(nullptr);
    struct Cleanup {
        ~Cleanup() { wxEntryCleanup(); }
    } cleanup;
    if (!wxTheApp->CallOnInit()) throw Error("The application could not be initialised.");
    wxTheApp->OnRun();
    wxTheApp->OnExit();
}

}  // namespace lingwell::ui
