// Two windows on one project: a save of the review cache that another process wrote since this
// window loaded or saved it asks first (keep theirs, overwrite, cancel) wherever the window
// saves it: Save, rescan, apply and exit. The other window is a second process (the harness
// does what a second window's Save does).
#include <cstdlib>
#include <filesystem>

#include "model/project_state.hpp"
#include "ui/widgets/virtual_list.hpp"
#include "workflow_fixture.hpp"

namespace lingwell::ui {
namespace {

using namespace test;
namespace fs = std::filesystem;

const char* const kQuestionCaption = "Review cache changed elsewhere";

class CacheConflictTest : public WorkflowTest {
protected:
    // A loaded project with a German translation, saved once through Save.
    void load_and_save(ModalAnswers& answers) {
        project = make_project(root, {{"app.py", "import wx\nwx.Button(None, label=\"Hello window\")\n"}});
        frame->load_root(project, false);
        ASSERT_TRUE(wait_for_screen("Review strings to translate"));
        settle();
        frame->state->languages.insert_or_assign("de", Language{"de", "German", {{"Hello window", "Hallo Fenster"}}});
        frame->show_languages_screen();
        ASSERT_TRUE(wait_for_screen("Languages"));
        press("Save");
        ASSERT_EQ(answers.captions(), std::vector<std::string>{"Saved"});
        answers.boxes.clear();
    }
    // The other window: loads the cache, adds a language, saves.
    void other_window_adds(const char* code, const char* name) {
        const fs::path harness = fs::path(LINGWELL_BINARY_DIR) / "tests" / "tools" / "lingwell-harness";
        const std::string command = "'" + harness.string() + "' cache-add-language '" + project.string() +
                                    "' --folder " + code + " '" + name + "'";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }
    ProjectState on_disk() const {
        ProjectState reread;
        EXPECT_TRUE(reread.load_for_root(project, false));
        return reread;
    }
    // The questions shown so far with this caption.
    static std::size_t questions(const ModalAnswers& answers) {
        std::size_t n = 0;
        for (const ShownBox& box : answers.boxes) n += box.caption == kQuestionCaption;
        return n;
    }
    fs::path project;
};

using cache_conflict = CacheConflictTest;

TEST_F(cache_conflict, SaveAsksAndEachAnswerKeepsWhatItSays) {
    struct Case {
        int answer;
        bool theirs_kept;  // the other window's language is in the cache afterwards
        bool mine_saved;   // this window's new translation is in the cache afterwards
        bool mine_in_window;
        std::vector<std::string> after;  // boxes after the question
    };
    const Case cases[] = {
        {wxID_YES, true, false, false, {}},
        {wxID_NO, false, true, true, {"Saved"}},
        {wxID_CANCEL, true, false, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        ModalAnswers answers;
        load_and_save(answers);
        other_window_adds("fr", "French");
        frame->state->languages.at("de").translations["Hello window"] = "Guten Tag, Fenster";
        answers.box_answers.push_back(c.answer);
        press("Save");
        ASSERT_GE(answers.boxes.size(), 1u);
        EXPECT_EQ(answers.boxes[0].caption, kQuestionCaption);
        EXPECT_NE(answers.boxes[0].message.find(frame->state->project_path()->string()), std::string::npos);
        EXPECT_TRUE(answers.boxes[0].style & wxCANCEL_DEFAULT) << "Enter loses nothing";
        EXPECT_TRUE(answers.boxes[0].style & wxICON_WARNING);
        std::vector<std::string> after;
        for (std::size_t i = 1; i < answers.boxes.size(); ++i) after.push_back(answers.boxes[i].caption);
        EXPECT_EQ(after, c.after);
        const ProjectState disk = on_disk();
        EXPECT_EQ(disk.languages.contains("fr"), c.theirs_kept);
        EXPECT_EQ(disk.languages.at("de").translations.at("Hello window") == "Guten Tag, Fenster", c.mine_saved);
        EXPECT_EQ(frame->state->languages.at("de").translations.at("Hello window") == "Guten Tag, Fenster",
                  c.mine_in_window);
        EXPECT_EQ(frame->state->languages.contains("fr"), c.answer == wxID_YES) << "keep theirs loads theirs";
        EXPECT_EQ(frame->has_unsaved_changes(), c.answer == wxID_CANCEL);
        EXPECT_EQ(title(), "Languages");
        // Settled: the next Save asks nothing (after Cancel it still does, as nothing changed).
        answers.boxes.clear();
        answers.box_answers = {wxID_NO};
        press("Save");
        EXPECT_EQ(questions(answers), c.answer == wxID_CANCEL ? 1u : 0u);
        fs::remove_all(project);
        fs::remove_all(app_data());
    }
}

// Rescan and apply ask before their work starts; Cancel starts nothing.
TEST_F(cache_conflict, RescanAndApplyAskBeforeTheyStart) {
    ModalAnswers answers;
    load_and_save(answers);
    other_window_adds("fr", "French");
    frame->show_review_screen();
    ASSERT_TRUE(wait_for_screen("Review strings to translate"));

    answers.box_answers = {wxID_YES, wxID_CANCEL};  // "Rescan source now?", then the question
    press("Rescan source");
    ASSERT_EQ(answers.captions(), (std::vector<std::string>{"Rescan source", kQuestionCaption}));
    settle();
    EXPECT_FALSE(frame->operation_running());
    EXPECT_TRUE(on_disk().languages.contains("fr"));

    answers.boxes.clear();
    answers.box_answers = {wxID_CANCEL};
    press("Apply generated output");
    ASSERT_EQ(answers.captions(), std::vector<std::string>{kQuestionCaption});
    settle();
    EXPECT_FALSE(fs::exists(frame->state->output_dir())) << "nothing written";

    // Overwrite: the rescan runs and saves over the other window's cache.
    answers.boxes.clear();
    answers.box_answers = {wxID_YES, wxID_NO};
    press("Rescan source");
    ASSERT_TRUE(wait_until([&] { return !frame->operation_running(); }, std::chrono::milliseconds(10000)));
    ASSERT_TRUE(wait_for_screen("Review strings to translate"));
    EXPECT_EQ(answers.captions(), (std::vector<std::string>{"Rescan source", kQuestionCaption}));
    EXPECT_FALSE(on_disk().languages.contains("fr"));
    EXPECT_TRUE(on_disk().languages.contains("de"));

    // Keep theirs before an apply: the window takes their project, and nothing is written.
    other_window_adds("es", "Spanish");
    answers.boxes.clear();
    answers.box_answers = {wxID_YES};
    press("Apply generated output");
    ASSERT_EQ(answers.captions(), std::vector<std::string>{kQuestionCaption});
    settle();
    EXPECT_TRUE(frame->state->languages.contains("es"));
    EXPECT_FALSE(fs::exists(frame->state->output_dir()));
    EXPECT_EQ(title(), "Review strings to translate");

    // No change on disk since: apply writes without a question.
    answers.boxes.clear();
    press("Apply generated output");
    ASSERT_TRUE(wait_until([&] { return !answers.boxes.empty() && !frame->operation_running(); },
                           std::chrono::milliseconds(10000)));
    EXPECT_EQ(answers.captions(), std::vector<std::string>{"Done"});
    EXPECT_EQ(on_disk().last_output_dir, frame->state->output_dir());
}

// An import saves the cache: after another window saved it, Cancel keeps the imported
// translations in the window, unsaved; Keep theirs drops them with the rest of this window's work.
TEST_F(cache_conflict, ImportAsksBeforeItSaves) {
    ModalAnswers answers;
    load_and_save(answers);
    other_window_adds("fr", "French");
    const fs::path po = root / "in" / "de.po";
    write_file(po, "msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=UTF-8\\n\"\n\n"
                   "msgid \"Hello window\"\nmsgstr \"Hallo Welt\"\n");
    answers.on_dialog = [&](wxDialog* dialog) { return choose_in_chooser(dialog, po.string()); };
    struct Case {
        int answer;
        std::vector<std::string> boxes;
        const char* in_window;
    };
    const Case cases[] = {
        {wxID_CANCEL, {kQuestionCaption, "Imported"}, "Hallo Welt"},
        {wxID_YES, {kQuestionCaption}, "Hallo Fenster"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        answers.boxes.clear();
        answers.box_answers = {c.answer};
        ASSERT_TRUE(wait_for_screen("Languages"));
        select_row(frame->lang_list, 0);
        press("Import .po");
        ASSERT_TRUE(wait_until([&] { return answers.boxes.size() == c.boxes.size(); }));
        settle();
        EXPECT_EQ(answers.captions(), c.boxes);
        EXPECT_EQ(frame->state->languages.at("de").translations.at("Hello window"), c.in_window);
        EXPECT_EQ(frame->state->languages.contains("fr"), c.answer == wxID_YES);
        const ProjectState disk = on_disk();
        EXPECT_TRUE(disk.languages.contains("fr"));
        EXPECT_EQ(disk.languages.at("de").translations.at("Hello window"), "Hallo Fenster");
    }
}

// Closing with unsaved work: Save, then the question; Cancel keeps the window open with its
// work, Overwrite saves and closes.
TEST_F(cache_conflict, ExitAsksBeforeItSavesOverTheirs) {
    ModalAnswers answers;
    load_and_save(answers);
    other_window_adds("fr", "French");
    frame->state->languages.at("de").translations["Hello window"] = "Servus Fenster";
    answers.box_answers = {wxID_YES, wxID_CANCEL};  // save changes: yes; then Cancel
    frame->Close();
    settle();
    ASSERT_EQ(answers.captions(), (std::vector<std::string>{"Unsaved changes", kQuestionCaption}));
    ASSERT_TRUE(ref);
    EXPECT_TRUE(frame->IsShown());
    EXPECT_TRUE(on_disk().languages.contains("fr"));

    answers.boxes.clear();
    answers.box_answers = {wxID_YES, wxID_NO};
    frame->Close();
    EXPECT_TRUE(wait_until([&] { return !ref; }));
    EXPECT_EQ(answers.captions(), (std::vector<std::string>{"Unsaved changes", kQuestionCaption}));
    const ProjectState disk = on_disk();
    EXPECT_FALSE(disk.languages.contains("fr"));
    EXPECT_EQ(disk.languages.at("de").translations.at("Hello window"), "Servus Fenster");
}

}  // namespace
}  // namespace lingwell::ui
