// The whole workflow through the real window, every part real but the AI provider (the local
// HTTPS test server): load a wxPython-style folder, review, preview, apply, add German, edit
// and AI-translate, save; then check the generated program with CPython and GNU gettext,
// reload the project from its review cache in a new window, apply again and restore the backup.
#include <cstdio>
#include <filesystem>
#include <map>

#include <wx/choice.h>
#include <wx/timer.h>

#include "../tools/ai_server/test_server.hpp"
#include "model/project_state.hpp"
#include "output/output.hpp"
#include "ui/dialogs/edit_finding_dialog.hpp"
#include "workflow_fixture.hpp"

namespace lingwell::ui {
namespace {

using namespace test;
using lingwell::test::AiTestServer;

// CPython 3.8 when it is there (the oldest the generated code must run on), else python3.
std::string python() {
    const char* pinned = "/root/.pyenv/versions/3.8.18/bin/python3.8";
    // The pinned path is tested by existence and the next choice by running an empty program,
    // since a bare command name has to be resolved by the shell.
    if (std::filesystem::exists(pinned)) return pinned;
    if (std::system("python3.8 -c pass >/dev/null 2>&1") == 0) return "python3.8";
    return "python3";
}

// Runs a shell command; its exit status and what it printed (both streams).
std::pair<int, std::string> run(const std::string& command) {
    std::string out;
    // The redirection binds to the last command of the line: in "cd dir && python app.py" it
    // merges Python's error output, which then shows up in the failure messages of the tests.
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) return {-1, out};
    char buffer[4096];
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
    // The pipe is closed only after the loop has read to its end; pclose then waits for the child
    // and returns its wait status.
    const int status = pclose(pipe);
    // The wait status is not the exit code itself: a program that exits with 1 has to go through
    // WEXITSTATUS to give 1. A child ended by a signal has no exit code and gives -1, the same as
    // a pipe that could not be opened.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

// Single quotes keep spaces and dollar signs in a path from being read by the shell. The path
// itself must not contain a single quote.
std::string quoted(const std::filesystem::path& path) { return "'" + path.string() + "'"; }

// Maps each regular file's path, relative to the folder, to its content. Comparing two snapshots
// therefore notices added, removed and changed files, but not empty folders or file times.
std::map<std::string, std::string> snapshot(const std::filesystem::path& dir) {
    std::map<std::string, std::string> out;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir))
        if (entry.is_regular_file()) out[std::filesystem::relative(entry.path(), dir).string()] = read_file(entry.path());
    return out;
}

// Counts whole lines only, so "Open file" is not found inside a longer line. The line passed in
// must not contain a newline.
std::size_t count_lines_equal(const std::string& text, std::string_view line) {
    std::size_t count = 0, start = 0;
    // The bound includes the end of the text, so a last line without a newline is still compared.
    // For "a\n" the starts are 0 and 2: the second gives an empty line, and the start then moves
    // to 3, which ends the loop.
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        if (std::string_view(text).substr(start, end - start) == line) ++count;
        start = end + 1;
    }
    return count;
}

// Adds the list lookups and menu handling that the workflow tests share. The dialogs are answered
// through the ModalAnswers object of the test, so its handler must be set before the button that
// opens the dialog is pressed.
class EndToEndTest : public WorkflowTest {
protected:
    // Looks the list up on every call instead of keeping a pointer, so it stays right after a
    // change of screen and after the test replaces the frame.
    VirtualList* findings() const { return shown<VirtualList>("Strings found"); }

    // Gives the first match among the rows now listed, so it depends on the current filter and
    // order. A missing text is reported and yields the row count, which is one past the last row;
    // look the row up again after anything that may move rows.
    std::size_t row_of(VirtualList* list, unsigned column_index, const std::string& text) {
        const std::vector<std::string> texts = column(list, column_index);
        const auto at = std::find(texts.begin(), texts.end(), text);
        EXPECT_NE(at, texts.end()) << text;
        return static_cast<std::size_t>(at - texts.begin());
    }

