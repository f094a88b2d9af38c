// The main window's catalog command as a user runs it: the file chooser, the catalog editor on a
// GNU-made catalog, AI translation against the local HTTPS stand-in, and the files written,
// checked with msgfmt --check and Python's gettext. A sentinel API key must never leak.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>

#include <wx/button.h>
#include <wx/clipbrd.h>
#include <wx/filedlg.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>

#include "../tools/ai_server/test_server.hpp"
#include "app/credentials.hpp"
#include "gui_test.hpp"
#include "model/settings.hpp"
#include "ui/dialogs/add_language_dialog.hpp"
#include "ui/dialogs/ai_settings_dialog.hpp"
#include "ui/dialogs/po_editor_dialog.hpp"
#include "ui/dialogs/po_entry_edit_dialog.hpp"
#include "ui/frame.hpp"
#include "ui/widgets/virtual_list.hpp"
#include "ui/wx_text.hpp"

namespace lingwell::ui {
namespace {

using namespace test;
namespace fs = std::filesystem;

// An absolute path from the build settings, so the tests find the fixtures whatever directory they
// are started in.
const fs::path FIXTURES = fs::path(LINGWELL_SOURCE_DIR) / "tests/ui/fixtures/catalogs";

// Reads in binary, so comparisons are byte for byte with no line ends converted. A file that
// cannot be opened gives an empty string, not an error.
std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Tests work on copies because the editor saves over the file it opened. `from` is relative to
// FIXTURES; `to` is used as given and its missing parent directories are created.
void copy_fixture(const fs::path& from, const fs::path& to) {
    fs::create_directories(to.parent_path());
    fs::copy_file(FIXTURES / from, to, fs::copy_options::overwrite_existing);
}

// Runs a shell command with its error stream merged into its output. The result is the raw wait
// status from pclose, not the exit code: an exit code of 1 comes back as 256 on Linux, so compare
// it with 0 and nothing else. If the pipe cannot be opened the result is -1 and *output is left as
// it was.
int run(const std::string& command, std::string* output = nullptr) {
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) return -1;
    std::string out;
    char buf[4096];
    while (std::size_t n = std::fread(buf, 1, sizeof buf, pipe)) out.append(buf, n);
    const int status = ::pclose(pipe);
    if (output) *output = out;
    return status;
}

// Prefers the system interpreter by its full path; the one found through PATH is the fallback.
std::string python() { return ::access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3"; }

// Runs Python code that reads the MO file (sys.argv[1]) through gettext and prints "ok".
void expect_python_reads(const fs::path& scratch, const fs::path& mo, const std::string& code) {
    const fs::path script = scratch / "check_mo.py";
    // The stream is a temporary, closed at the end of this statement, so the script is fully on
    // disk before Python starts.
    std::ofstream(script, std::ios::binary) << "import gettext, sys\n"
                                               "with open(sys.argv[1], 'rb') as f:\n"
                                               "    t = gettext.GNUTranslations(f)\n"
                                            << code << "print('ok')\n";
    std::string out;
    // A failed assert in `code` ends Python with a nonzero status, and its traceback in `out`
    // becomes the failure message. The "ok" line shows that the script ran to its end.
    EXPECT_EQ(run(python() + " '" + script.string() + "' '" + mo.string() + "'", &out), 0) << out;
    EXPECT_EQ(out, "ok\n");
}

// The compiled result goes to /dev/null, so the check leaves no file in the scratch directory that
// a later test step could mistake for the program's own.
void expect_msgfmt_check(const fs::path& po) {
    std::string out;
    EXPECT_EQ(run("msgfmt --check -o /dev/null '" + po.string() + "'", &out), 0) << out;
}

using Box = ShownBox;

// The catalog command's dialogs: a longer pause before each driver and longer to close after it.
class Modals : public DrivenModals {
public:
    Modals() : DrivenModals(std::chrono::milliseconds(300), std::chrono::milliseconds(5000)) {}
};

// The chooser answered as a user does: the location bar (Ctrl+L), the path, then Enter.
Modals::Driver choose(const fs::path& file) {
    // `file` is captured by value because the driver runs long after choose() has returned. The
    // reference cast throws if a dialog other than the file chooser comes up.
    return [file](wxDialog& d) {
        auto& chooser = dynamic_cast<wxFileDialog&>(d);
        EXPECT_EQ(utf8(chooser.GetMessage()), "Open .po or .pot file");
        EXPECT_EQ(
            utf8(chooser.GetWildcard()),
            "PO/POT files (*.po;*.pot)|*.po;*.pot|PO files (*.po)|*.po|POT files (*.pot)|*.pot|All files (*.*)|*.*");
        EXPECT_EQ(chooser.GetFilterIndex(), 0);
        // Typed in the location bar; pasted there, since typing a long path key by key is slow.
        if (wxTheClipboard->Open()) {
            // The clipboard takes ownership of the data object, so it must not be deleted here.
            wxTheClipboard->SetData(new wxTextDataObject(wxString::FromUTF8(file.string())));
            wxTheClipboard->Close();
        }
        press_key('L', wxMOD_CONTROL);
        press_key('V', wxMOD_CONTROL);
        // Gives the location bar time to take in the pasted path; Enter sent too early would act
        // on an incomplete one.
        settle(std::chrono::milliseconds(200));
        press_key(WXK_RETURN);
    };
}

Modals::Driver escape() {
    return [](wxDialog&) { press_key(WXK_ESCAPE); };
}

// Looks at direct children only, not at buttons inside nested panels, and returns the first shown
// one whose label matches exactly, or null. GetLabel keeps "&" mnemonics, so a label that has one
// must be passed with it.
wxButton* button_labelled(wxWindow& window, const std::string& label) {
    for (wxWindow* child : window.GetChildren())
        if (auto* button = dynamic_cast<wxButton*>(child);
            button && button->IsShown() && utf8(button->GetLabel()) == label)
            return button;
    return nullptr;
}

// Opens the first entry that the filter leaves, from the keyboard, and types its translation.
void edit_first_match(POEditorDialog& editor, Modals& modals, const char* filter, const char* translation) {
    // Queued before the keys below open the entry dialog, and at the front, since that dialog
    // comes up ahead of those that any remaining drivers wait for.
    modals.drivers.push_front([translation](wxDialog& d) {
        auto& entry = dynamic_cast<POEntryEditDialog&>(d);
        // A plural entry has no single translation box, so the text goes into its first plural
        // form.
        wxTextCtrl* box = entry.translation != nullptr ? entry.translation : entry.plural_boxes.front();
        EXPECT_TRUE(wait_for_focus(box));
        type_text(translation);
        click(entry.FindWindow(wxID_OK));
    });
    editor.filter_box->SetFocus();
    ASSERT_TRUE(wait_for_focus(editor.filter_box));
    // Selects the old filter text so that typing replaces it instead of adding to it.
    press_key('A', wxMOD_CONTROL);
    type_text(filter);
    ASSERT_GE(editor.translation_list->row_count(), 1u);
    // Tab leaves the filter for the list and Down selects a row. Enter acts on the selected entry,
    // so the selection has to be there before it is pressed.
    press_key(WXK_TAB);
    press_key(WXK_DOWN);
    ASSERT_TRUE(wait_until([&] { return editor.selected_entry() != nullptr; }));
    press_key(WXK_RETURN);
    settle();
}

// Standard output and error of the process, caught for the length of a test step.
class CapturedOutput {
public:
    explicit CapturedOutput(const fs::path& file) : file_(file) {
        // Empties the buffers before the switch; text printed earlier would otherwise be flushed
        // later into the capture file.
        std::fflush(stdout);
        std::fflush(stderr);
        const int fd = ::open(file.string().c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0600);
        // Works on descriptors 1 and 2, not on the C++ streams, so direct writes by libraries and
        // the output of child processes are caught too. The duplicates keep the real targets for
        // finish().
        saved_out_ = ::dup(1);
        saved_err_ = ::dup(2);
        ::dup2(fd, 1);
        ::dup2(fd, 2);
        ::close(fd);
    }
    // Call it once for each object: this is what gives the process its streams back, and it closes
    // the saved duplicates.
    std::string finish() {
        // Flushes while the descriptors still point at the file; after the switch back, buffered
        // text would miss the capture.
        std::fflush(stdout);
        std::fflush(stderr);
        ::dup2(saved_out_, 1);
        ::dup2(saved_err_, 2);
        ::close(saved_out_);
        ::close(saved_err_);
        const std::string text = read_file(file_);
        std::fwrite(text.data(), 1, text.size(), stdout);  // nothing the test printed is hidden
        return text;
    }

private:
    fs::path file_;
    int saved_out_ = -1;
    int saved_err_ = -1;
};

// Gives each test its own scratch directory and main window, so files and settings from one test
// do not reach the next.
class catalog_file_command : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the XXXXXX in place, so it needs a writable string, and `scratch` can
        // be set only after the call.
        std::string tmpl = (fs::temp_directory_path() / "lingwell-catalog-XXXXXX").string();
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        scratch = tmpl;
        // Set before the frame is built, so that start-up code reading APPDATA already sees this
        // test's directory.
        setenv("APPDATA", (scratch / "appdata").c_str(), 1);
        // The program opens the session's credential store at start-up; the test main does not.
        if (!credential_store_available()) open_credential_store();
        frame = new LingwellFrame();
        frame->Show();
        frame->Raise();
        settle();
    }
    void TearDown() override {
        // Destroy() on a top-level window defers the deletion to the event loop. settle() lets it
        // happen while the scratch directory still exists.
        frame->Destroy();
        settle(std::chrono::milliseconds(50));
        // Done here for every test, so the server's variables are also cleared when a test stops
        // halfway at a failed ASSERT.
        lingwell::test::AiTestServer::clear_environment();
        // With an error code, a failed removal does not throw out of TearDown.
        std::error_code ec;
        fs::remove_all(scratch, ec);
    }
    // The click leads to modal dialogs, so a Modals object with its drivers queued must exist
    // before this is called.
    void run_command() {
        wxButton* command = button_labelled(*frame->panel, "Edit .po / .pot catalog");
        ASSERT_NE(command, nullptr);
        click(command);
        settle();
    }
    fs::path scratch;
    LingwellFrame* frame = nullptr;
};

