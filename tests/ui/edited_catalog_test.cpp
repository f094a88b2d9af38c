// A language catalog of the output folder edited after Lingwell wrote it (as the catalog editor
// does) is not rewritten by the next Save or Apply without a question: Import takes its
// translations into the project first, Overwrite writes the project's, Cancel writes nothing.
#include <chrono>
#include <filesystem>
#include <thread>

#include "model/project_state.hpp"
#include "ui/dialogs/po_editor_dialog.hpp"
#include "ui/dialogs/po_entry_edit_dialog.hpp"
#include "workflow_fixture.hpp"

namespace lingwell::ui {
namespace {

using namespace test;
namespace fs = std::filesystem;

const char* const kCaption = "Catalogs changed since they were written";

class EditedCatalogTest : public WorkflowTest {
protected:
    // A project with a German translation, applied once.
    void load_and_apply(ModalAnswers& answers) {
        project = make_project(root, {{"app.py", "import wx\nwx.Button(None, label=\"Hello window\")\n"}});
        frame->load_root(project, false);
        ASSERT_TRUE(wait_for_screen("Review strings to translate"));
        settle();
        frame->state->languages.insert_or_assign("de", Language{"de", "German", {{"Hello window", "Hallo Fenster"}}});
        apply(answers);
        ASSERT_EQ(answers.captions(), std::vector<std::string>{"Done"});
        answers.boxes.clear();
        po = frame->state->output_dir() / "locale" / "de" / "LC_MESSAGES" / "messages.po";
        ASSERT_NE(read_file(po).find("msgstr \"Hallo Fenster\""), std::string::npos);
    }
    void apply(ModalAnswers& answers) {
        frame->show_review_screen();
        ASSERT_TRUE(wait_for_screen("Review strings to translate"));
        const std::size_t before = answers.boxes.size();
        press("Apply generated output");
        wait_until([&] { return !frame->operation_running() && answers.boxes.size() > before; },
                   std::chrono::milliseconds(10000));
        settle();
    }
    // What the catalog editor's "Save and compile .mo" leaves: the entry's new translation.
    void edit_catalog() {
        std::string text = read_file(po);
        const std::string from = "msgstr \"Hallo Fenster\"";
        const auto at = text.find(from);
        ASSERT_NE(at, std::string::npos);
        text.replace(at, from.size(), "msgstr \"Hallo, liebes Fenster\"");
        write_file(po, text);
    }
    std::string german() const { return frame->state->languages.at("de").translations.at("Hello window"); }