    // Opens the list's pop-up menu from the keyboard and picks its `item`-th entry (from 1).
    void pick_from_menu(VirtualList* list, int item) {
        list->SetFocus();
        ASSERT_TRUE(wait_for_focus(list));
        // An open pop-up menu runs its own event loop, so the keys for it are scheduled before the
        // menu is opened. The timer is a local object and stops when destroyed, so it must fire
        // before this method returns.
        wxTimer keys;
        keys.Bind(wxEVT_TIMER, [item](wxTimerEvent&) {
            wxUIActionSimulator sim;
            // The first Down highlights the first entry, so item 6 takes six presses to reach the
            // sixth.
            for (int i = 0; i < item; ++i) sim.Char(WXK_DOWN);
            sim.Char(WXK_RETURN);
        });
        keys.StartOnce(500);
        press_key(WXK_F10, wxMOD_SHIFT);
        settle(std::chrono::milliseconds(300));
    }

    void load_folder(const std::filesystem::path& project, ModalAnswers& answers) {
        // Only the folder chooser is answered with the project; another dialog is cancelled. The
        // path is captured by value, so the handler does not depend on the caller's argument.
        answers.on_dialog = [project](wxDialog* dialog) {
            return dynamic_cast<wxDirDialog*>(dialog) ? choose_in_chooser(dialog, project.string())
                                                      : static_cast<int>(wxID_CANCEL);
        };
        press("Load project folder");
        // A failed ASSERT here leaves only this helper, not the test that called it, so the test
        // carries on and reports its own failures too.
        ASSERT_TRUE(wait_for_screen("Review strings to translate")) << "on " << title();
        settle();
        answers.on_dialog = nullptr;
    }
};

using e2e_workflow = EndToEndTest;