TEST_F(catalog_file_command, TemplateBecomesACompiledLanguageCatalogThroughAi) {
    // The process id tells this run's key from that of another run.
    const std::string sentinel = "sk-SENTINEL-" + std::to_string(::getpid()) + "-do-not-leak";
    lingwell::test::AiTestServer server;
    server.export_environment();
    // The server answers by putting "TR " before each source text: "Close" comes back as "TR
    // Close", which the Python checks below rely on.
    server.reply("/v1/responses", json::parse(R"({"auto_translate": "TR "})"));
    const fs::path pot = scratch / "proj/messages.pot";
    copy_fixture("messages.pot", pot);

    Modals modals;
    modals.drivers.push_back(choose(pot));
    modals.drivers.push_back([&](wxDialog& d) {
        auto& editor = dynamic_cast<POEditorDialog&>(d);
        EXPECT_TRUE(editor.is_pot);
        ASSERT_TRUE(wait_for_focus(editor.filter_box));
        type_text("untranslated");
        // 40 singular entries and 2 plural ones. The AI run fills the 40, which leaves the 2 rows
        // expected further down.
        EXPECT_EQ(editor.translation_list->row_count(), 42u);
        // No settings yet: the editor asks, and the user types the key.
        modals.drivers.push_front([&](wxDialog& s) {
            auto& settings = dynamic_cast<AISettingsDialog&>(s);
            ASSERT_TRUE(wait_for_focus(settings.provider));
            settings.api_key->SetFocus();
            ASSERT_TRUE(wait_for_focus(settings.api_key));
            press_key('A', wxMOD_CONTROL);
            type_text(sentinel.c_str());
            click(settings.FindWindow(wxID_OK));
        });
        click(button_labelled(editor, "Translate empty using AI"));
        // Waits inside the driver, with the editor still open, because the row count and the save
        // below need the finished translations.
        ASSERT_TRUE(wait_until([&] { return !modals.boxes.empty(); }, std::chrono::milliseconds(20000)));
        settle();
        // Everything is translated now, so the filter shows nothing.
        EXPECT_EQ(editor.translation_list->row_count(), 2u);  // the two plural entries stay empty
        modals.drivers.push_front([](wxDialog& l) {
            auto& language = dynamic_cast<AddLanguageDialog&>(l);
            EXPECT_EQ(utf8(language.code->GetValue()), "tr");
            click(language.FindWindow(wxID_OK));
        });
        click(button_labelled(editor, "Save as language PO and compile"));
    });

    // Starts before the command and ends after the last box, so it covers the whole run. The file
    // lies in the scratch directory, which is why the search for the key below skips it; its text
    // is checked through `streams`.
    CapturedOutput output(scratch / "output.txt");
    run_command();
    ASSERT_TRUE(wait_until([&] { return modals.boxes.size() >= 2; }, std::chrono::milliseconds(30000)));
    settle();
    const std::string streams = output.finish();
    // An empty queue shows that each expected dialog really opened.
    EXPECT_TRUE(modals.drivers.empty());

    const fs::path po = scratch / "proj/locale/tr/LC_MESSAGES/messages.po";
    const fs::path mo = scratch / "proj/locale/tr/LC_MESSAGES/messages.mo";
    ASSERT_EQ(modals.boxes.size(), 2u);
    EXPECT_EQ(modals.boxes[0].caption, "AI translation complete");
    // 40 singular entries, 38 distinct texts ("Open" and "Close" in two contexts): 25 + 13.
    EXPECT_EQ(modals.boxes[0].message, "Translated 40 string(s).\nAI usage: 40 total tokens (24 input, 16 output)");
    EXPECT_EQ(modals.boxes[1].caption, "Compiled");
    EXPECT_EQ(modals.boxes[1].message, "Saved and compiled:\n" + mo.string());
    ASSERT_EQ(server.requests().size(), 2u);

    EXPECT_EQ(read_file(pot), read_file(FIXTURES / "messages.pot"));  // the template stays as it was
    expect_msgfmt_check(po);
    // The plural entry was left untranslated, so gettext falls back to the source text: n = 2
    // gives '{n} files' without "TR ". The doubled backslashes leave the escape for Python to
    // decode.
    expect_python_reads(scratch, mo,
                        "assert t.info()['language'] == 'tr', t.info()\n"
                        "assert t.charset() == 'UTF-8', t.charset()\n"
                        "assert t.gettext('New message 01') == 'TR New message 01'\n"
                        "assert t.gettext('First line\\nSecond line') == 'TR First line\\nSecond line'\n"
                        "assert t.pgettext('menu', 'Close') == 'TR Close'\n"
                        "assert t.pgettext('button', 'Open') == 'TR Open'\n"
                        "assert t.ngettext('{n} file', '{n} files', 2) == '{n} files'\n");

    // The key went to the provider, and nowhere else.
    bool sent = false;
    // Each header is a [name, value] pair, so index 1 is the value.
    for (const json::Value& request : server.requests())
        for (const json::Value& header : request.as_object().at("headers").as_array())
            if (header.as_array()[1].as_string() == "Bearer " + sentinel) sent = true;
    EXPECT_TRUE(sent);
    for (const Box& box : modals.boxes) EXPECT_EQ(box.message.find(sentinel), std::string::npos) << box.message;
    EXPECT_EQ(streams.find(sentinel), std::string::npos);
    for (const auto& file : fs::recursive_directory_iterator(scratch)) {
        if (!file.is_regular_file() || file.path().filename() == "output.txt") continue;
        EXPECT_EQ(read_file(file.path()).find(sentinel), std::string::npos) << file.path();
    }
    // Shows that settings were really stored, so the key is not missing merely because nothing was
    // saved.
    EXPECT_NE(read_file(settings_path()).find("\"ai_provider\": \"OpenAI\""), std::string::npos);
}

