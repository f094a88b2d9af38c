#include "ui/widgets/chooser_folder.hpp"

#include <wx/filename.h>
#include <wx/utils.h>

namespace lingwell::ui {

namespace {

wxString& last_folder() {
    static wxString folder;  // this run only, on the interface thread
    return folder;
}

}  // namespace

wxString chooser_start_folder() {
    if (!last_folder().empty() && wxFileName::DirExists(last_folder())) return last_folder();
    return wxGetHomeDir();
}

void remember_chooser_folder(const wxString& chosen, bool is_folder) {
    if (chosen.empty()) return;
    last_folder() = is_folder ? chosen : wxFileName(chosen).GetPath();
}

}  // namespace lingwell::ui