TEST_F(e2e_workflow, FromSourcesToATranslatedProgramAndBack) {
    AiTestServer server;
    server.export_environment(5000);
    // This reply turns a text into itself with "de:" in front, so AI translations can be told from
    // those typed by hand: "Quit the program" comes back as "de:Quit the program".
    server.reply("*", json::parse(R"({"auto_translate": "de:"})"));
    // Works on a copy under the test's own root, so nothing the workflow writes reaches the
    // fixture in the source tree.
    std::filesystem::copy(std::filesystem::path(LINGWELL_SOURCE_DIR) / "tests/ui/fixtures/e2e_project", root / "demo",
                          std::filesystem::copy_options::recursive);
    const std::filesystem::path project = root / "demo";
    // Asks the model for the folder with the same root and mode as the load below; a different
    // root would give a different name and the disk checks would look in the wrong place.
    const std::filesystem::path out = [&] {
        ProjectState named;  // the output folder's name carries the root's hash
        named.root_path = project;
        named.single_file_mode = false;
        return named.output_dir();
    }();
    // The boxes pile up in one list until it is cleared: index 0 is the apply, 1 the AI run and 2
    // the save. An unexpected box shifts the later ones and fails the size checks.
    ModalAnswers answers;
    save_screenshot("e2e_1_load");

    // --- Load: the file with a syntax error is left out. ---
    load_folder(project, answers);
    // The streamed text is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(answers.boxes.empty()) << answers.boxes.front().caption;
    ASSERT_NE(findings(), nullptr);
    EXPECT_EQ(findings()->row_count(), 31u);
    for (const std::string& file : column(findings(), 2)) EXPECT_NE(file, "broken.py");
    save_screenshot("e2e_2_review");

    // --- Review: filter, sort, toggle one off, one to plural, one added by hand. ---
    type_filter(shown<wxTextCtrl>("Filter strings"), "dialogs");
    EXPECT_EQ(findings()->row_count(), 24u);
    // The filter has to be emptied before going on, because row_of searches only the rows that are
    // listed.
    type_filter(shown<wxTextCtrl>("Filter strings"), "");
    EXPECT_EQ(findings()->row_count(), 31u);

    answers.on_dialog = [](wxDialog* dialog) {
        if (utf8(dialog->GetTitle()) != "Sort/filter strings") return static_cast<int>(wxID_CANCEL);
        std::vector<wxChoice*> choices;
        // The choices sit inside panels, so the search goes two levels down. If there are not
        // exactly three, the dialog is cancelled instead of indexing past the end.
        for (wxWindow* panel : dialog->GetChildren())
            for (wxWindow* child : panel->GetChildren())
                if (auto* choice = dynamic_cast<wxChoice*>(child)) choices.push_back(choice);
        if (choices.size() != 3) return static_cast<int>(wxID_CANCEL);
        choices[2]->SetStringSelection(wx("Text A to Z"));
        return static_cast<int>(wxID_OK);
    };
    press("Sort/filter");
    std::vector<std::string> texts = column(findings(), 4);
    EXPECT_TRUE(std::is_sorted(texts.begin(), texts.end())) << texts.front();
    // The comparison is by bytes, and the percent sign comes before digits and letters, so the
    // plural text is first.
    EXPECT_EQ(texts.front(), "%d file");

    select_row(findings(), row_of(findings(), 4, "Files"));
    pick_from_menu(findings(), 6);  // Toggle use
    // The row is looked up afresh instead of reusing the earlier index, so the check holds even if
    // the toggle moved it.
    EXPECT_EQ(cells(findings())[row_of(findings(), 4, "Files")][0], "No");
    select_row(findings(), row_of(findings(), 4, "%d file"));
    pick_from_menu(findings(), 7);  // Toggle plural
    // The plural call is checked in the model. The iterator points into the findings vector, so it
    // must not be used after "Add string" below, which can reallocate it.
    const auto plural = std::find_if(frame->state->findings.begin(), frame->state->findings.end(),
                                     [](const StringFinding& f) { return f.text == "%d file"; });
    ASSERT_NE(plural, frame->state->findings.end());
    EXPECT_TRUE(plural->is_plural);
    EXPECT_EQ(plural->plural_replacement, "_n(\"%d file\", \"%d files\", count)");

    answers.on_dialog = [](wxDialog* dialog) {
        auto* edit = dynamic_cast<EditFindingDialog*>(dialog);
        if (edit == nullptr) return static_cast<int>(wxID_CANCEL);
        edit->file_path->SetValue(wx("app.py"));
        edit->line->SetValue(wx("29"));  // its span stays empty: it serves the catalogs, not the source
        edit->text->SetValue(wx("Made by hand"));
        edit->replacement->SetValue(wx("print(_(\"Made by hand\"))\n"));
        return static_cast<int>(wxID_OK);
    };
    press("Add string");
    EXPECT_EQ(findings()->row_count(), 32u);
    answers.on_dialog = nullptr;
    save_screenshot("e2e_3_review_edited");

    // --- Preview, then apply. ---
    press("Preview diff");
    // The preview is recorded among the diffs and not the boxes, which is why the apply below
    // still finds exactly one box.
    ASSERT_EQ(answers.diffs.size(), 1u);
    EXPECT_NE(answers.diffs[0].find("+++ generated/app.py"), std::string::npos);
    EXPECT_NE(answers.diffs[0].find("+++ generated/ui/dialogs.py"), std::string::npos);
    EXPECT_EQ(answers.diffs[0].find("broken.py"), std::string::npos);
    press("Apply generated output");
    ASSERT_TRUE(wait_for_screen("Languages"));
    ASSERT_EQ(answers.boxes.size(), 1u);
    EXPECT_EQ(answers.boxes[0].caption, "Done");
    EXPECT_EQ(answers.boxes[0].message, "Generated project written to:\n" + out.string());
    save_screenshot("e2e_4_languages");

    // --- German, one translation by hand, the rest by AI in two batches. ---
    answers.on_dialog = [](wxDialog* dialog) {
        auto* add = dynamic_cast<AddLanguageDialog*>(dialog);
        if (add == nullptr) return static_cast<int>(wxID_CANCEL);
        add->code->SetValue(wx("de"));
        add->name->SetValue(wx("German"));
        return static_cast<int>(wxID_OK);
    };
    press("Add language");
    ASSERT_EQ(column(shown<VirtualList>("Languages"), 0), std::vector<std::string>{"de"});
    select_row(shown<VirtualList>("Languages"), 0);
    press("Open language");
    ASSERT_TRUE(wait_for_screen("Translations for German"));
    VirtualList* translations = shown<VirtualList>("Translations");
    // 31 found, plus 1 added by hand, minus "Files" switched off, gives 31 again; the two tests of
    // the review meet in this number.
    EXPECT_EQ(translations->row_count(), 31u) << "the disabled text is not listed, the added one is";

    // Filtering down to a single row makes row 0 the wanted one; the assertion proves it before
    // the row is edited.
    type_filter(shown<wxTextCtrl>("Filter translations"), "Open file");
    ASSERT_EQ(column(translations, 0), std::vector<std::string>{"Open file"});
    answers.on_dialog = [](wxDialog* dialog) {
        auto* edit = dynamic_cast<EditTranslationDialog*>(dialog);
        if (edit == nullptr) return static_cast<int>(wxID_CANCEL);
        // The literal is split after the two UTF-8 bytes of the umlaut, because a hex escape takes
        // in all hex digits that follow and would swallow the "ff" of the next word part.
        edit->translation_box->SetValue(wx("Datei \xc3\xb6" "ffnen"));
        return static_cast<int>(wxID_OK);
    };
    select_row(translations, 0);
    press("Edit translation");

    // The plural text: one box per form of German, filled by hand.
    type_filter(shown<wxTextCtrl>("Filter translations"), "%d file");
    ASSERT_EQ(column(translations, 0), std::vector<std::string>{"%d file"});
    EXPECT_EQ(column(translations, 3)[0], "missing placeholders: %d; empty translation; plural forms missing");
    // Counted outside the handler so that it can be checked after the dialog has closed; 0 would
    // mean that the edit dialog did not open. The handler holds a reference to it and is replaced
    // before this variable goes out of scope.
    std::size_t form_boxes = 0;
    answers.on_dialog = [&](wxDialog* dialog) {
        auto* edit = dynamic_cast<EditTranslationDialog*>(dialog);
        if (edit == nullptr) return static_cast<int>(wxID_CANCEL);
        form_boxes = edit->form_boxes.size();
        if (form_boxes != 2) return static_cast<int>(wxID_CANCEL);
        edit->form_boxes[0]->SetValue(wx("%d Datei"));
        edit->form_boxes[1]->SetValue(wx("%d Dateien"));
        return static_cast<int>(wxID_OK);
    };
    select_row(translations, 0);
    press("Edit translation");
    EXPECT_EQ(form_boxes, 2u);
    // The list shows the forms joined by a bar, singular first; with both filled, all three
    // problems reported above are gone.
    EXPECT_EQ(column(translations, 1)[0], "%d Datei | %d Dateien");
    EXPECT_EQ(column(translations, 3)[0], "");
    type_filter(shown<wxTextCtrl>("Filter translations"), "");

    answers.on_dialog = [](wxDialog* dialog) {
        auto* settings = dynamic_cast<AISettingsDialog*>(dialog);
        if (settings == nullptr) return static_cast<int>(wxID_CANCEL);
        settings->provider->SetStringSelection(wx("OpenAI"));
        settings->api_key->SetValue(wx("sk-e2e-openai"));
        return static_cast<int>(wxID_OK);
    };
    press("AI settings");
    answers.on_dialog = nullptr;
    save_screenshot("e2e_5_translations");
    // Slow replies keep the progress screen up long enough to be seen.
    server.reply("*", json::parse(R"({"auto_translate": "de:", "delay": 0.6})"));
    press("Translate using AI");
    ASSERT_TRUE(wait_for_screen("Translating using AI"));
    save_screenshot("e2e_6_progress");
    // Waits for both the box and the end of the operation, since the box alone does not show that
    // the frame has finished its work. The second box is counted on top of the one from the apply.
    ASSERT_TRUE(wait_until([&] { return answers.boxes.size() == 2 && !frame->operation_running(); },
                           std::chrono::milliseconds(20000)));
    EXPECT_EQ(answers.boxes[1].caption, "AI translation complete");
    // 31 listed texts minus the two translated by hand, "Open file" and "%d file", leave 29, so
    // hand-made translations are not sent. The token counts add up as 24 + 16 = 40.
    EXPECT_EQ(answers.boxes[1].message, "Translated 29 string(s).\nAI usage: 40 total tokens (24 input, 16 output)");
    EXPECT_EQ(server.requests().size(), 2u);
    ASSERT_TRUE(wait_for_screen("Translations for German"));
    // The AI run went through the progress screen, so the list is looked up again; the pointer
    // from before may belong to a screen that no longer exists.
    translations = shown<VirtualList>("Translations");
    save_screenshot("e2e_7_translated");
    type_filter(shown<wxTextCtrl>("Filter translations"), "untranslated");
    EXPECT_EQ(translations->row_count(), 0u);
    type_filter(shown<wxTextCtrl>("Filter translations"), "");

    press("Save");
    ASSERT_EQ(answers.boxes.size(), 3u);
    EXPECT_EQ(answers.boxes[2].message, "Project saved and compiled 1 language catalog(s).");

    // --- On disk: the generated program and its catalogs. ---
    const std::string py = python();
    // A module that does not parse is no source to rewrite, but it is part of the copied project.
    EXPECT_EQ(read_file(out / "broken.py"), read_file(project / "broken.py"));
    for (const char* module : {"app.py", "ui/dialogs.py", "ui/__init__.py", "wx.py"}) {
        SCOPED_TRACE(module);
        ASSERT_TRUE(std::filesystem::exists(out / module));
        const auto [status, text] = run(py + " -m py_compile " + quoted(out / module));
        EXPECT_EQ(status, 0) << text;
        const std::string source = read_file(out / module);
        // Only the two modules with translated strings get the start-up block, and exactly once;
        // the other two must have neither marker. The string views compare the text, where plain
        // pointers would compare addresses.
        const bool translated = std::string_view(module) == "app.py" || std::string_view(module) == "ui/dialogs.py";
        EXPECT_EQ(count_lines_equal(source, output::BOOTSTRAP_BEGIN_MARKER), translated ? 1u : 0u);
        EXPECT_EQ(count_lines_equal(source, output::BOOTSTRAP_END_MARKER), translated ? 1u : 0u);
    }
    // The formatting stays outside the call, so gettext looks up the raw "%d file" and the number
    // is filled in afterwards.
    EXPECT_NE(read_file(out / "app.py").find("_n(\"%d file\", \"%d files\", count) % count"), std::string::npos);
    EXPECT_NE(read_file(out / "app.py").find("caption=\"Files\""), std::string::npos) << "the disabled one stays";

    const auto [status, printed] = run("cd " + quoted(out) + " && " + py + " app.py --lang de");
    EXPECT_EQ(status, 0) << printed;
    // The entry added by hand has a line but no span, so it appears in the catalogs, as the
    // gettext check below shows, and not in the source.
    EXPECT_EQ(read_file(out / "app.py").find("Made by hand"), std::string::npos) << "a string added by hand is not spliced";
    for (const char* line : {"de:Demo main window", "Datei \xc3\xb6" "ffnen", "de:Quit the program",
                             "de:Show hidden files", "de:Close this page"})
        EXPECT_EQ(count_lines_equal(printed, line), 1u) << line << " in\n" << printed;
    EXPECT_EQ(count_lines_equal(printed, "Open file"), 0u) << printed;
    // The rule n != 1 gives 0 for one file and 1 for five, so the first form and then the second
    // must be printed.
    EXPECT_EQ(count_lines_equal(printed, "1 Datei"), 1u) << printed;
    EXPECT_EQ(count_lines_equal(printed, "5 Dateien"), 1u) << printed;
    const auto [english_status, english] = run("cd " + quoted(out) + " && " + py + " app.py --lang en");
    EXPECT_EQ(english_status, 0) << english;
    EXPECT_EQ(count_lines_equal(english, "Open file"), 1u) << english;
    EXPECT_EQ(count_lines_equal(english, "1 file"), 1u) << english;
    EXPECT_EQ(count_lines_equal(english, "5 files"), 1u) << english;

    const auto po = out / "locale" / "de" / "LC_MESSAGES" / "messages.po";
    const auto mo = out / "locale" / "de" / "LC_MESSAGES" / "messages.mo";
    // Every language catalog passes GNU msgfmt's checks, the plural entry included.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(out / "locale")) {
        // The template ends in ".pot", which is a different extension, so only the language
        // catalogs are checked.
        if (entry.path().extension() != ".po") continue;
        SCOPED_TRACE(entry.path().string());
        const std::string text = read_file(entry.path());
        // The doubled backslash searches for a backslash and an n as written in the catalog's
        // text, not for a line break.
        EXPECT_NE(text.find("Plural-Forms: nplurals=2; plural=(n != 1);\\n"), std::string::npos) << text;
        // The compiled result goes to /dev/null, so the check leaves the catalog written by the
        // save as it is.
        const auto [msgfmt_status, msgfmt_text] = run("msgfmt --check -o /dev/null " + quoted(entry.path()));
        EXPECT_EQ(msgfmt_status, 0) << msgfmt_text;
    }
    EXPECT_NE(read_file(po).find("msgstr[1] \"%d Dateien\""), std::string::npos);
    // The script is in double quotes for the shell and uses single quotes inside; the catalog is
    // passed as an argument. It writes without a final newline, so the output can be compared
    // exactly, and the plural comes back with its "%d" unfilled.
    const auto [gettext_status, loaded] =
        run(py + " -c \"import gettext, sys; t = gettext.GNUTranslations(open(sys.argv[1], 'rb')); "
                 "sys.stdout.write(t.gettext('Open file') + '|' + t.gettext('Close this page') + '|' + "
                 "t.gettext('Made by hand') + '|' + t.ngettext('%d file', '%d files', 5))\" " +
            quoted(mo));
    EXPECT_EQ(gettext_status, 0) << loaded;
    EXPECT_EQ(loaded, "Datei \xc3\xb6" "ffnen|de:Close this page|de:Made by hand|%d Dateien");
    EXPECT_TRUE(std::filesystem::exists(out / "locale" / "messages.pot"));

    // --- A new window loads the project from its review cache. ---
    const std::vector<StringFinding> kept_findings = frame->state->findings;
    const OrderedMap<Language> kept_languages = frame->state->languages;
    frame->Destroy();
    // Destroying a top-level window is deferred by wxWidgets, so the test waits until the weak
    // reference is empty before it opens the next one.
    ASSERT_TRUE(wait_until([this] { return !ref; }));
    frame = new LingwellFrame();
    frame->Show();
    frame->Raise();
    // The reference has to follow the new frame, or it would stay empty while a window is open.
    ref = frame;
    settle();
    answers.boxes.clear();
    // The answer is queued before the load, because the question appears while the load is under
    // way. The boxes were cleared just before, so this question is index 0.
    answers.box_answers.push_back(wxID_NO);  // use the saved review cache
    load_folder(project, answers);
    ASSERT_EQ(answers.boxes.size(), 1u);
    EXPECT_EQ(answers.boxes[0].caption, "Saved review cache found");
    EXPECT_EQ(frame->state->findings, kept_findings);
    EXPECT_EQ(frame->state->languages, kept_languages);
    EXPECT_EQ(frame->state->current_language_code, "de");
    // All 32 rows are back: the cache keeps the switched-off finding and the one added by hand,
    // not just those found by a scan.
    EXPECT_EQ(findings()->row_count(), 32u);
    save_screenshot("e2e_8_reloaded");

    // --- Apply a changed review again, then restore the first output from its backup. ---
    const auto first_output = snapshot(out);
    select_row(findings(), row_of(findings(), 4, "Ready for work"));
    pick_from_menu(findings(), 6);  // Toggle use
    press("Apply generated output");
    ASSERT_TRUE(wait_for_screen("Languages"));
    // Proves that the second apply changed the folder; without this, the comparison after the
    // restore could pass with nothing restored.
    EXPECT_NE(snapshot(out), first_output);
    EXPECT_NE(read_file(out / "app.py").find("label=\"Ready for work\""), std::string::npos);
    press("Back");
    ASSERT_TRUE(wait_for_screen("Review strings to translate"));
    // The restore button is on the screen reached by leaving the review, so the test has to go
    // back twice: from the languages to the review, and from there out of it.
    press("Cancel");
    ASSERT_NE(button("Restore latest generated backup"), nullptr);
    answers.boxes.clear();
    press("Restore latest generated backup");
    ASSERT_TRUE(wait_until([&] { return !answers.boxes.empty(); }));
    EXPECT_EQ(answers.boxes[0].caption, "Restored");
    // Compares every regular file in the folder, so a file that only the second apply had written
    // would also fail the test.
    EXPECT_EQ(snapshot(out), first_output);
    save_screenshot("e2e_9_restored");
}

