// What a Windows screen reader reads of each screen and dialog, asked in process: every control
// has a non-empty name through MSAA (AccessibleObjectFromWindow, as a screen reader asks), the
// name the program's wxAccessible gives where it gave one, and the controls carry the names the
// GTK build's screen-reader tests read through AT-SPI.
#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <wx/access.h>
#include <wx/dataview.h>
#include <wx/msw/wrapwin.h>
#include <wx/statbmp.h>
#include <wx/statbox.h>
#include <wx/statline.h>
#include <wx/stattext.h>

#include <oleacc.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "dialog_fixture.hpp"
#include "review_fixture.hpp"
#include "ui/dialogs/dialogs.hpp"

namespace lingwell::ui {
namespace {

using namespace test;

// The name MSAA gives for `window`'s client object, or nothing when MSAA gives no object.
std::optional<std::string> msaa_name(wxWindow* window) {
    IAccessible* accessible = nullptr;
    if (FAILED(::AccessibleObjectFromWindow(window->GetHWND(), static_cast<DWORD>(OBJID_CLIENT), IID_IAccessible,
                                            reinterpret_cast<void**>(&accessible))) ||
        accessible == nullptr)
        return std::nullopt;
    VARIANT self;
    ::VariantInit(&self);
    self.vt = VT_I4;
    self.lVal = CHILDID_SELF;
    BSTR name = nullptr;
    const HRESULT result = accessible->get_accName(self, &name);
    accessible->Release();
    if (FAILED(result)) return std::nullopt;
    std::string out = name != nullptr ? utf8(wxString(name)) : std::string();
    ::SysFreeString(name);
    return out;
}

// The name the program's own wxAccessible for the window answers with, or nothing when it gave
// the window none (a stock button, which MSAA reads through the system's own proxy).
std::optional<std::string> wx_accessible_name(wxWindow* window) {
    wxAccessible* accessible = window->GetAccessible();
    if (accessible == nullptr) return std::nullopt;
    wxString name;
    if (accessible->GetName(wxACC_SELF, &name) != wxACC_OK) return "<no name>";
    return utf8(name);
}

std::string file_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// One control as a screen reader meets it.
struct Control {
    std::string kind;  // the wx class, for the messages
    std::optional<std::string> msaa;
    std::optional<std::string> wx;
};

// The controls below `parent` a user reaches: static texts, lines and pictures are read as
// labels, panels only hold controls, and a list's own parts (header, rows window) are read
// through the list.
void collect(wxWindow* parent, std::vector<Control>& out) {
    for (wxWindow* child : parent->GetChildren()) {
        if (!child->IsShown() || child->IsTopLevel()) continue;
        if (dynamic_cast<wxStaticText*>(child) || dynamic_cast<wxStaticLine*>(child) ||
            dynamic_cast<wxStaticBitmap*>(child) || dynamic_cast<wxStaticBox*>(child))
            continue;
        if (dynamic_cast<wxDataViewCtrl*>(child) == nullptr && child->GetClassInfo()->IsKindOf(wxCLASSINFO(wxPanel))) {
            collect(child, out);
            continue;
        }
        out.push_back({utf8(child->GetClassInfo()->GetClassName()), msaa_name(child), wx_accessible_name(child)});
    }
}

// Every control is named, MSAA hands out the name the program gave, and `expected` are among
// the names.
void expect_named(wxWindow* screen, const std::string& what, const std::vector<std::string>& expected) {
    SCOPED_TRACE(what);
    std::vector<Control> controls;
    collect(screen, controls);
    ASSERT_FALSE(controls.empty());
    std::set<std::string> names;
    for (const Control& control : controls) {
        ASSERT_TRUE(control.msaa.has_value()) << "MSAA gives no object for a " << control.kind;
        EXPECT_FALSE(control.msaa->empty()) << "an unnamed " << control.kind;
        if (control.wx) {
            EXPECT_EQ(*control.msaa, *control.wx) << control.kind;
        }
        names.insert(*control.msaa);
    }
    for (const std::string& name : expected) EXPECT_EQ(names.count(name), 1u) << "no control named \"" << name << "\"";
}

class accessible_names : public ReviewTest {
protected:
    ProjectCopy project{"plain"};
    ModalScript script;
};

TEST_F(accessible_names, MainWindowScreens) {
    EXPECT_EQ(msaa_name(frame), std::optional<std::string>("Lingwell, by Ashgrove Labs"));
    expect_named(frame->panel, "load screen",
                 {"Load Python file", "Load project folder", "Edit .po / .pot catalog", "Exit"});

    load_folder(project.root(), script);
    ASSERT_TRUE(on_review_screen());
    expect_named(frame->panel, "review screen",
                 {"Strings found", "Filter strings", "Sort/filter", "Add string", "Rescan source", "Languages",
                  "Preview diff", "Apply generated output", "Cancel"});

    frame->state->languages.insert_or_assign("de", Language{"de", "German", {}});
    frame->show_languages_screen();
    settle();
    expect_named(frame->panel, "languages screen", {"Languages", "Filter languages", "Add language", "Open language", "Import .po", "Save", "Back"});

    frame->state->current_language_code = "de";
    frame->show_translation_screen();
    settle();
    expect_named(frame->panel, "translation screen", {"Translations", "Edit translation"});
}

class accessible_dialog_names : public DialogTest {};

TEST_F(accessible_dialog_names, EveryDialog) {
    Settings settings;
    settings["ai_provider"] = json::Value("Gemini");
    struct Case {
        const char* what;
        std::function<wxDialog*(wxWindow*)> make;
        std::vector<std::string> expected;  // as the screen-reader tests of the GTK build read them
    };
    const Case cases[] = {
        {"Edit PO translation",
         [](wxWindow* p) { return new POEntryEditDialog(p, catalogs::POEditorEntry{"File", "", {}, "Files"}, true); },
         {"Source text", "Plural translation 0", "Plural translation 1", "OK", "Cancel"}},
        {"Edit string",
         [](wxWindow* p) {
             return new EditFindingDialog(p, StringFinding{1, "app.py", "Hello", 3, 4, 3, 11, "_(\"Hello\")"});
         },
         {"File path", "Line", "English string", "Replacement code", "Translator context", "Translator note",
          "Use plural form", "Plural English string", "Plural replacement code", "OK", "Cancel"}},
        {"Language", [](wxWindow* p) { return new AddLanguageDialog(p); },
         {"Language dropdown", "Language code", "Language name", "OK", "Cancel"}},
        {"Edit translation", [](wxWindow* p) { return new EditTranslationDialog(p, "Hello", "Hallo"); },
         {"English string", "Translated string", "OK", "Cancel"}},
        {"AI settings", [&](wxWindow* p) { return new AISettingsDialog(p, settings); },
         {"AI provider", "AI model", "AI API key", "OK", "Cancel"}},
        {"Diff preview", [](wxWindow* p) { return new DiffDialog(p, "No changes."); }, {"Diff preview", "OK"}},
        {"Diff preview to confirm",
         [](wxWindow* p) { return new DiffDialog(p, "--- a/app.py\n+++ b/app.py\n", true); },
         {"Diff preview", "Apply", "Cancel"}},
        {"catalog editor",
         [](wxWindow* p) {
             const std::filesystem::path path =
                 std::filesystem::path(LINGWELL_SOURCE_DIR) / "tests/ui/fixtures/catalogs/de/LC_MESSAGES/messages.po";
             return new POEditorDialog(p, path, file_text(path));
         },
         {"PO translations", "Language code", "Language name", "Filter PO translations", "Edit entry",
          "Translate empty using AI", "AI settings", "Save and compile .mo", "Cancel"}},
    };
    for (const Case& c : cases) {
        wxDialog* dialog = c.make(parent);
        show_modal_driven(*dialog, [&] {
            expect_named(dialog, c.what, c.expected);
            dialog->EndModal(wxID_CANCEL);
        });
        dialog->Destroy();
        settle(std::chrono::milliseconds(50));
    }
}

}  // namespace
}  // namespace lingwell::ui
