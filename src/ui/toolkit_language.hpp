// The toolkit's own texts in the interface language: the stock button labels (OK, Cancel, Yes,
// No, Open, Save) of every dialog, message box and file chooser, which would otherwise follow
// the system's locale rather than the language the program shows.
#pragma once

#include <filesystem>

namespace lingwell::ui {

// Loads wxWidgets' catalog ("wxstd") for the interface language, looking in `locale_dir` (the
// program's own catalog folder, where the Windows build puts it beside the program) before the
// toolkit's installation; on GTK, GTK's stock labels are then taken from it too. Returns whether
// a catalog was loaded. With the English interface nothing changes.
bool use_toolkit_catalog(const std::filesystem::path& locale_dir);

// Back to the toolkit's untranslated texts and GTK's own stock labels (tests).
void drop_toolkit_catalog();

}  // namespace lingwell::ui