// The generated copy of a project with data files, an icon and a package that reads a resource
// file beside its module runs as the original does: everything the program reads is there.
TEST_F(e2e_workflow, GeneratedCopyRunsAsTheOriginal) {
    const std::filesystem::path fixture = std::filesystem::path(LINGWELL_SOURCE_DIR) / "tests/ui/fixtures/e2e_project";
    // Only wx.py is taken from the fixture; Python searches the script's own folder first, so
    // "import wx" finds it there. The icon's first bytes are given with their length, 8, because
    // the text would otherwise end at the first zero byte; with 60 more it is 68 bytes, the number
    // the program prints.
    const std::filesystem::path project = make_project(root, {
        {"app.py",
         "import os\n"
         "import sys\n"
         "\n"
         "import wx\n"
         "from tools import banner\n"
         "\n"
         "HERE = os.path.dirname(os.path.abspath(__file__))\n"
         "\n"
         "\n"
         "def main():\n"
         "    frame = wx.Frame(None, title=\"Copy check window\")\n"
         "    with open(os.path.join(HERE, \"data\", \"motd.txt\"), encoding=\"utf-8\") as f:\n"
         "        frame.shown.append(f.read().strip())\n"
         "    with open(os.path.join(HERE, \"icons\", \"app.ico\"), \"rb\") as f:\n"
         "        frame.shown.append(str(len(f.read())))\n"
         "    frame.shown.append(banner())\n"
         "    for text in frame.shown:\n"
         "        sys.stdout.write(text + \"\\n\")\n"
         "\n"
         "\n"
         "if __name__ == \"__main__\":\n"
         "    main()\n"},
        {"wx.py", read_file(fixture / "wx.py")},
        {"tools/__init__.py",
         "import os\n"
         "\n"
         "\n"
         "def banner():\n"
         "    path = os.path.join(os.path.dirname(__file__), \"resources\", \"banner.txt\")\n"
         "    with open(path, encoding=\"utf-8\") as f:\n"
         "        return f.read().strip()\n"},
        {"tools/resources/banner.txt", "Banner from the package resource\n"},
        {"data/motd.txt", "Message of the day from the data folder\n"},
        {"icons/app.ico", std::string("\0\0\1\0\x01\x00\x10\x10", 8) + std::string(60, '\x7f')},
        {"LICENSE", "Free to use.\n"},
    });
    ModalAnswers answers;
    load_folder(project, answers);
    press("Apply generated output");
    ASSERT_TRUE(wait_for_screen("Languages"));
    ASSERT_EQ(answers.captions(), std::vector<std::string>{"Done"});
    const std::string done = answers.boxes[0].message;
    const std::string lead = "Generated project written to:\n";
    // Searching backwards from position 0 can match only at the start, so this checks the prefix
    // before the rest of the message is taken as the output path.
    ASSERT_EQ(done.rfind(lead, 0), 0u) << done;
    const std::filesystem::path out = done.substr(lead.size());
    ASSERT_TRUE(std::filesystem::exists(out / "app.py")) << done;
    for (const char* file : {"data/motd.txt", "icons/app.ico", "tools/resources/banner.txt", "LICENSE"})
        EXPECT_EQ(read_file(out / file), read_file(project / file)) << file;

    const std::string py = python();
    const auto [original_status, original] = run("cd " + quoted(project) + " && " + py + " app.py");
    // The original must run first; if it failed, there would be no valid output to compare the
    // copy with.
    ASSERT_EQ(original_status, 0) << original;
    EXPECT_NE(original.find("Banner from the package resource"), std::string::npos) << original;
    // English is asked for explicitly, so the texts do not depend on the language settings of the
    // machine running the test.
    const auto [copy_status, copy] = run("cd " + quoted(out) + " && " + py + " app.py --lang en");
    EXPECT_EQ(copy_status, 0) << copy;
    EXPECT_EQ(copy, original);
    // An untouched copy would also print the same text, so this shows that the title really goes
    // through the translation call.
    EXPECT_NE(read_file(out / "app.py").find("_(\"Copy check window\")"), std::string::npos) << "the copy is translated";
}

}  // namespace
}  // namespace lingwell::ui