TEST_F(catalog_file_command, CatalogIsEditedSavedOverItselfAndCompiled) {
    const fs::path po = scratch / "locale/de/LC_MESSAGES/messages.po";
    copy_fixture("de/LC_MESSAGES/messages.po", po);
    Modals modals;
    modals.drivers.push_back(choose(po));
    modals.drivers.push_back([&](wxDialog& d) {
        auto& editor = dynamic_cast<POEditorDialog&>(d);
        EXPECT_FALSE(editor.is_pot);
        EXPECT_EQ(utf8(editor.language_code_box->GetValue()), "de");
        // Runs inside the editor's driver; the helper queues a further driver for the entry dialog
        // it opens.
        edit_first_match(editor, modals, "New message 05", "Neue Nachricht 05");
        click(button_labelled(editor, "Save and compile .mo"));
    });
    run_command();
    ASSERT_TRUE(wait_until([&] { return !modals.boxes.empty(); }, std::chrono::milliseconds(20000)));
    const fs::path mo = scratch / "locale/de/LC_MESSAGES/messages.mo";
    ASSERT_EQ(modals.boxes.size(), 1u);
    EXPECT_EQ(modals.boxes[0].caption, "Compiled");
    EXPECT_EQ(modals.boxes[0].message, "Saved and compiled:\n" + mo.string());
    expect_msgfmt_check(po);
    const std::string text = read_file(po);
    EXPECT_NE(text.find("msgid \"New message 05\"\nmsgstr \"Neue Nachricht 05\""), std::string::npos);
    EXPECT_NE(text.find("#~ msgid \"This feature will go away soon\""), std::string::npos);  // history kept
    // The fuzzy flag of an entry that was not edited must survive the save.
    EXPECT_NE(text.find("#, fuzzy\nmsgid \"Save the current documents\""), std::string::npos);
    expect_python_reads(scratch, mo,
                        "assert t.gettext('New message 05') == 'Neue Nachricht 05'\n"
                        "assert t.gettext('Open file') == '\\u00dc Open file'\n"
                        "assert t.ngettext('{n} file', '{n} files', 1) == '\\u00dc {n} file'\n"
                        "assert t.ngettext('{n} file', '{n} files', 5) == '\\u00dc {n} files'\n"
                        "assert t.pgettext('button', 'Open') == '\\u00dc Open'\n");
}

