// The review screen's rescan, diff preview and apply commands in the real window: their
// questions, progress screens, messages and next screens, and what they keep and write.
#include <filesystem>

#include "model/project_state.hpp"
#include "support/platform_text.hpp"
#include "workflow_fixture.hpp"

namespace lingwell::ui {
namespace {

using namespace test;

// Two literals a scan picks up and no _() call, so loading this source raises no question, and the
// findings come back in source order: "Hello window", then "Open file". The text ends with a line
// feed inside the constructor body, so a test can append a statement indented by eight spaces and
// still have valid Python.
const char* const APP_V1 =
    "import wx\n"
    "\n"
    "class Main(wx.Frame):\n"
    "    def __init__(self):\n"
    "        super().__init__(None, title=\"Hello window\")\n"
    "        wx.Button(self, label=\"Open file\")\n";

// The tests press the real buttons, then read the outcome from frame->state, the recorded dialogs
// and the disk. A successful rescan puts another object behind frame->state, so go through that
// pointer again after a command instead of holding references to findings or languages.
class RescanApplyTest : public WorkflowTest {
protected:
    // Loads the project folder through the load road, answering its questions.
    void load(const std::filesystem::path& project, ModalAnswers& answers) {
        // Loading ends through the event loop, so the review screen's heading marks its
        // completion. A question raised on the way is answered by the caller's ModalAnswers, which
        // registers itself when constructed; it must therefore exist, with any special answer
        // queued, before this call.
        frame->load_root(project, false);
        ASSERT_TRUE(wait_for_screen("Review strings to translate")) << "on " << title();
        settle();
        (void)answers;
    }
    // Keeps the stored order and includes disabled findings, so a comparison checks order and
    // count as well as wording.
    std::vector<std::string> texts() const {
        std::vector<std::string> out;
        for (const StringFinding& f : frame->state->findings) out.push_back(f.text);
        return out;
    }
};

// Suites are named so that the workflow's tests can be picked out by name.
using workflow_rescan_apply = RescanApplyTest;

TEST_F(workflow_rescan_apply, RescanWithoutProjectSaysSo) {
    // The hook lives as long as this local: it is registered after SetUp has shown the window and
    // removed before TearDown closes it.
    ModalAnswers answers;
    frame->show_review_screen();
    settle();
    press("Rescan source");
    // ASSERT rather than EXPECT, since boxes[0] below would be out of range if no box had come.
    ASSERT_EQ(answers.boxes.size(), 1u);
    EXPECT_EQ(answers.boxes[0].message, "Load a file or folder first.");
    EXPECT_EQ(answers.boxes[0].caption, "No project");
    EXPECT_TRUE(answers.boxes[0].style & wxICON_INFORMATION);
    EXPECT_EQ(title(), "Review strings to translate");
    // Moving on to another screen shows that the window still works after the refused command.
    press("Languages");
    EXPECT_TRUE(wait_for_screen("Languages"));
}

// Project-wide data (languages, current language, last output folder) must survive a rescan, while
// edits to single findings must not. The test marks both kinds, declines the rescan once, then
// accepts it.
TEST_F(workflow_rescan_apply, RescanReplacesFindingsAndKeepsLanguages) {
    ModalAnswers answers;
    const auto project = make_project(root, {{"app.py", APP_V1}});
    load(project, answers);
    ASSERT_EQ(texts(), (std::vector<std::string>{"Hello window", "Open file"}));

    frame->state->findings[0].enabled = false;
    frame->state->findings[1].context = "edited by hand";
    Language german{"de", "German", {}};
    german.translations["Hello window"] = "Hallo Fenster";
    frame->state->languages.insert_or_assign("de", german);
    frame->state->current_language_code = "de";
    // Just a value to compare later; the folder is never created.
    frame->state->last_output_dir = root / "somewhere";
    // Copied now, so the same path can be checked before and after the state is replaced.
    const auto cache = *frame->state->project_path();

    // Answered No: nothing changes.
    answers.box_answers.push_back(wxID_NO);
    // Without the queued No the hook would answer Yes. The entry is used up by this press, so the
    // second rescan below gets that default Yes.
    press("Rescan source");
    ASSERT_EQ(answers.boxes.size(), 1u);
    EXPECT_EQ(answers.boxes[0].caption, "Rescan source");
    EXPECT_EQ(answers.boxes[0].message,
              "Rescan source files now? This replaces the current string findings, but keeps your languages and "
              "translations.");
    EXPECT_TRUE(answers.boxes[0].style & wxYES_NO);
    EXPECT_FALSE(frame->state->findings[0].enabled);
    // Neither the load nor the declined rescan writes the cache, so finding it further down proves
    // that the accepted rescan did.
    EXPECT_FALSE(std::filesystem::exists(cache)) << "the first scan is not saved";

    // The source changed on disk; Yes rescans it.
    write_file(project / "app.py", std::string(APP_V1) + "        wx.StaticText(self, label=\"Ready now\")\n");
    // Copies the pointer, not the project: the later comparison tells whether another object was
    // put in place, whatever it contains.
    const auto before = frame->state;
    std::string progress_title, gauge_name;
    // The hook runs while the command's handler still waits for its answer. A note posted from
    // there runs once the handler has returned and ahead of anything its worker posts, so even a
    // very quick scan cannot replace the progress screen before it is read.
    answers.on_box = [&](const ShownBox&) { note_screen_after_handler(progress_title, gauge_name); };
    press("Rescan source");
    answers.on_box = nullptr;
    // The posted note writes to the two locals by reference, so it must have run before the test
    // goes on.
    ASSERT_TRUE(wait_until([&] { return !progress_title.empty(); }));
    EXPECT_EQ(progress_title, "Rescanning source files");
    EXPECT_EQ(gauge_name, "Rescanning source files progress");
    // This heading is the same as before the press. Because the progress heading was seen in
    // between, meeting it again means the rescan has ended.
    ASSERT_TRUE(wait_for_screen("Review strings to translate"));

    EXPECT_NE(frame->state, before) << "a new project state";
    EXPECT_EQ(texts(), (std::vector<std::string>{"Hello window", "Open file", "Ready now"}));
    // Index 0 is again "Hello window", the finding that was disabled above.
    EXPECT_TRUE(frame->state->findings[0].enabled) << "hand edits are gone";
    EXPECT_NE(frame->state->findings[1].context, "edited by hand");
    EXPECT_NE(frame->state->files.at("app.py").find("Ready now"), std::string::npos);
    ASSERT_TRUE(frame->state->languages.contains("de"));
    EXPECT_EQ(frame->state->languages.at("de").translations.at("Hello window"), "Hallo Fenster");
    EXPECT_EQ(frame->state->current_language_code, "de");
    EXPECT_EQ(frame->state->last_output_dir, root / "somewhere");
    ASSERT_TRUE(std::filesystem::exists(cache)) << "the rescan saves the review cache";
    // A second ProjectState filled from disk shows what the cache holds, independently of what the
    // window has in memory.
    ProjectState reread;
    ASSERT_TRUE(reread.load_for_root(project, false));
    EXPECT_EQ(reread.findings.size(), 3u);
    EXPECT_EQ(reread.languages.at("de").translations.at("Hello window"), "Hallo Fenster");
    // The question answered No and the one answered Yes make two.
    EXPECT_EQ(answers.boxes.size(), 2u) << "no message after a successful rescan";
}

TEST_F(workflow_rescan_apply, RescanOfAWrappedOnlyLoadFindsEveryString) {
    ModalAnswers answers;
    const auto project = make_project(
        root, {{"app.py", "import wx\n_ = lambda s: s\nwx.Button(None, label=_(\"Wrapped\"))\nwx.Button(None, "
                          "label=\"Plain text\")\n"}});
    // Queued before load(), because the question comes up during loading.
    answers.box_answers.push_back(wxID_YES);  // wrapped strings only
    load(project, answers);
    ASSERT_EQ(answers.boxes.size(), 1u);
    EXPECT_EQ(answers.boxes[0].caption, "Wrapped strings detected");
    EXPECT_EQ(texts(), (std::vector<std::string>{"Wrapped"}));
    // Nothing is queued, so the rescan's question gets Yes. Both strings are found afterwards: the
    // wrapped-only choice made at load does not carry over.
    press("Rescan source");
    ASSERT_TRUE(wait_for_screen("Review strings to translate"));
    settle();
    EXPECT_EQ(texts(), (std::vector<std::string>{"Wrapped", "Plain text"}));
}

TEST_F(workflow_rescan_apply, FailedRescanKeepsTheOldFindingsAndCache) {
    ModalAnswers answers;
    const auto project = make_project(root, {{"app.py", APP_V1}});
    load(project, answers);
    // Loading writes no cache, so one is saved here to have contents that the failed rescan must
    // leave alone.
    frame->state->save();
    const auto cache = *frame->state->project_path();
    const std::string cached = read_file(cache);
    // A source that cannot be read at all (the kernel refuses to read this file, even to root).
    std::filesystem::remove(project / "app.py");
    // create_symlink fails when the name is taken, hence the removal first. The link keeps the
    // name app.py, so the project still has that source and the scan fails on reading it.
    std::filesystem::create_symlink("/proc/self/mem", project / "app.py");
    press("Rescan source");
    // Box 0 is the question, answered Yes by default; box 1 arrives once the scan has failed.
    ASSERT_TRUE(wait_until([&] { return answers.boxes.size() == 2; }, std::chrono::milliseconds(10000)));
    EXPECT_EQ(answers.boxes[1].caption, "Rescan failed");
    EXPECT_TRUE(answers.boxes[1].style & wxICON_ERROR);
    EXPECT_FALSE(answers.boxes[1].message.empty());
    ASSERT_TRUE(wait_for_screen("Review strings to translate"));
    EXPECT_EQ(texts(), (std::vector<std::string>{"Hello window", "Open file"}));
    EXPECT_EQ(read_file(cache), cached);
}

// Sources that cannot be read as Python text (a legacy encoding, a name that is not UTF-8) are
// left out and named after a rescan as after a load; Apply copies them unchanged, and the
// review cache of the project saves.
TEST_F(workflow_rescan_apply, FilesLeftOutAreNamedAndCopiedUnchanged) {
    ModalAnswers answers;
    const auto project = make_project(root, {{"app.py", APP_V1}});
    load(project, answers);
    // Readable sources bring no message, so the boxes counted below all come from the rescan.
    EXPECT_TRUE(answers.boxes.empty());
    // In UTF-8 a byte f0 must be followed by one from 90 to bf. Here d2 follows, so the file is
    // not valid UTF-8, whatever its coding line says.
    const std::string legacy = "# coding: koi8-r\nprint('\xf0\xd2\xc9\xd7\xc5\xd4')\n";
    write_file(project / "legacy.py", legacy);
    // Here the contents are plain ASCII and the name is the obstacle: e9 needs continuation bytes,
    // but a full stop follows. The message spells that byte as the four characters \xe9, hence the
    // doubled backslash in the check below.
    write_file(project / "caf\xe9.py", "print('Latin-1 name')\n");
    answers.box_answers = {wxID_YES};
    press("Rescan source");
    ASSERT_TRUE(wait_until([&] { return answers.boxes.size() == 2; }, std::chrono::milliseconds(10000)));
    ASSERT_TRUE(wait_for_screen("Review strings to translate"));
    EXPECT_EQ(answers.boxes[1].caption, "Files left out");
    EXPECT_NE(answers.boxes[1].message.find("legacy.py: not valid UTF-8"), std::string::npos) << answers.boxes[1].message;
    EXPECT_NE(answers.boxes[1].message.find("caf\\xe9.py: its name is not valid UTF-8"), std::string::npos);
    EXPECT_EQ(texts(), (std::vector<std::string>{"Hello window", "Open file"}));
    EXPECT_TRUE(std::filesystem::exists(*frame->state->project_path())) << "the rescan saved the cache";

    // Empties the record, so captions() below lists what Apply showed and nothing else.
    answers.boxes.clear();
    press("Apply generated output");
    // Waits for the end of the operation as well as the box, since the output files are read next.
    ASSERT_TRUE(wait_until([&] { return !answers.boxes.empty() && !frame->operation_running(); },
                           std::chrono::milliseconds(10000)));
    ASSERT_EQ(answers.captions(), std::vector<std::string>{"Done"}) << answers.boxes[0].message;
    const auto out = frame->state->output_dir();
    // Compared without line_ends(), unlike generated sources: a file that was left out keeps its
    // own bytes.
    EXPECT_EQ(read_file(out / "legacy.py"), legacy);
    EXPECT_EQ(read_file(out / "caf\xe9.py"), "print('Latin-1 name')\n");
    EXPECT_NE(read_file(out / "app.py").find("_(\"Open file\")"), std::string::npos);
}

TEST_F(workflow_rescan_apply, PreviewShowsTheDiffOrNoChangesWithOkOnly) {
    ModalAnswers answers;
    const auto project = make_project(root, {{"app.py", APP_V1}});
    load(project, answers);
    press("Preview diff");
    ASSERT_EQ(answers.diffs.size(), 1u);
    // False means that the dialog has no Cancel button, as a preview has nothing to confirm.
    EXPECT_FALSE(answers.diff_confirms[0]);
    EXPECT_NE(answers.diffs[0].find("+++ generated/app.py"), std::string::npos);
    EXPECT_NE(answers.diffs[0].find("_(\"Open file\")"), std::string::npos);
    EXPECT_EQ(title(), "Review strings to translate");

    // With no finding enabled nothing is wrapped, so the generated text equals the source. The
    // loop takes references, as copies would leave the state unchanged.
    for (StringFinding& f : frame->state->findings) f.enabled = false;
    press("Preview diff");
    ASSERT_EQ(answers.diffs.size(), 2u);
    EXPECT_EQ(answers.diffs[1], "No changes.");
    EXPECT_FALSE(answers.diff_confirms[1]);
    EXPECT_TRUE(answers.boxes.empty());
}

TEST_F(workflow_rescan_apply, ApplyCancelledWritesNothing) {
    ModalAnswers answers;
    const auto project = make_project(root, {{"app.py", APP_V1}});
    load(project, answers);
    // The hook's default for the diff dialog is OK, which would go on to write the output.
    answers.diff_answers.push_back(wxID_CANCEL);
    press("Apply generated output");
    ASSERT_EQ(answers.diffs.size(), 1u);
    EXPECT_TRUE(answers.diff_confirms[0]);
    // Lets pending events run before the checks that nothing happened.
    settle();
    EXPECT_EQ(title(), "Review strings to translate");
    EXPECT_FALSE(std::filesystem::exists(documents() / "lingwell"));
    EXPECT_FALSE(frame->state->last_output_dir);
}

TEST_F(workflow_rescan_apply, ApplyWritesTheProjectReportsItAndOpensLanguages) {
    ModalAnswers answers;
    const auto project = make_project(root, {{"app.py", APP_V1}, {"pkg/util.py", "x = 1\n"}});
    load(project, answers);
    // No translations at all, yet the language must still get its compiled catalog.
    frame->state->languages.insert_or_assign("de", Language{"de", "German", {}});
    std::string progress_title, gauge_name;
    // Apply asks through the diff dialog, not a message box, so the note is posted from on_diff.
    // It runs ahead of the worker's events and so needs no wait beyond the one for the Done box.
    answers.on_diff = [&] { note_screen_after_handler(progress_title, gauge_name); };
    press("Apply generated output");
    ASSERT_TRUE(wait_until([&] { return !answers.boxes.empty(); }, std::chrono::milliseconds(15000)));
    answers.on_diff = nullptr;
    EXPECT_EQ(progress_title, "Writing generated output");
    EXPECT_EQ(gauge_name, "Writing generated output progress");
    const std::filesystem::path out = frame->state->output_dir();
    ASSERT_EQ(answers.boxes.size(), 1u);
    EXPECT_EQ(answers.boxes[0].caption, "Done");
    EXPECT_EQ(answers.boxes[0].message, "Generated project written to:\n" + out.string());
    EXPECT_TRUE(answers.boxes[0].style & wxICON_INFORMATION);
    ASSERT_TRUE(wait_for_screen("Languages"));
    EXPECT_EQ(frame->state->last_output_dir, out);
    EXPECT_NE(read_file(out / "app.py").find("_(\"Open file\")"), std::string::npos);
    EXPECT_EQ(read_file(out / "pkg" / "util.py"), platform_text::line_ends("x = 1\n")) << "unchanged sources are written too";
    EXPECT_TRUE(std::filesystem::exists(out / "locale" / "messages.pot"));
    EXPECT_TRUE(std::filesystem::exists(out / "locale" / "de" / "LC_MESSAGES" / "messages.mo"));
    EXPECT_TRUE(std::filesystem::exists(*frame->state->project_path()));

    // "No changes." can still be applied; the previous output is backed up first.
    frame->show_review_screen();
    settle();
    for (StringFinding& f : frame->state->findings) f.enabled = false;
    press("Apply generated output");
    ASSERT_TRUE(wait_until([&] { return answers.boxes.size() == 2; }, std::chrono::milliseconds(15000)));
    EXPECT_EQ(answers.diffs.back(), "No changes.");
    EXPECT_EQ(answers.boxes[1].caption, "Done");
    // The first Apply left _("Open file") in this file, so finding the plain source proves that it
    // was written again.
    EXPECT_EQ(read_file(out / "app.py"), platform_text::line_ends(APP_V1));
    const auto backups = frame->state->backup_dir();
    // Asserted first, because is_empty() throws for a path that does not exist.
    ASSERT_TRUE(std::filesystem::exists(backups));
    EXPECT_FALSE(std::filesystem::is_empty(backups));
}

// Apply writes a catalog msgfmt accepts, and its message says which typed translations it had
// to leave out for that, as Save's does; the project keeps them.
TEST_F(workflow_rescan_apply, ApplyNamesWhatItLeavesOutOfTheCatalogs) {
    ModalAnswers answers;
    const auto project = make_project(root, {{"app.py", APP_V1}});
    load(project, answers);
    Language de{"de", "German", {}};
    // "Open file" has no final line feed and this translation has one; that mismatch is what gets
    // the entry left out.
    de.translations["Open file"] = "Datei \u00f6ffnen\n";
    frame->state->languages.insert_or_assign("de", de);
    press("Apply generated output");
    ASSERT_TRUE(wait_until([&] { return !answers.boxes.empty(); }, std::chrono::milliseconds(15000)));
    const std::filesystem::path out = frame->state->output_dir();
    ASSERT_EQ(answers.boxes.size(), 1u);
    EXPECT_EQ(answers.boxes[0].caption, "Done");
    EXPECT_EQ(answers.boxes[0].message,
              "Generated project written to:\n" + out.string() +
                  "\n\nLeft out of the catalogs, since GNU msgfmt would refuse them as they stand (the project "
                  "keeps what was typed):\n"
                  "de: \"Open file\": the translation and the text differ in a trailing line feed");
    EXPECT_TRUE(answers.boxes[0].style & wxICON_WARNING);
    EXPECT_EQ(frame->state->languages.at("de"), de);
}

TEST_F(workflow_rescan_apply, FailedApplyReportsAndReturnsToReview) {
    ModalAnswers answers;
    const auto project = make_project(root, {{"app.py", APP_V1}});
    load(project, answers);
    // A file where the output folder's parent must go.
    write_file(documents() / "lingwell" / "project", "in the way");
    // The diff is confirmed by default, so the failure comes from the writing: no folder can be
    // created below a regular file.
    press("Apply generated output");
    ASSERT_TRUE(wait_until([&] { return !answers.boxes.empty(); }, std::chrono::milliseconds(15000)));
    EXPECT_EQ(answers.boxes[0].caption, "Apply failed");
    EXPECT_TRUE(answers.boxes[0].style & wxICON_ERROR);
    EXPECT_FALSE(answers.boxes[0].message.empty());
    ASSERT_TRUE(wait_for_screen("Review strings to translate"));
    // The folder of a failed Apply is not remembered as an output.
    EXPECT_FALSE(frame->state->last_output_dir);
}

}  // namespace
}  // namespace lingwell::ui
