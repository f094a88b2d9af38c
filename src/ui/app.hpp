// The application object and the toolkit's start-up and event loop around it.
#pragma once

#include <wx/app.h>

namespace lingwell::ui {

// Keeps no state: OnInit creates and shows the main window. It must not call wxApp::OnInit,
// whose command-line parser would reject the program's own options (`--lang=de`).
class LingwellApp : public wxApp {
public:
    bool OnInit() override;
    // A failure that a handler does not catch ends that handler only: its text goes to
    // standard error and the event loop goes on.
    bool OnExceptionInMainLoop() override;
    void OnUnhandledException() override;
    // Ctrl+A selects all of a text box on Windows as well, where the native edit box leaves
    // it to the program.
    int FilterEvent(wxEvent& event) override;
};

// Creates the application object, initialises the toolkit with `argv` (the toolkit's own
// display options are honoured), runs OnInit and the event loop until the main window has
// closed, and cleans up. A failure in OnInit, or a toolkit that cannot start, is raised.
void run_app(int argc, char** argv);

}  // namespace lingwell::ui
