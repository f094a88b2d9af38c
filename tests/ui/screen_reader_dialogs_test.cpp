// The dialogs shown one after another for the screen-reader test (atspi_dialogs_test.py),
// which reads each one through AT-SPI and closes it with its Cancel (or OK) button. Disabled
// in the plain run: nothing here ends a dialog by itself.
#include <wx/frame.h>

#include "gui_test.hpp"
#include "ui/dialogs/dialogs.hpp"
#include "ui/wx_text.hpp"

namespace lingwell::ui {
namespace {

TEST(ScreenReader, DISABLED_ShowsEachDialogInTurn) {
    auto* parent = new wxFrame(nullptr, wxID_ANY, wxString::FromUTF8("Dialog parent"));
    parent->Show();
    {
        POEntryEditDialog dialog(parent, catalogs::POEditorEntry{"File", "", {}, "Files"}, true);
        dialog.ShowModal();
    }
    {
        EditFindingDialog dialog(parent, StringFinding{1, "app.py", "Hello", 3, 4, 3, 11, "_(\"Hello\")"});
        dialog.ShowModal();
    }
    {
        AddLanguageDialog dialog(parent);
        dialog.ShowModal();
    }
    {
        EditTranslationDialog dialog(parent, "Hello", "Hallo");
        dialog.ShowModal();
    }
    {
        Settings settings;
        settings["ai_provider"] = json::Value("Gemini");
        settings["api_key"] = json::Value("sk-secret-123");
        AISettingsDialog dialog(parent, settings, [](std::string_view) { return std::string(); });
        dialog.ShowModal();
    }
    {
        DiffDialog preview(parent, "No changes.");
        preview.ShowModal();
        DiffDialog confirm(parent, "--- a/app.py\n+++ b/app.py\n", true);
        confirm.ShowModal();
    }
    parent->Destroy();
}

}  // namespace
}  // namespace lingwell::ui