TEST_F(catalog_file_command, SavePotEmptiesTranslationsKeepsTheHeaderAndCompilesNothing) {
    const fs::path pot = scratch / "app/locale/messages.pot";
    copy_fixture("messages.pot", pot);
    Modals modals;
    modals.drivers.push_back(choose(pot));
    modals.drivers.push_back([&](wxDialog& d) {
        auto& editor = dynamic_cast<POEditorDialog&>(d);
        edit_first_match(editor, modals, "Quit without", "Cikis");
        // The index depends on the order of entries in the fixture. It proves that the text was in
        // the editor before Save POT dropped it.
        EXPECT_EQ(editor.entries[3].msgstr, "Cikis");
        click(button_labelled(editor, "Save POT"));
    });
    run_command();
    ASSERT_TRUE(wait_until([&] { return !modals.boxes.empty(); }, std::chrono::milliseconds(20000)));
    ASSERT_EQ(modals.boxes.size(), 1u);
    EXPECT_EQ(modals.boxes[0].caption, "Saved");
    EXPECT_EQ(modals.boxes[0].message, "Saved POT template:\n" + pot.string());
    std::string a, b;
    // Passing both files through msgcat gives them the same layout, so a difference in line
    // wrapping does not count but a leftover "Cikis" would.
    ASSERT_EQ(run("msgcat --no-wrap '" + (FIXTURES / "messages.pot").string() + "'", &a), 0) << a;
    ASSERT_EQ(run("msgcat --no-wrap '" + pot.string() + "'", &b), 0) << b;
    EXPECT_EQ(a, b);
    for (const auto& file : fs::recursive_directory_iterator(scratch / "app"))
        EXPECT_NE(file.path().extension(), ".mo") << file.path();
}