    fs::path project;
    fs::path po;
};

using edited_catalog = EditedCatalogTest;

TEST_F(edited_catalog, SaveAsksAndEachAnswerDoesWhatItSays) {
    struct Case {
        int answer;
        const char* in_file;     // the catalog's translation afterwards
        const char* in_project;  // the project's
        bool saved;
    };
    const Case cases[] = {
        {wxID_YES, "Hallo, liebes Fenster", "Hallo, liebes Fenster", true},
        {wxID_NO, "Hallo Fenster", "Hallo Fenster", true},
        {wxID_CANCEL, "Hallo, liebes Fenster", "Hallo Fenster", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        ModalAnswers answers;
        load_and_apply(answers);
        // Unedited, Save asks nothing.
        frame->show_languages_screen();
        ASSERT_TRUE(wait_for_screen("Languages"));
        press("Save");
        ASSERT_EQ(answers.captions(), std::vector<std::string>{"Saved"});
        answers.boxes.clear();

        edit_catalog();
        answers.box_answers.push_back(c.answer);
        press("Save");
        ASSERT_FALSE(answers.boxes.empty());
        EXPECT_EQ(answers.boxes[0].caption, kCaption);
        EXPECT_NE(answers.boxes[0].message.find(po.string()), std::string::npos) << answers.boxes[0].message;
        EXPECT_EQ(answers.captions().size(), c.saved ? 2u : 1u);
        if (c.saved) {
            EXPECT_EQ(answers.boxes[1].caption, "Saved");
        }
        EXPECT_NE(read_file(po).find(std::string("msgstr \"") + c.in_file + "\""), std::string::npos) << read_file(po);
        EXPECT_EQ(german(), c.in_project);
        ProjectState disk;
        ASSERT_TRUE(disk.load_for_root(project, false));
        EXPECT_EQ(disk.languages.at("de").translations.at("Hello window"), c.saved ? c.in_project : "Hallo Fenster");
        // Once written again, the catalog is Lingwell's: the next Save asks nothing; after
        // Cancel the edit is still there, and so is the question.
        answers.boxes.clear();
        answers.box_answers = {wxID_YES};
        press("Save");
        EXPECT_EQ(answers.boxes.front().caption, c.saved ? "Saved" : kCaption);
        fs::remove_all(project);
        fs::remove_all(frame->state->output_dir());
        fs::remove_all(app_data());  // the review cache, the catalog stamps, the backups
    }
}

// Edit, save, Apply: the edit survives through Import, and Cancel writes nothing at all.
TEST_F(edited_catalog, ApplyAsksBeforeItWrites) {
    ModalAnswers answers;
    load_and_apply(answers);
    edit_catalog();
    const std::string edited = read_file(po);

    answers.box_answers = {wxID_CANCEL};
    frame->show_review_screen();
    ASSERT_TRUE(wait_for_screen("Review strings to translate"));
    press("Apply generated output");
    settle();
    EXPECT_EQ(answers.captions(), std::vector<std::string>{kCaption});
    EXPECT_FALSE(frame->operation_running());
    EXPECT_EQ(read_file(po), edited);

    answers.boxes.clear();
    answers.box_answers = {wxID_YES};
    apply(answers);
    EXPECT_EQ(answers.captions(), (std::vector<std::string>{kCaption, "Done"}));
    EXPECT_NE(read_file(po).find("msgstr \"Hallo, liebes Fenster\""), std::string::npos) << read_file(po);
    EXPECT_EQ(german(), "Hallo, liebes Fenster");

    // Applied again without an edit: no question. (A second backup within the same second would
    // take the same folder name.)
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    answers.boxes.clear();
    apply(answers);
    EXPECT_EQ(answers.captions(), std::vector<std::string>{"Done"}) << answers.boxes.front().message;
}

wxButton* dialog_button(wxWindow& window, const std::string& label) {
    for (wxWindow* child : window.GetChildren())
        if (auto* button = dynamic_cast<wxButton*>(child); button && button->IsShown() && utf8(button->GetLabel()) == label)
            return button;
    return nullptr;
}

// The whole road with the real catalog editor: open the project's own catalog from the load
// screen, edit its entry from the keyboard, "Save and compile .mo"; the next Apply asks, and on
// Enter the edit survives into the rewritten catalog and the project.
TEST_F(edited_catalog, AnEditInTheCatalogEditorSurvivesTheNextApply) {
    ModalAnswers answers;
    load_and_apply(answers);
    frame->show_load_screen();
    settle();
    answers.on_dialog = [&](wxDialog* dialog) -> int {
        if (dynamic_cast<wxFileDialog*>(dialog) != nullptr) return choose_in_chooser(dialog, po.string());
        wxWeakRef<wxDialog> ref(dialog);
        if (auto* entry = dynamic_cast<POEntryEditDialog*>(dialog)) {
            wxTheApp->CallAfter([ref, entry] {
                if (!wait_until([&] { return ref && ref->IsShown(); })) return;
                EXPECT_TRUE(wait_for_focus(entry->translation));
                press_key('A', wxMOD_CONTROL);
                type_text("Hallo, liebes Fenster");
                click(entry->FindWindow(wxID_OK));
            });
            return wxID_NONE;
        }
        if (auto* editor = dynamic_cast<POEditorDialog*>(dialog)) {
            wxTheApp->CallAfter([ref, editor] {
                if (!wait_until([&] { return ref && ref->IsShown(); })) return;
                settle();
                editor->filter_box->SetFocus();
                EXPECT_TRUE(wait_for_focus(editor->filter_box));
                type_text("Hello window");
                press_key(WXK_TAB);
                press_key(WXK_DOWN);
                EXPECT_TRUE(wait_until([&] { return editor->selected_entry() != nullptr; }));
                press_key(WXK_RETURN);  // the entry dialog, answered above
                settle();
                click(dialog_button(*editor, "Save and compile .mo"));
            });
            return wxID_NONE;
        }
        return wxID_CANCEL;
    };
    press("Edit .po / .pot catalog");
    ASSERT_TRUE(wait_until([&] { return !answers.boxes.empty(); }, std::chrono::milliseconds(20000)));
    ASSERT_EQ(answers.captions(), std::vector<std::string>{"Compiled"}) << answers.boxes[0].message;
    ASSERT_NE(read_file(po).find("msgstr \"Hallo, liebes Fenster\""), std::string::npos) << read_file(po);
    answers.on_dialog = nullptr;

    std::this_thread::sleep_for(std::chrono::milliseconds(1100));  // the backup's name has seconds
    answers.boxes.clear();
    apply(answers);  // Enter on the question: Import
    EXPECT_EQ(answers.captions(), (std::vector<std::string>{kCaption, "Done"}));
    EXPECT_NE(read_file(po).find("msgstr \"Hallo, liebes Fenster\""), std::string::npos) << read_file(po);
    EXPECT_EQ(german(), "Hallo, liebes Fenster");
}

}  // namespace
}  // namespace lingwell::ui
