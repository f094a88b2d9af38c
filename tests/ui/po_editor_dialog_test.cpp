// The catalog editor on a real display, opened on catalogs made by GNU gettext: its window, list,
// filter and warnings, editing through the entry dialog, the AI run against the local HTTPS
// stand-in for the providers, its own AI settings questions, and what it hands back.
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>

#include <wx/button.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>

#include "../tools/ai_server/test_server.hpp"
#include "app/credentials.hpp"
#include "dialog_fixture.hpp"
#include "ui/dialogs/add_language_dialog.hpp"
#include "ui/dialogs/ai_settings_dialog.hpp"
#include "ui/dialogs/po_editor_dialog.hpp"
#include "ui/dialogs/po_entry_edit_dialog.hpp"
#include "ui/widgets/virtual_list.hpp"

namespace lingwell::ui {
namespace {

using namespace test;
using catalogs::POEditorEntry;
namespace fs = std::filesystem;

// The tests read the catalogs below this folder and do not write there: what they save goes to the
// scratch folder of EditorTest.
const fs::path FIXTURES = fs::path(LINGWELL_SOURCE_DIR) / "tests/ui/fixtures/catalogs";

// Reads in binary, so line ends and UTF-8 bytes arrive as they are on disk. A file that cannot be
// opened gives an empty string and no error; the test then fails later, on its row counts or
// comparisons.
std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// The stream is a temporary that closes at the end of the statement. The text is therefore on disk
// when the function returns, and msgcat can read it at once.
void write_file(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

using Box = ShownBox;
using Modals = DrivenModals;

// A parent window that owns the AI settings, as the main window does.
class ProviderFrame : public wxFrame, public AISettingsProvider {
public:
    // A top-level window without a parent. The tests create it with new and end it with Destroy(),
    // as wxWidgets expects of frames.
    ProviderFrame()
        : wxFrame(nullptr, wxID_ANY, wxString::FromUTF8("Provider parent"), wxDefaultPosition, wxSize(400, 300)) {}
    // Counts the call and opens nothing, so a test can tell that the editor's button reached its
    // parent.
    void on_ai_settings(wxCommandEvent&) override { ++settings_calls; }
    // The call is counted before the throw, so a failing call counts as well:
    // NothingToTranslateAndTheParentsOperations expects 3 calls, the last of which throws.
    std::optional<Settings> ensure_ai_settings() override {
        ++ensure_calls;
        if (failure) throw Error(failure);
        return settings;
    }
    // Null means the call succeeds. Otherwise this is the text of the Error thrown, which the
    // editor is expected to show word for word.
    const char* failure = nullptr;
    int settings_calls = 0;
    int ensure_calls = 0;
    // Left empty it plays a user who cancelled the settings question; the editor must then stop
    // without a message.
    std::optional<Settings> settings;
};

// Looks at direct children only and compares the whole label; the first match wins. The result is
// null when no button has the label, which press() checks for.
wxButton* button_labelled(wxWindow& window, const std::string& label) {
    for (wxWindow* child : window.GetChildren())
        if (auto* button = dynamic_cast<wxButton*>(child); button && utf8(button->GetLabel()) == label) return button;
    return nullptr;
}

// Keeps the order of the window's child list. The expected lists in the window test therefore fix
// the order of the buttons as well as their labels.
std::vector<std::string> button_labels(wxWindow& window) {
    std::vector<std::string> out;
    for (wxWindow* child : window.GetChildren())
        if (auto* button = dynamic_cast<wxButton*>(child)) out.push_back(utf8(button->GetLabel()));
    return out;
}

// Sends the button's click as the toolkit does (for clicks that must land inside a yield).
void press(wxButton* button) {
    // A fatal assertion leaves only this function, not the calling test. It is here to keep a
    // missing button from being dereferenced below.
    ASSERT_NE(button, nullptr);
    wxCommandEvent event(wxEVT_BUTTON, button->GetId());
    event.SetEventObject(button);
    // The handlers run inside this call. A press on the AI button therefore returns after the
    // whole run has ended, and callers can check its results on the next line.
    button->ProcessWindowEvent(event);
}

// The shown rows' msgids.
std::vector<std::string> shown_msgids(const POEditorDialog& dialog) {
    // visible_indexes holds one position in entries for each row, in row order, so the result also
    // checks the order of the rows.
    std::vector<std::string> out;
    for (std::size_t index : dialog.visible_indexes) out.push_back(dialog.entries[index].msgid);
    return out;
}

// Each test gets its own application-data folder (settings.json) and scratch folder.
class EditorTest : public DialogTest {
protected:
    // The order matters: the scratch folder must exist before APPDATA can point into it, and
    // APPDATA must be set before anything reads or saves settings.
    void SetUp() override {
        std::string tmpl = (fs::temp_directory_path() / "lingwell-editor-XXXXXX").string();
        // mkdtemp replaces the six X characters inside tmpl itself, so tmpl holds the real folder
        // name only after this call. That is why scratch is assigned afterwards.
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        scratch = tmpl;
        setenv("APPDATA", (scratch / "appdata").c_str(), 1);
        // The program opens the session's credential store at start-up; the test main does not.
        if (!credential_store_available()) open_credential_store();
        // The base fixture comes last, so whatever it starts already finds this test's own
        // APPDATA.
        DialogTest::SetUp();
    }
    // Undoes the set-up from the window side first: the base fixture ends before the folder that
    // its windows may refer to is removed. The server's environment is cleared after each test,
    // also where no server was started, so that no later test inherits it.
    void TearDown() override {
        DialogTest::TearDown();
        lingwell::test::AiTestServer::clear_environment();
        // With an error code remove_all reports a failure instead of throwing, so a folder that
        // cannot be removed does not fail the test.
        std::error_code ec;
        fs::remove_all(scratch, ec);
    }
    fs::path scratch;
};

using po_editor_window = EditorTest;
using po_editor_list = EditorTest;
using po_editor_actions = EditorTest;
using po_editor_settings = EditorTest;
using po_editor_results = EditorTest;

// One entry for each state the filter knows: complete, fuzzy with a lost placeholder, blank but
// not empty (three spaces), a plural with one of two forms filled, and plainly empty. The word
// "warnings" in the note on "Close" is deliberate bait for the search test, so a change to any
// text here shifts the expected lists.
const std::string SMALL_CATALOG = R"(msgid ""
msgstr "Content-Type: text/plain; charset=UTF-8\n"

#: app.py:1
msgid "Open {name}"
msgstr "Öffne {name}"

#: app.py:2
#, fuzzy
msgid "Save {path}"
msgstr "Speichern"

#. a translator note about warnings
msgid "Close"
msgstr "   "

msgid "{n} file"
msgid_plural "{n} files"
msgstr[0] "{n} Datei"
msgstr[1] ""

msgid "Translated text"
msgstr ""
)";

TEST_F(po_editor_window, TemplateAndCatalogShowTheirButtonsLanguageAndFocus) {
    struct Case {
        const char* file;
        const char* title;
        std::vector<std::string> buttons;
        const char* code;
        const char* name;
    };
    // Both texts are read once and handed to the constructor, which takes the path and the content
    // separately.
    const std::string pot = read_file(FIXTURES / "messages.pot");
    const std::string po = read_file(FIXTURES / "de/LC_MESSAGES/messages.po");
    // The third case shows that the template is recognised by its extension whatever the letter
    // case. A template names no language, so its boxes start with Turkish; the catalog in the "de"
    // folder starts with German.
    const Case cases[] = {
        {"messages.pot",
         "Edit POT template - messages.pot",
         {"Edit entry", "Translate empty using AI", "AI settings", "Save POT", "Save as language PO and compile",
          "Cancel"},
         "tr",
         "Turkish"},
        {"de/LC_MESSAGES/messages.po",
         "Edit PO file - messages.po",
         {"Edit entry", "Translate empty using AI", "AI settings", "Save and compile .mo", "Cancel"},
         "de",
         "German"},
        {"CAPS.POT",
         "Edit POT template - CAPS.POT",
         {"Edit entry", "Translate empty using AI", "AI settings", "Save POT", "Save as language PO and compile",
          "Cancel"},
         "tr",
         "Turkish"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const fs::path path = FIXTURES / c.file;
        // The comparison is on the exact ending ".po": "messages.pot" and "CAPS.POT" both fail it
        // and get the template's text.
        POEditorDialog dialog(parent, path, std::string(c.file).ends_with(".po") ? po : pot);
        EXPECT_EQ(utf8(dialog.GetTitle()), c.title);
        EXPECT_EQ(dialog.GetSize(), wxSize(1100, 760));
        EXPECT_EQ(button_labels(dialog), c.buttons);
        // The accessible name must equal the visible label, so that a screen reader announces what
        // is on the button.
        for (const std::string& label : c.buttons) EXPECT_EQ(utf8(button_labelled(dialog, label)->GetName()), label);
        EXPECT_EQ(utf8(dialog.language_code_box->GetValue()), c.code);
        EXPECT_EQ(utf8(dialog.language_name_box->GetValue()), c.name);
        EXPECT_EQ(utf8(dialog.filter_box->GetName()), "Filter PO translations");
        EXPECT_EQ(utf8(dialog.filter_box->GetHint()), "Filter: text, warning, untranslated, translated");
        EXPECT_EQ(utf8(dialog.translation_list->GetName()), "PO translations");
        // This is the starting value, for a template too. Only the "Save POT" button is seen to
        // change it, to "save_pot".
        EXPECT_EQ(dialog.action, "save_po");
        // Every entry but the header: 42 messages; the obsolete one has no row.
        EXPECT_EQ(dialog.translation_list->row_count(), 42u);
        EXPECT_EQ(dialog.visible_indexes.size(), 42u);
        // The driver runs while the dialog is modal. It has to close the dialog itself, here with
        // Escape, or the modal loop would not end.
        const int result = show_modal_driven(dialog, [&] {
            EXPECT_TRUE(wait_for_focus(dialog.filter_box));
            if (c.file == std::string("de/LC_MESSAGES/messages.po")) save_screenshot("po_editor_dialog");
            press_key(WXK_ESCAPE);
        });
        EXPECT_EQ(result, wxID_CANCEL);
    }

    // A catalog of a header alone lists nothing.
    POEditorDialog header_only(parent, scratch / "x.po", "msgid \"\"\nmsgstr \"Language: de\\n\"\n");
    // The header stays in entries although it has no row. In a catalog with a header, unfiltered
    // row 0 is therefore entries[1]; in one without, row 0 is entries[0].
    EXPECT_EQ(header_only.translation_list->row_count(), 0u);
    EXPECT_EQ(header_only.entries.size(), 1u);
}

TEST_F(po_editor_list, CellsOfAGnuCatalog) {
    const fs::path path = FIXTURES / "de/LC_MESSAGES/messages.po";
    POEditorDialog dialog(parent, path, read_file(path));
    // Searches by msgid and context together, because "Close" occurs in more than one entry and
    // the context tells them apart.
    auto row_of = [&](const std::string& msgid, const std::string& context = "") {
        for (std::size_t row = 0; row < dialog.visible_indexes.size(); ++row) {
            const POEditorEntry& e = dialog.entries[dialog.visible_indexes[row]];
            if (e.msgid == msgid && e.msgctxt == context) return row;
        }
        // ASSERT macros cannot be used in a lambda that returns a value. The failure is recorded
        // and row 0 returned, so the comparison that follows still runs and shows its cells.
        ADD_FAILURE() << "no row for " << msgid;
        return std::size_t{0};
    };
    // Reads the four columns (source, translation, comments, warnings) through the list's model,
    // the way the control fetches them. This checks the text as displayed, not as stored in the
    // entry.
    auto cells = [&](std::size_t row) {
        std::vector<std::string> out;
        auto* model = dialog.translation_list->GetModel();
        for (unsigned column = 0; column < 4; ++column) {
            wxVariant value;
            model->GetValue(value, static_cast<wxDataViewVirtualListModel*>(model)->GetItem(row), column);
            out.push_back(utf8(value.GetString()));
        }
        return out;
    };
    struct Case {
        std::string msgid;
        std::string context;
        std::vector<std::string> expected;
    };
    // The expected cells fix the display rules. A line break inside a text appears as the two
    // characters \n, so a row stays on one line; the two source forms of a plural are joined with
    // " / " and its translations with " | ".
    const Case cases[] = {
        // Wrapped over several lines in the file, one text here.
        {"Press F1 at any time to open the help window, which explains every command of the program in detail and "
         "links to the online manual.",
         "",
         {"Press F1 at any time to open the help window, which explains every command of the program in detail and "
          "links to the online manual.",
          "Ü Press F1 at any time to open the help window, which explains every command of the program in detail and "
          "links to the online manual.",
          "#: src/app_v2.py:8", ""}},
        {"First line\nSecond line",
         "",
         {"First line\\nSecond line", "Ü First line\\nÜ Second line", "#: src/app_v2.py:10", ""}},
        // The format flag is no reference comment: not in the Comments cell.
        {"{n} file", "", {"{n} file / {n} files", "Ü {n} file | Ü {n} files", "#: src/app_v2.py:13", ""}},
        {"Save the current documents",
         "",
         {"Save the current documents", "Ü Save the current document", "#: src/app_v2.py:6", ""}},
        {"Close", "menu", {"Close", "", "#: src/app_v2.py:17", "empty translation"}},
        {"Open", "button", {"Open", "Ü Open", "#: src/app_v2.py:16", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.msgid);
        EXPECT_EQ(cells(row_of(c.msgid, c.context)), c.expected);
    }
    // The text search covers all stored comment lines: fuzzy finds the two fuzzy entries.
    dialog.filter_box->SetValue(wxString::FromUTF8("fuzzy"));
    EXPECT_EQ(shown_msgids(dialog), (std::vector<std::string>{"Save the current documents", "{n} folder"}));
}

TEST_F(po_editor_list, FilterKeywordsAndTextSearch) {
    POEditorDialog dialog(parent, scratch / "de.po", SMALL_CATALOG);
    struct Case {
        const char* query;
        std::vector<std::string> msgids;
    };
    // A query is trimmed and compared without letter case. It is a keyword only when all of it is
    // one: "  TRANSLATED " selects by state, while "translated text" is an ordinary search. "Save
    // {path}" and "{n} file" count as translated and still have warnings, so they appear under
    // both keywords: fuzzy is no obstacle, and one filled plural form is enough. The search also
    // covers the warning texts, as "missing placeholders: {path}" shows.
    const Case cases[] = {
        {"", {"Open {name}", "Save {path}", "Close", "{n} file", "Translated text"}},
        {"  TRANSLATED ", {"Open {name}", "Save {path}", "{n} file"}},
        {"untranslated", {"Close", "Translated text"}},
        {"warnings", {"Save {path}", "Close", "{n} file", "Translated text"}},
        {"Warning", {"Save {path}", "Close", "{n} file", "Translated text"}},
        {"warn", {"Close"}},  // an ordinary search: only the comment holds it
        {"fuzzy", {"Save {path}"}},
        {"ÖFFNE", {"Open {name}"}},
        {"datei", {"{n} file"}},
        {"translated text", {"Translated text"}},
        {"missing placeholders: {path}", {"Save {path}"}},
        {"nothing like this", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        // SetValue sends the text event that typing would send, so the list is already refilled on
        // the next line. ChangeValue would send none.
        dialog.filter_box->SetValue(wxString::FromUTF8(c.query));
        EXPECT_EQ(shown_msgids(dialog), c.msgids);
        EXPECT_EQ(dialog.translation_list->row_count(), c.msgids.size());
    }

    // Typed as a user does, and a refill leaves nothing selected.
    dialog.filter_box->SetValue(wxString());
    show_modal_driven(dialog, [&] {
        ASSERT_TRUE(wait_for_focus(dialog.filter_box));
        // Selecting a row by program leaves the keyboard in the filter box, which the typing below
        // relies on.
        dialog.translation_list->set_selected_rows({0});
        ASSERT_NE(dialog.selected_entry(), nullptr);
        EXPECT_EQ(dialog.selected_entry()->msgid, "Open {name}");
        // A half-typed keyword is still an ordinary search: "untrans" occurs in no entry, so the
        // list is empty here. With "lated" added the word becomes the keyword and two rows appear.
        type_text("untrans");
        EXPECT_EQ(dialog.selected_entry(), nullptr);
        type_text("lated");
        EXPECT_EQ(shown_msgids(dialog), (std::vector<std::string>{"Close", "Translated text"}));
        press_key(WXK_ESCAPE);
    });
}

TEST_F(po_editor_list, EntryWarnings) {
    // The catalog is empty because entry_warning() judges the entry passed to it; the dialog
    // serves only as the object to call it on.
    POEditorDialog dialog(parent, scratch / "de.po", "");
    struct Case {
        const char* what;
        POEditorEntry entry;
        const char* warning;
    };
    // The initialisers fill msgid, msgstr, the comments, msgid_plural and the plural values, in
    // that order. In the first case {a} is on both sides and drops out; %s and {b} are left in the
    // source, %(x)s and {c} in the translation. Each list is sorted by character, which puts %
    // before {. For a singular entry the missing ones come before the extra ones.
    const Case cases[] = {
        {"missing before extra",
         {"Open {a} {b} %s", "Öffne {a} {c} %(x)s"},
         "missing placeholders: %s, {b}; extra placeholders: %(x)s, {c}"},
        {"blank singular", {"Close", " \n "}, "empty translation"},
        {"fine", {"Close {x}", "Schließen {x}"}, ""},
        {"plural without values", {"{n} file", "", {}, "{n} files"}, "empty translation"},
        {"plural all blank", {"{n} file", "", {}, "{n} files", {" ", ""}}, "empty translation"},
        {"plural merged and sorted",
         {"{n} file", "", {}, "{n} files", {"", "{n} Dateien {x}", "{x}"}},
         "empty translation; extra placeholders: {x}; missing placeholders: {n}"},
        {"plural placeholder only in msgid_plural",
         {"One file", "", {}, "{n} files", {"Eine Datei", "{n} Dateien"}},
         "extra placeholders: {n}"},
        {"header", {"", "Content-Type: text/plain; charset=UTF-8\n"}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // In the merged plural case the forms are judged one by one: the blank one gives "empty
        // translation", the second an extra {x}, the third an extra {x} and a missing {n}. The
        // repeated {x} is reported once and the messages are sorted, so "extra" comes before
        // "missing" here, unlike in a singular entry.
        EXPECT_EQ(dialog.entry_warning(c.entry), c.warning);
    }
}

// The Warnings column is cut in a narrow window: the box under the list shows the selected
// entry's warnings in full, one a line, and is reached with Tab from the list.
TEST_F(po_editor_list, SelectedEntrysWarningsInFullBelowTheList) {
    // Five placeholders, none of them kept in the translation below, make a warning too long for a
    // narrow column.
    const std::string long_source = "Copied {count} of {total} files from {source} to {target} in {seconds} s";
    // No header in this catalog, so the rows and the positions in entries agree: row 1 is
    // entries[1].
    POEditorDialog dialog(parent, scratch / "de.po",
                          "msgid \"Fine\"\nmsgstr \"Gut\"\n\nmsgid \"" + long_source + "\"\nmsgstr \"Kopiert {x}\"\n");
    EXPECT_EQ(utf8(dialog.entry_warnings_box->GetName()), "Warnings of the selected entry");
    EXPECT_FALSE(dialog.entry_warnings_box->IsEditable());
    EXPECT_EQ(utf8(dialog.entry_warnings_box->GetValue()), "") << "no entry selected";
    show_modal_driven(dialog, [&] {
        ASSERT_TRUE(wait_for_focus(dialog.filter_box));
        press_key(WXK_TAB);
        ASSERT_TRUE(wait_for_focus(dialog.translation_list));
        // Entering the list with Tab already selects the first row. "No warnings." tells a
        // selected entry without warnings from no selection at all, which leaves the box empty.
        EXPECT_EQ(utf8(dialog.entry_warnings_box->GetValue()), "No warnings.");
        press_key(WXK_DOWN);
        // The selection follows the key press through events, so the test waits for it. Comparing
        // addresses shows that selected_entry() points into entries and does not return a copy.
        ASSERT_TRUE(wait_until([&] { return dialog.selected_entry() == &dialog.entries[1]; }));
        // The same messages are joined with "; " in the column; here each has its own line.
        EXPECT_EQ(utf8(dialog.entry_warnings_box->GetValue()),
                  "missing placeholders: {count}, {seconds}, {source}, {target}, {total}\nextra placeholders: {x}");
        press_key(WXK_TAB);
        EXPECT_TRUE(wait_for_focus(dialog.entry_warnings_box)) << "the next Tab stop after the list";
        dialog.filter_box->SetValue(wx("Fine"));
        EXPECT_EQ(utf8(dialog.entry_warnings_box->GetValue()), "") << "the refill left nothing selected";
        press_key(WXK_ESCAPE);
    });
}

// A German user types the state words the German hint shows; the English ones still work.
TEST_F(po_editor_list, FilterKeywordsInTheInterfaceLanguage) {
    // Must come before the dialog is built, because the hint checked below is set with the window.
    install_translation_from(LINGWELL_BINARY_DIR "/src/ui/locale", std::vector<std::string>{"de"});
    POEditorDialog dialog(parent, scratch / "de.po", SMALL_CATALOG);
    EXPECT_EQ(utf8(dialog.filter_box->GetHint()), "Filter: Text, Warnung, unübersetzt, übersetzt");
    struct Case {
        const char* query;
        std::vector<std::string> msgids;
    };
    // The German words go through the same trimming and case folding, including the non-ASCII
    // letter in " ÜBERSETZT". The last query is English and must work while the interface is
    // German.
    const Case cases[] = {
        {"unübersetzt", {"Close", "Translated text"}},
        {" ÜBERSETZT", {"Open {name}", "Save {path}", "{n} file"}},
        {"Warnungen", {"Save {path}", "Close", "{n} file", "Translated text"}},
        {"warnung", {"Save {path}", "Close", "{n} file", "Translated text"}},
        {"untranslated", {"Close", "Translated text"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        dialog.filter_box->SetValue(wxString::FromUTF8(c.query));
        EXPECT_EQ(shown_msgids(dialog), c.msgids);
    }
    // The translation applies to the whole process. The checks above are EXPECTs, which do not
    // leave the test, so this line is reached even after a failure and later tests see English
    // again.
    reset_translation();
}

TEST_F(po_editor_list, CurrentLanguageFallsBack) {
    struct Case {
        fs::path path;
        const char* code_box;
        const char* name_box;
        const char* code;
        const char* name;
    };
    // The code is the trimmed box, else the language folder in the path, else "target". The name
    // is the trimmed box, else the code found by those steps: with " fr " and a blank name both
    // become "fr", although the path says "de".
    const Case cases[] = {
        {"locale/de/LC_MESSAGES/messages.po", "", "", "de", "de"},  // the name box empty: the code
        {"locale/de/LC_MESSAGES/messages.po", " fr ", " ", "fr", "fr"},
        {"locale/de/LC_MESSAGES/messages.po", "pt_BR", " Portuguese ", "pt_BR", "Portuguese"},
        {"locale/messages.po", "", "", "target", "target"},  // no guess either
        {"locale/messages.po", "", "Klingon", "target", "Klingon"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.string() + " [" + c.code_box + "]");
        POEditorDialog dialog(parent, scratch / c.path, "");
        // The boxes are set even when the case wants them empty, because the constructor may
        // already have put a guess there.
        dialog.language_code_box->SetValue(wxString::FromUTF8(c.code_box));
        dialog.language_name_box->SetValue(wxString::FromUTF8(c.name_box));
        const Language lang = dialog.current_language();
        EXPECT_EQ(lang.code, c.code);
        EXPECT_EQ(lang.name, c.name);
        // The result carries the language's code and name only; the catalog's translations are not
        // copied into it.
        EXPECT_TRUE(lang.translations.empty());
    }
}

TEST_F(po_editor_actions, EditEntryFromTheKeyboardThroughTheEntryDialog) {
    const fs::path path = FIXTURES / "de/LC_MESSAGES/messages.po";
    POEditorDialog dialog(parent, path, read_file(path));
    Modals modals;
    // The editor runs modally too. It is exempted here so that the drivers below are left for the
    // dialogs it opens.
    modals.ignore = &dialog;
    modals.drivers.push_back([](wxDialog& d) {
        // The cast is to a reference, so a dialog of another kind throws instead of giving a null
        // pointer.
        auto& entry_dialog = dynamic_cast<POEntryEditDialog&>(d);
        EXPECT_FALSE(entry_dialog.source->IsEditable());  // a catalog's sources stay as they are
        EXPECT_TRUE(wait_for_focus(entry_dialog.translation));
        type_text("Neue Nachricht 07");
        click(entry_dialog.FindWindow(wxID_OK));
    });
    modals.drivers.push_back([](wxDialog& d) {
        press_key(WXK_ESCAPE);
        (void)d;
    });
    const int result = show_modal_driven(dialog, [&] {
        ASSERT_TRUE(wait_for_focus(dialog.filter_box));
        // The search ignores letter case: "message 07" finds "New message 07" and no other row.
        type_text("message 07");
        ASSERT_EQ(dialog.translation_list->row_count(), 1u);
        // Tab into the list, Down onto the row, Enter opens it.
        press_key(WXK_TAB);
        press_key(WXK_DOWN);
        wait_until([&] { return dialog.selected_entry() != nullptr; });
        press_key(WXK_RETURN);
        settle();
        // Two drivers were queued and one is used up by the dialog that Enter opened. The
        // remaining one belongs to the cancelled edit further down.
        EXPECT_TRUE(modals.drivers.size() == 1u) << "the entry dialog did not open";
        EXPECT_EQ(shown_msgids(dialog), std::vector<std::string>{"New message 07"});
        // The edited row keeps the keyboard: selected and focused in the focused list.
        ASSERT_NE(dialog.selected_entry(), nullptr);
        EXPECT_EQ(dialog.selected_entry()->msgstr, "Neue Nachricht 07");
        EXPECT_TRUE(wait_for_focus(dialog.translation_list));
        EXPECT_EQ(dialog.translation_list->focused_row(), std::optional<std::size_t>(0));
        // A cancelled edit changes nothing.
        dialog.translation_list->set_selected_rows({0});
        // Opens the entry dialog a second time; the second driver leaves it with Escape.
        press(button_labelled(dialog, "Edit entry"));
        settle();
        // The editor holds the first edit: closing it asks first.
        modals.box_answers = {wxID_YES};
        press_key(WXK_ESCAPE);
    });
    EXPECT_EQ(result, wxID_CANCEL);
    EXPECT_EQ(modals.captions(), std::vector<std::string>{"Unsaved changes"});
    // An empty queue proves that both entry dialogs really opened; otherwise the cancelled edit
    // would pass without having taken place.
    EXPECT_TRUE(modals.drivers.empty());
    const auto it = std::find_if(dialog.entries.begin(), dialog.entries.end(),
                                 [](const POEditorEntry& e) { return e.msgid == "New message 07"; });
    ASSERT_NE(it, dialog.entries.end());
    EXPECT_EQ(it->msgstr, "Neue Nachricht 07");
}

// Cancel, Escape and the close box drop the editor's changes only when the user says so; with
// nothing changed they close at once. The question keeps Enter from discarding.
TEST_F(po_editor_actions, ClosingWithChangesAsksBeforeDiscarding) {
    POEditorDialog unchanged(parent, scratch / "de.po", SMALL_CATALOG);
    Modals modals;
    modals.ignore = &unchanged;
    // Escape ends this dialog at once. A question here would be recorded in modals.boxes, which
    // must stay empty.
    EXPECT_EQ(show_modal_driven(unchanged, [&] { press_key(WXK_ESCAPE); }), wxID_CANCEL);
    EXPECT_TRUE(modals.boxes.empty());

    POEditorDialog dialog(parent, scratch / "de.po", SMALL_CATALOG);
    modals.ignore = &dialog;
    const int result = show_modal_driven(dialog, [&] {
        // The entry is changed directly, without the entry dialog. The editor can notice this only
        // by looking at the entries when it closes, not through a flag set by its own edit button.
        dialog.entries[1].msgstr = "Speichere {path}";  // as an edit or an AI run leaves it
        struct Step {
            const char* name;
            std::function<void()> close;
            int answer;
        };
        // The discarding step must come last: it ends the modal dialog, and the two before it need
        // the dialog open.
        const Step steps[] = {
            {"Escape, keep editing", [] { press_key(WXK_ESCAPE); }, wxID_NO},
            {"close box, keep editing", [&] { dialog.Close(); }, wxID_NO},
            {"Cancel, discard", [&] { press(dynamic_cast<wxButton*>(dialog.FindWindow(wxID_CANCEL))); }, wxID_YES},
        };
        for (const Step& step : steps) {
            SCOPED_TRACE(step.name);
            // Cleared for each step, so that exactly one question per attempt can be checked.
            modals.boxes.clear();
            modals.box_answers = {step.answer};
            step.close();
            settle();
            ASSERT_EQ(modals.boxes.size(), 1u);
            EXPECT_EQ(modals.boxes[0].caption, "Unsaved changes");
            EXPECT_EQ(modals.boxes[0].message, "Discard the changes made to this catalog?");
            EXPECT_TRUE(modals.boxes[0].style & wxNO_DEFAULT);
            EXPECT_EQ(dialog.IsModal(), step.answer != wxID_YES);
            // Discarding does not restore the entries, even after Yes. The caller learns from
            // wxID_CANCEL that they are not to be saved.
            EXPECT_EQ(dialog.entries[1].msgstr, "Speichere {path}");
        }
    });
    EXPECT_EQ(result, wxID_CANCEL);
}

// The settings a provider parent hands out; the key comes from settings.json of the test's own
// application-data folder (or the session's credential store).
Settings provider_settings() {
    Settings settings;
    settings["ai_provider"] = json::Value("OpenAI");
    settings["model"] = json::Value("");
    return settings;
}

// Writes into the folder that SetUp chose through APPDATA, so it needs a running EditorTest and
// must be called before the AI run looks for a key.
void store_file_key() {
    Settings file;
    // The field name ends in the provider's name and has to match "ai_provider" in
    // provider_settings().
    file["api_key_OpenAI"] = json::Value("test-key-from-settings-file");
    save_settings(file);  // save_settings drops only "api_key"
}

// Recovers the texts of each request, in the order in which they were received. The recorded body
// is itself JSON; its "input" is a prompt that ends with a blank line and a JSON array of the
// texts.
std::vector<std::vector<std::string>> sent_batches(const lingwell::test::AiTestServer& server) {
    std::vector<std::vector<std::string>> out;
    for (const json::Value& request : server.requests()) {
        const json::Value body = json::parse(request.as_object().at("body").as_string());
        const std::string prompt = body.as_object().at("input").as_string();
        // Searching from the end skips blank lines within the instructions, and + 2 steps over the
        // two newlines. A prompt ending in a blank line and ["Close","Hi"] gives the batch Close,
        // Hi. A line break inside a text is escaped in JSON, so it cannot be taken for the
        // separator.
        const json::Value strings = json::parse(prompt.substr(prompt.rfind("\n\n") + 2));
        std::vector<std::string> batch;
        for (const json::Value& s : strings.as_array()) batch.push_back(s.as_string());
        out.push_back(batch);
    }
    return out;
}

TEST_F(po_editor_actions, AiRunSendsEachTextOnceInBatchesAndKeepsWhatTheUserTypedMeanwhile) {
    store_file_key();
    lingwell::test::AiTestServer server;
    // Has to happen before the run starts, since the environment is what directs the program's
    // requests to this server.
    server.export_environment();
    // The server answers with each text behind the prefix "KI ", so a result shows both that it
    // came from the server and which text it belongs to.
    server.reply("/v1/responses", json::parse(R"({"auto_translate": "KI "})"));

    auto* provider = new ProviderFrame();
    provider->settings = provider_settings();
    provider->Show();
    const fs::path path = FIXTURES / "de/LC_MESSAGES/messages.po";
    POEditorDialog dialog(provider, path, read_file(path));
    Modals modals;
    modals.ignore = &dialog;
    // While the run yields after its first batch, the user edits an entry of the second batch
    // and clicks the AI button again.
    modals.drivers.push_back([](wxDialog& d) {
        auto& entry_dialog = dynamic_cast<POEntryEditDialog&>(d);
        entry_dialog.translation->SetValue(wxString::FromUTF8("Bereit: {count} Dinge"));
        click(entry_dialog.FindWindow(wxID_OK));
    });
    bool busy_during_run = false;
    // -1 would mean that the queued call below never got as far as the second click.
    int requests_at_second_click = -1;
    show_modal_driven(dialog, [&] {
        // Queued before the run starts and carried out when the run lets pending events through.
        // One request has been received by then, which the check on requests_at_second_click
        // confirms.
        wxTheApp->CallAfter([&] {
            busy_during_run = wxIsBusy();
            dialog.filter_box->SetValue(wxString::FromUTF8("Ready:"));
            // Selected after filtering, because a refill clears the selection.
            dialog.translation_list->set_selected_rows({0});
            press(button_labelled(dialog, "Edit entry"));
            requests_at_second_click = static_cast<int>(server.requests().size());
            press(button_labelled(dialog, "Translate empty using AI"));
        });
        press(button_labelled(dialog, "Translate empty using AI"));
        EXPECT_FALSE(wxIsBusy());
        EXPECT_FALSE(dialog.ai_running());
        modals.box_answers = {wxID_YES};  // discard the translations
        press_key(WXK_ESCAPE);
    });
    EXPECT_TRUE(busy_during_run);
    EXPECT_EQ(requests_at_second_click, 1);
    EXPECT_EQ(provider->ensure_calls, 1);  // the second click started nothing

    // 31 empty entries, 30 distinct texts ("Close" twice, in two contexts): 25 + 5, in order.
    const auto batches = sent_batches(server);
    ASSERT_EQ(batches.size(), 2u);
    EXPECT_EQ(batches[0].size(), 25u);
    EXPECT_EQ(batches[1].size(), 5u);
    EXPECT_EQ(batches[0][0], "Close");
    EXPECT_EQ(batches[0][1], "New message 01");
    // The text is still sent although the user has filled its entry by then: the batches are fixed
    // when the run starts. The check for an entry that is no longer empty comes when the answers
    // are put in.
    EXPECT_EQ(batches[1].back(), "Ready: {count} items");
    // Two batches of 25 and 5 with 30 different texts together mean that none was sent twice.
    std::set<std::string> distinct;
    for (const auto& batch : batches) distinct.insert(batch.begin(), batch.end());
    EXPECT_EQ(distinct.size(), 30u);

    for (const POEditorEntry& e : dialog.entries) {
        SCOPED_TRACE(e.msgid + " [" + e.msgctxt + "]");
        // Both "Close" entries are covered here, although the text was sent once: one answer fills
        // each empty entry with that msgid.
        if (e.msgid == "Close" || e.msgid.starts_with("New message")) {
            EXPECT_EQ(e.msgstr, "KI " + e.msgid);
        } else if (e.msgid == "Ready: {count} items") {
            EXPECT_EQ(e.msgstr, "Bereit: {count} Dinge");
        } else if (e.msgid == "{n} folder") {
            // This plural is filled and fuzzy. The run leaves it alone, as it does the finished
            // entry "Open file" below.
            EXPECT_EQ(e.plural_values, (std::vector<std::string>{"Ü {n} file", "Ü {n} files"}));
        } else if (e.msgid == "Open file") {
            EXPECT_EQ(e.msgstr, "Ü Open file");
        }
    }
    ASSERT_EQ(modals.captions(), (std::vector<std::string>{"AI translation complete", "Unsaved changes"}));
    // The usage is added up over the requests: two at 12 input and 8 output tokens give 24, 16 and
    // 40 in total.
    EXPECT_EQ(modals.boxes[0].message, "Translated 30 string(s).\nAI usage: 40 total tokens (24 input, 16 output)");
    EXPECT_EQ(dialog.translation_list->row_count(), dialog.visible_indexes.size());
    // For a top-level window Destroy() only queues the deletion. The dialog on the stack is a
    // child of this frame and goes out of scope first, so it is not deleted twice.
    provider->Destroy();
}

TEST_F(po_editor_actions, FailureOrClosingBetweenBatchesKeepsWhatCameBefore) {
    store_file_key();
    lingwell::test::AiTestServer server;
    server.export_environment();
    // The replies are used in order, one per request. The third would succeed, so any "X " in the
    // entries would betray a run that went on after the error.
    server.set_script(
        json::parse(R"({"/v1/responses": [{"auto_translate": "T "}, {"status": 500}, {"auto_translate": "X "}]})"));
    std::string text;
    // Sixty different texts make three batches of 25, 25 and 10, enough for one to succeed, one to
    // fail and one to be left out. There is no header, so "Text 7" is entries[7].
    for (int i = 0; i < 60; ++i) text += "msgid \"Text " + std::to_string(i) + "\"\nmsgstr \"\"\n\n";
    text += "msgid \"Filled\"\nmsgstr \"Gefüllt\"\n";

    auto* provider = new ProviderFrame();
    provider->settings = provider_settings();
    POEditorDialog dialog(provider, scratch / "de.po", text);
    Modals modals;
    modals.ignore = &dialog;
    show_modal_driven(dialog, [&] {
        press(button_labelled(dialog, "Translate empty using AI"));
        EXPECT_FALSE(wxIsBusy());
        modals.box_answers = {wxID_YES};
        press_key(WXK_ESCAPE);
    });
    EXPECT_EQ(server.requests().size(), 2u);  // the third batch is never sent
    // The order is the failure, the summary of what was done before it, and then the question from
    // the Escape key. The summary appears despite the failure because 25 entries did change.
    ASSERT_EQ(modals.boxes.size(), 3u);
    EXPECT_EQ(modals.boxes[2].caption, "Unsaved changes");
    EXPECT_EQ(modals.boxes[0].caption, "AI translation failed");
    // rfind with position 0 is a test for the beginning of the message. The rest is not compared,
    // since the port differs from run to run.
    EXPECT_EQ(modals.boxes[0].message.rfind("500 Server Error: Internal Server Error for url: https://127.0.0.1:", 0),
              0u)
        << modals.boxes[0].message;
    EXPECT_EQ(modals.boxes[1].caption, "AI translation complete");
    EXPECT_EQ(modals.boxes[1].message, "Translated 25 string(s).\nAI usage: 20 total tokens (12 input, 8 output)");
    // Entries 0 to 24 hold the first batch, such as "T Text 24"; from "Text 25" on they must still
    // be empty, with nothing half filled from the failed batch.
    for (int i = 0; i < 60; ++i)
        EXPECT_EQ(dialog.entries[static_cast<std::size_t>(i)].msgstr, i < 25 ? "T Text " + std::to_string(i) : "");

    // Closing the editor between batches ends the run: no further request.
    server.clear_requests();
    server.reply("/v1/responses", json::parse(R"({"auto_translate": "C "})"));
    POEditorDialog closing(provider, scratch / "de.po", text);
    modals.ignore = &closing;
    modals.boxes.clear();
    const int result = show_modal_driven(closing, [&] {
        // Queued before the run so that Cancel arrives while the run lets events through, just as
        // a click between two batches would.
        wxTheApp->CallAfter([&] { press(dynamic_cast<wxButton*>(closing.FindWindow(wxID_CANCEL))); });
        // The first batch is in when Cancel comes: the question, then the run's summary.
        modals.box_answers = {wxID_YES};
        press(button_labelled(closing, "Translate empty using AI"));
    });
    EXPECT_EQ(result, wxID_CANCEL);
    EXPECT_EQ(server.requests().size(), 1u);
    ASSERT_EQ(modals.boxes.size(), 2u);
    EXPECT_EQ(modals.boxes[0].caption, "Unsaved changes");
    // The run still reports its finished batch after the editor was closed. The summary comes
    // second because the closing question is answered inside the yield, before the run can wind
    // up.
    EXPECT_EQ(modals.boxes[1].message, "Translated 25 string(s).\nAI usage: 20 total tokens (12 input, 8 output)");
    provider->Destroy();
}

TEST_F(po_editor_actions, NothingToTranslateAndTheParentsOperations) {
    // The first entry is empty but plural, the second is filled. The AI run takes empty singular
    // entries, so neither qualifies.
    const std::string only_plural =
        "msgid \"{n} file\"\nmsgid_plural \"{n} files\"\nmsgstr[0] \"\"\nmsgstr[1] \"\"\n\n"
        "msgid \"Done\"\nmsgstr \"Fertig\"\n";
    {
        auto* provider = new ProviderFrame();
        provider->settings = provider_settings();
        POEditorDialog dialog(provider, scratch / "de.po", only_plural);
        Modals modals;
        modals.ignore = &dialog;
        show_modal_driven(dialog, [&] {
            press(button_labelled(dialog, "Translate empty using AI"));
            click(button_labelled(dialog, "AI settings"));
            // Settings cancelled (nothing): the run stops without a word.
            provider->settings.reset();
            press(button_labelled(dialog, "Translate empty using AI"));
            // The parent's settings could not be saved: said, not swallowed.
            provider->failure = "Could not write settings.json: No space left on device";
            press(button_labelled(dialog, "Translate empty using AI"));
            press_key(WXK_ESCAPE);
        });
        // Three runs give two boxes, as the cancelled one is silent. Escape adds no third box,
        // because no entry changed.
        ASSERT_EQ(modals.boxes.size(), 2u);
        EXPECT_EQ(modals.boxes[0].caption, "Nothing to translate");
        EXPECT_EQ(modals.boxes[0].message, "There are no empty singular translations in this PO file.");
        EXPECT_EQ(modals.boxes[1].caption, "AI settings were not saved");
        EXPECT_EQ(modals.boxes[1].message, "Could not write settings.json: No space left on device");
        EXPECT_FALSE(dialog.ai_running());
        EXPECT_EQ(provider->settings_calls, 1);
        // The settings are asked for before the entries are looked at: the run with nothing to
        // translate counts here too.
        EXPECT_EQ(provider->ensure_calls, 3);
        provider->Destroy();
    }

    // Without a provider parent the AI settings button does nothing (no dialog opens).
    POEditorDialog plain(parent, scratch / "de.po", only_plural);
    // The earlier Modals object ended with its block, so this one alone records what the second
    // editor opens.
    Modals none;
    none.ignore = &plain;
    show_modal_driven(plain, [&] {
        click(button_labelled(plain, "AI settings"));
        settle();
        press_key(WXK_ESCAPE);
    });
    EXPECT_TRUE(none.boxes.empty());
}

TEST_F(po_editor_settings, OwnCopyAsksUntilProviderAndKeyAreStored) {
    // The parent is no AISettingsProvider here, so the editor has to ask for and store the
    // settings itself. It is never shown; ensure_ai_settings() is called directly.
    POEditorDialog dialog(parent, scratch / "de.po", "msgid \"Hi\"\nmsgstr \"\"\n");
    Modals modals;
    // The process number makes the key differ from one run to the next, so a key left in the
    // credential store by an earlier run is not mistaken for this one.
    const std::string key = "sk-own-copy-" + std::to_string(::getpid());

    // No settings.json: the dialog asks; Cancel gives nothing and writes nothing.
    modals.drivers.push_back([](wxDialog& d) {
        EXPECT_EQ(utf8(dynamic_cast<AISettingsDialog&>(d).provider->GetStringSelection()), "OpenAI");
        press_key(WXK_ESCAPE);
    });
    EXPECT_FALSE(dialog.ensure_ai_settings().has_value());
    EXPECT_FALSE(fs::exists(settings_path()));

    // OK with a typed key: provider and model saved, the key in the credential store only.
    modals.drivers.push_back([&](wxDialog& d) {
        auto& settings_dialog = dynamic_cast<AISettingsDialog&>(d);
        ASSERT_TRUE(wait_for_focus(settings_dialog.provider));
        settings_dialog.api_key->SetFocus();
        ASSERT_TRUE(wait_for_focus(settings_dialog.api_key));
        retype(settings_dialog.api_key, key.c_str());
        EXPECT_EQ(settings_dialog.values().api_key, key);
        click(settings_dialog.FindWindow(wxID_OK));
    });
    const std::optional<Settings> chosen = dialog.ensure_ai_settings();
    ASSERT_TRUE(chosen.has_value());
    EXPECT_EQ(chosen->at("ai_provider").as_string(), "OpenAI");
    // The driver does not touch the model field, so this is the model the dialog offers by itself
    // for the provider.
    EXPECT_EQ(chosen->at("model").as_string(), "gpt-4.1-mini");
    // The returned settings leave the key out; it has to be fetched by provider name with
    // get_api_key(), as below.
    EXPECT_FALSE(chosen->contains("api_key"));
    const std::string saved = read_file(settings_path());
    EXPECT_EQ(saved.find(key), std::string::npos);
    EXPECT_NE(saved.find("\"ai_provider\": \"OpenAI\""), std::string::npos);
    ASSERT_EQ(get_api_key("OpenAI"), key) << "the session's credential store must be available";
    EXPECT_TRUE(modals.boxes.empty());

    // Now both are stored: no question at all.
    const std::optional<Settings> again = dialog.ensure_ai_settings();
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(again->at("model").as_string(), "gpt-4.1-mini");
    EXPECT_TRUE(modals.drivers.empty());
}

TEST_F(po_editor_settings, SettingsThatCannotBeSavedAreReportedAndNothingIsSent) {
    lingwell::test::AiTestServer server;
    server.export_environment();
    server.reply("/v1/responses", json::parse(R"({"auto_translate": "KI "})"));
    // A folder where settings.json should be: it reads as empty and cannot be replaced.
    fs::create_directories(settings_path() / "in-the-way");
    POEditorDialog dialog(parent, scratch / "de.po", "msgid \"Hi\"\nmsgstr \"\"\n");
    Modals modals;
    modals.ignore = &dialog;
    // The settings question is accepted as it stands; the failure has to come from saving, after
    // OK.
    modals.drivers.push_back([](wxDialog& d) { click(d.FindWindow(wxID_OK)); });
    show_modal_driven(dialog, [&] {
        press(button_labelled(dialog, "Translate empty using AI"));
        press_key(WXK_ESCAPE);
    });
    ASSERT_EQ(modals.boxes.size(), 1u);
    EXPECT_EQ(modals.boxes[0].caption, "AI settings were not saved");
    // The wording depends on the system's error, so the test asks only that there is some text.
    EXPECT_FALSE(modals.boxes[0].message.empty());
    // The server is ready to answer, so an empty list means the run stopped before sending and not
    // that a request failed.
    EXPECT_TRUE(server.requests().empty());
    EXPECT_EQ(dialog.entries[0].msgstr, "");
}

TEST_F(po_editor_results, TargetPathFollowsTheCodeBoxAndTheTemplatesFolder) {
    struct Case {
        fs::path pot;
        const char* code_box;
        fs::path expected;
    };
    // A template directly inside a folder named "locale" uses that folder; otherwise a "locale"
    // folder is added beside the template. The name is compared with its letter case, so "Locale"
    // gets a "locale" inside it. The code is trimmed, and an empty one falls back to the guess.
    const Case cases[] = {
        {"proj/locale/messages.pot", "de", "proj/locale/de/LC_MESSAGES/messages.po"},
        {"proj/Locale/messages.pot", "de", "proj/Locale/locale/de/LC_MESSAGES/messages.po"},
        {"proj/messages.pot", " pt_BR ", "proj/locale/pt_BR/LC_MESSAGES/messages.po"},
        {"proj/messages.pot", "", "proj/locale/tr/LC_MESSAGES/messages.po"},  // the guess of a template
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pot.string());
        POEditorDialog dialog(parent, scratch / c.pot, "");
        dialog.language_code_box->SetValue(wxString::FromUTF8(c.code_box));
        EXPECT_EQ(dialog.target_po_path(), scratch / c.expected);
    }
    POEditorDialog dialog(parent, scratch / "messages.pot", "");
    // The code becomes a folder name, so path separators, ".." and spaces are refused with an
    // Error and no path is returned. Only an empty code is replaced by a guess.
    for (const char* bad : {"../../evil", "a/b", "..", "de DE"}) {
        SCOPED_TRACE(bad);
        dialog.language_code_box->SetValue(wxString::FromUTF8(bad));
        EXPECT_THROW(dialog.target_po_path(), Error);
    }
}

// Runs a command and returns its exit status; its output goes to `output` when given.
int run(const std::string& command, std::string* output = nullptr) {
    // Error output is joined to normal output, so a failing command's message reaches the caller,
    // and the assertions can print it.
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) return -1;
    std::string out;
    // Read up to the end of the output before pclose, so the command is not cut off while it is
    // still writing.
    char buf[4096];
    while (std::size_t n = std::fread(buf, 1, sizeof buf, pipe)) out.append(buf, n);
    // This is the wait status as pclose gives it. Zero means success; an exit code of 1 arrives as
    // 256 on Linux. Callers should compare with zero only.
    const int status = ::pclose(pipe);
    if (output) *output = out;
    return status;
}

TEST_F(po_editor_results, SavingAGnuCatalogLosesNothing) {
    // The catalog written back unchanged says what the file said: msgcat normalises both.
    const fs::path original = FIXTURES / "de/LC_MESSAGES/messages.po";
    POEditorDialog dialog(parent, original, read_file(original));
    write_file(scratch / "back.po", dialog.value());
    std::string a, b;
    // Without wrapping, a different choice of line breaks in the two files cannot make them
    // differ. The quotes keep a path with spaces in one piece for the shell.
    ASSERT_EQ(run("msgcat --no-wrap '" + original.string() + "'", &a), 0) << a;
    ASSERT_EQ(run("msgcat --no-wrap '" + (scratch / "back.po").string() + "'", &b), 0) << b;
    EXPECT_EQ(a, b);
    // The obsolete entry has no row in the list, so nothing else in the editor would show that it
    // had been lost.
    EXPECT_NE(b.find("#~ msgid \"This feature will go away soon\""), std::string::npos);
}

TEST_F(po_editor_results, TemplateTextsKeepTheHeaderAndLanguageCatalogDeclaresItsLanguage) {
    const fs::path pot = FIXTURES / "messages.pot";
    POEditorDialog dialog(parent, pot, read_file(pot));
    // The entries are filled first, so that pot_value() has something to empty; on an untouched
    // template the comparison below would prove less.
    for (POEditorEntry& e : dialog.entries) {
        if (e.msgid == "Open file") e.msgstr = "Dosya aç";
        if (e.msgid == "{n} file") e.plural_values = {"{n} dosya", "{n} dosya"};
    }
    // Save POT: translations emptied, the header's metadata kept.
    const std::string template_text = dialog.pot_value();
    write_file(scratch / "again.pot", template_text);
    std::string a, b;
    ASSERT_EQ(run("msgcat --no-wrap '" + pot.string() + "'", &a), 0) << a;
    ASSERT_EQ(run("msgcat --no-wrap '" + (scratch / "again.pot").string() + "'", &b), 0) << b;
    EXPECT_EQ(a, b);

    // Save as language PO: UTF-8, the chosen language, no placeholder plural rule.
    dialog.language_code_box->SetValue(wxString::FromUTF8("pt_BR"));
    const std::string po = dialog.value();
    // The search includes the escaped line breaks around the field, so it matches a complete
    // header line. On failure the start of the file, where the header is, gets printed.
    EXPECT_NE(po.find("\\nContent-Type: text/plain; charset=UTF-8\\n"), std::string::npos) << po.substr(0, 800);
    EXPECT_NE(po.find("\\nLanguage: pt_BR\\n"), std::string::npos);
    // GNU templates carry the placeholders CHARSET and INTEGER in their header; neither may get
    // into a catalog for a real language.
    EXPECT_EQ(po.find("CHARSET"), std::string::npos);
    EXPECT_EQ(po.find("nplurals=INTEGER"), std::string::npos);
    EXPECT_NE(po.find("msgstr \"Project-Id-Version: demo\\n"), std::string::npos);
    // Also shows that pot_value() did not touch the entries: the translation set above is still
    // there afterwards.
    EXPECT_NE(po.find("msgstr \"Dosya aç\""), std::string::npos);
    EXPECT_NE(po.find("msgctxt \"menu\"\nmsgid \"Close\""), std::string::npos);

    // A template without any header gets one.
    POEditorDialog bare(parent, scratch / "bare.pot", "msgid \"Hi\"\nmsgstr \"\"\n");
    // The new header has just the two fields a language catalog needs here, with "tr" from the
    // code box that the constructor filled for a template.
    EXPECT_EQ(bare.value(),
              "msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=UTF-8\\nLanguage: tr\\n\"\n\n"
              "msgid \"Hi\"\nmsgstr \"\"\n");
}

TEST_F(po_editor_results, SaveAsLanguageAsksForAFolderNameFirst) {
    const fs::path pot = scratch / "proj/messages.pot";
    // The template is copied into the scratch folder because the target path is derived from the
    // template's place. Anything written by mistake would then land there and be caught by the
    // check below.
    write_file(pot, read_file(FIXTURES / "messages.pot"));
    POEditorDialog dialog(parent, pot, read_file(pot));
    Modals modals;
    modals.ignore = &dialog;
    // First the user cancels; then tries a code that is no folder name, then a good one.
    modals.drivers.push_back([](wxDialog& d) {
        press_key(WXK_ESCAPE);
        (void)d;
    });
    modals.drivers.push_back([&](wxDialog& d) {
        auto& language = dynamic_cast<AddLanguageDialog&>(d);
        // The rejected code is handed over unchanged for the user to correct. The emptied name box
        // comes up as "Turkish", the name the template started with.
        EXPECT_EQ(utf8(language.code->GetValue()), "../evil");
        EXPECT_EQ(utf8(language.name->GetValue()), "Turkish");
        click(language.FindWindow(wxID_OK));
        settle();
        EXPECT_TRUE(language.IsModal());  // refused, still open
        language.code->SetFocus();
        retype(language.code, "pt_BR");
        retype(language.name, "Brazilian");
        click(language.FindWindow(wxID_OK));
    });
    const int result = show_modal_driven(dialog, [&] {
        press(button_labelled(dialog, "Save as language PO and compile"));
        settle();
        // Cancelling the language question only returns to the editor; it must not end it or
        // change the action.
        EXPECT_TRUE(dialog.IsModal());
        EXPECT_EQ(dialog.action, "save_po");
        dialog.language_code_box->SetValue(wxString::FromUTF8("../evil"));
        dialog.language_name_box->SetValue(wxString());
        press(button_labelled(dialog, "Save as language PO and compile"));
    });
    // "save_po" is also the starting value of action, so the accepted save shows in wxID_OK and
    // not in the action alone.
    EXPECT_EQ(result, wxID_OK);
    EXPECT_EQ(dialog.action, "save_po");
    // The accepted values are copied back into the boxes, and that is how target_po_path() comes
    // to use them afterwards.
    EXPECT_EQ(utf8(dialog.language_code_box->GetValue()), "pt_BR");
    EXPECT_EQ(utf8(dialog.language_name_box->GetValue()), "Brazilian");
    EXPECT_EQ(dialog.target_po_path(), scratch / "proj/locale/pt_BR/LC_MESSAGES/messages.po");
    ASSERT_EQ(modals.boxes.size(), 1u);                 // the language dialog's refusal
    EXPECT_FALSE(fs::exists(scratch / "proj/locale"));  // the editor writes nothing itself

    POEditorDialog again(parent, pot, read_file(pot));
    modals.ignore = &again;
    // Saving the template needs no language, so this button ends the dialog directly.
    EXPECT_EQ(show_modal_driven(again, [&] { click(button_labelled(again, "Save POT")); }), wxID_OK);
    EXPECT_EQ(again.action, "save_pot");
}

// Shown for the screen-reader test (atspi_po_editor_test.py), which reads it through AT-SPI and
// closes it with its Cancel button. Disabled in the plain run: nothing here ends the dialog.
TEST(po_editor_screen_reader, DISABLED_ShowsAGnuCatalog) {
    // GoogleTest skips names that begin with DISABLED_ unless it is started with
    // --gtest_also_run_disabled_tests.
    auto* frame = new wxFrame(nullptr, wxID_ANY, wxString::FromUTF8("Dialog parent"));
    frame->Show();
    {
        const fs::path path = FIXTURES / "de/LC_MESSAGES/messages.po";
        POEditorDialog dialog(frame, path, read_file(path));
        // Uses the plain modal loop without a driver, because another process operates the window.
        // The inner block ends the dialog before its parent frame is destroyed.
        dialog.ShowModal();
    }
    frame->Destroy();
}

}  // namespace
}  // namespace lingwell::ui