TEST_F(catalog_file_command, NothingIsWrittenUnlessTheEditorSaves) {
    const fs::path bad = scratch / "bad.po";
    // \xe9 starts a multi-byte sequence in UTF-8, but a quote follows it, so the file is not valid
    // UTF-8.
    std::ofstream(bad, std::ios::binary) << "msgid \"Caf\xe9\"\nmsgstr \"\"\n";
    const fs::path po = scratch / "fr/messages.po";
    copy_fixture("de/LC_MESSAGES/messages.po", po);
    // The time stamp also reveals a rewrite with identical bytes, which comparing contents would
    // miss.
    const auto before = fs::last_write_time(po);

    struct Case {
        const char* what;
        std::vector<Modals::Driver> drivers;
        std::vector<std::string> captions;
    };
    const std::vector<Case> cases = {
        {"chooser cancelled", {escape()}, {}},
        {"not UTF-8", {choose(bad)}, {"Could not open catalog file"}},
        {"editor cancelled", {choose(po), escape()}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Modals modals;
        modals.drivers.assign(c.drivers.begin(), c.drivers.end());
        run_command();
        // A fixed wait, because two of the three cases show no box that could be waited for.
        settle(std::chrono::milliseconds(300));
        EXPECT_TRUE(modals.drivers.empty());
        std::vector<std::string> captions;
        for (const Box& box : modals.boxes) captions.push_back(box.caption);
        EXPECT_EQ(captions, c.captions);
        if (!modals.boxes.empty()) {
            EXPECT_NE(modals.boxes[0].message.find("bad.po"), std::string::npos);
        }
    }
    EXPECT_EQ(fs::last_write_time(po), before);
    EXPECT_FALSE(fs::exists(scratch / "fr/messages.mo"));
}

TEST_F(catalog_file_command, CompileFailureKeepsTheWrittenCatalog) {
    const fs::path po = scratch / "locale/de/LC_MESSAGES/messages.po";
    // Saved with a byte-order mark by some editor: the first comment line still counts.
    fs::create_directories(po.parent_path());
    std::ofstream(po, std::ios::binary) << "\xEF\xBB\xBF" << read_file(FIXTURES / "de/LC_MESSAGES/messages.po");
    // A directory with something in it stands where the MO file should go, so the compile step
    // fails after the PO has been written.
    fs::create_directories(scratch / "locale/de/LC_MESSAGES/messages.mo/in-the-way");
    Modals modals;
    modals.drivers.push_back(choose(po));
    modals.drivers.push_back([&](wxDialog& d) {
        auto& editor = dynamic_cast<POEditorDialog&>(d);
        edit_first_match(editor, modals, "New message 09", "Neun");
        click(button_labelled(editor, "Save and compile .mo"));
    });
    run_command();
    ASSERT_TRUE(wait_until([&] { return !modals.boxes.empty(); }, std::chrono::milliseconds(20000)));
    ASSERT_EQ(modals.boxes.size(), 1u);
    EXPECT_EQ(modals.boxes[0].caption, "Save or compile failed");
    const std::string written = read_file(po);
    EXPECT_NE(written.find("msgid \"New message 09\"\nmsgstr \"Neun\""), std::string::npos);
    // rfind from position 0 tests how the text begins. A byte-order mark still in front would move
    // the comment to offset 3 and give npos, so this also shows that the mark is gone.
    EXPECT_EQ(written.rfind("# German translations for demo package.\n", 0), 0u);
}

}  // namespace
}  // namespace lingwell::ui
