// The folder a file or folder chooser opens in: the one the user last chose from, else the home
// folder. A chooser that opens on a real folder accepts a typed path (Ctrl+L, the path, Enter),
// which one that opens on its "Recent" view does not.
#pragma once

#include <wx/string.h>
#include <wx/window.h>

namespace lingwell::ui {

wxString chooser_start_folder();

// Makes a typed path (Ctrl+L, the path, Enter) choose that path: the chooser's location box
// would otherwise complete a folder name with "/" as the user types, and Enter would then open
// the folder and choose its first subfolder.
void accept_typed_paths(wxWindow* chooser);

// Remembers the folder of `chosen` (a folder itself when `is_folder`) for the next chooser.
void remember_chooser_folder(const wxString& chosen, bool is_folder);

}  // namespace lingwell::ui
