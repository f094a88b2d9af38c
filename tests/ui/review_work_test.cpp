// Review work that must not be lost or left unfinished, in the real window: the question on
// closing, or on loading another project, with unsaved changes, the plural forms of a
// translation, the language dialogs that keep what was typed, and failures that are reported
// with their reason.
#include <chrono>
#include <filesystem>

#include <wx/msgdlg.h>

#include "../tools/ai_server/test_server.hpp"
#include "model/project_state.hpp"
#include "model/settings.hpp"
#include "platform/credential_store.hpp"
#include "workflow_fixture.hpp"

namespace lingwell::ui {
namespace {

using namespace test;
using lingwell::test::AiTestServer;

const char* const kPluralMissing = "plural forms missing";

class ReviewWorkTest : public WorkflowTest {
protected:
    void SetUp() override {
        WorkflowTest::SetUp();
        set_up_project();
    }
    void TearDown() override {
        AiTestServer::clear_environment();
        WorkflowTest::TearDown();
    }
    void set_up_project() {
        frame->state->root_path = root / "project";
        frame->state->single_file_mode = false;
        frame->state->findings.push_back(StringFinding{1, "app.py", "Hello", 1, 0, 1, 7, "_(\"Hello\")"});
        StringFinding files{2, "app.py", "{count} file", 2, 0, 2, 14, "_(\"{count} file\")"};
        files.is_plural = true;
        files.plural_text = "{count} files";
        files.plural_replacement = "_n(\"{count} file\", \"{count} files\", count)";
        frame->state->findings.push_back(files);
        frame->state->languages.insert_or_assign("de", Language{"de", "German", {}});
        frame->state->current_language_code = "de";
        frame->mark_saved();
    }
    Language& german() { return frame->state->languages.at("de"); }
    std::filesystem::path cache() const { return *frame->state->project_path(); }
    void show_translations() {
        frame->show_translation_screen();
        ASSERT_TRUE(wait_for_screen("Translations for German"));
        settle(std::chrono::milliseconds(50));
    }
    VirtualList* translations() const { return shown<VirtualList>("Translations"); }
    // Lets the next dialog really open and runs `drive` inside its modal loop.
    static std::function<int(wxDialog*)> drive(std::function<void(wxDialog&)> driver) {
        return [driver](wxDialog* dialog) {
            wxWeakRef<wxDialog> ref(dialog);
            wxTheApp->CallAfter([ref, driver] {
                if (!wait_until([&] { return ref && ref->IsShown(); })) return;
                settle();
                driver(*ref);
                if (ref && !wait_until([&] { return !ref || !ref->IsShown(); }, std::chrono::milliseconds(3000))) {
                    ADD_FAILURE() << "dialog still open: " << utf8(ref->GetTitle());
                    ref->EndModal(wxID_ABORT);
                }
            });
            return static_cast<int>(wxID_NONE);
        };
    }
    static void click_id(wxDialog& dialog, int id) {
        wxWindow* button = dialog.FindWindow(id);
        ASSERT_NE(button, nullptr);
        click(button);
    }
};

using review_work = ReviewWorkTest;

// Closing asks only when findings or translations changed since the last load or save; Save
// writes the review cache, Don't save closes without it, Cancel (and a save that fails) keeps
// the window. Exit and the title-bar close take the same road.
TEST_F(review_work, ClosingWithUnsavedChangesAsks) {
    struct Case {
        const char* name;
        bool change;
        int answer;
        bool closes;
        bool cache_written;
        bool save_fails = false;
    };
    const Case cases[] = {
        {"unchanged", false, wxID_NONE, true, false},
        {"save", true, wxID_YES, true, true},
        {"don't save", true, wxID_NO, true, false},
        {"cancel", true, wxID_CANCEL, false, false},
        {"failing save", true, wxID_YES, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!ref) {
            show_frame();
            settle();
            set_up_project();
        }
        const std::filesystem::path cache_file = cache();  // the window may be gone when it is checked
        std::error_code ec;
        std::filesystem::remove_all(cache_file, ec);
        if (c.save_fails) std::filesystem::create_directories(cache_file);  // the rename onto it fails
        ModalAnswers answers;
        if (c.change) german().translations["Hello"] = "Hallo";
        if (c.answer != wxID_NONE) answers.box_answers.push_back(c.answer);
        frame->show_load_screen();
        settle(std::chrono::milliseconds(50));
        press("Exit");
        settle();
        if (c.change) {
            ASSERT_FALSE(answers.boxes.empty());
            EXPECT_EQ(answers.boxes[0].message, "Save changes to the review cache?");
            EXPECT_TRUE(answers.boxes[0].style & wxCANCEL);
            EXPECT_TRUE(answers.boxes[0].style & wxICON_QUESTION);
        } else {
            EXPECT_TRUE(answers.boxes.empty());
        }
        if (c.save_fails) {
            ASSERT_EQ(answers.captions().size(), 2u);
            EXPECT_EQ(answers.boxes[1].caption, "Save failed");
            EXPECT_FALSE(answers.boxes[1].message.empty());
        }
        EXPECT_EQ(wait_until([&] { return !ref; }, std::chrono::milliseconds(c.closes ? 3000 : 300)), c.closes);
        EXPECT_EQ(std::filesystem::is_regular_file(cache_file), c.cache_written);
        if (c.cache_written) {
            ProjectState reread;
            ASSERT_TRUE(reread.load_for_root(root / "project", false));
            EXPECT_EQ(reread.languages.at("de").translations.at("Hello"), "Hallo");
        }
        if (!c.closes) {
            EXPECT_TRUE(frame->IsShown());
            EXPECT_NE(button("Load Python file"), nullptr) << "the window stays as it was";
            std::filesystem::remove_all(cache_file, ec);
            // The answer is asked again on the next close; Don't save lets it go.
            answers.boxes.clear();
            answers.box_answers = {wxID_NO};
            frame->Close();
            EXPECT_TRUE(wait_until([&] { return !ref; }));
            EXPECT_EQ(answers.boxes.size(), 1u);
        }
    }
    // A save clears the question: Save on the languages screen, then the window closes quietly.
    show_frame();
    settle();
    set_up_project();
    ModalAnswers answers;
    german().translations["Hello"] = "Hallo";
    frame->show_languages_screen();
    ASSERT_TRUE(wait_for_screen("Languages"));
    press("Save");
    ASSERT_EQ(answers.captions(), std::vector<std::string>{"Saved"});
    frame->Close();
    EXPECT_TRUE(wait_until([&] { return !ref; }));
    EXPECT_EQ(answers.captions(), std::vector<std::string>{"Saved"});
}

// Loading another project asks the same question first, since the new project replaces the
// work (a load that fails too): Cancel keeps everything and opens no chooser; Don't save and
// Save go on to the chooser, Save after writing the review cache. Saved work is not asked about.
TEST_F(review_work, LoadingAnotherProjectAsksFirst) {
    struct Case {
        const char* name;
        const char* button;
        bool change;
        int answer;
        const char* chooser;  // the chooser that opens, or none
        bool cache_written;
    };
    const Case cases[] = {
        {"unchanged", "Load project folder", false, wxID_NONE, "Choose a project folder", false},
        {"cancel", "Load Python file", true, wxID_CANCEL, nullptr, false},
        {"don't save", "Load project folder", true, wxID_NO, "Choose a project folder", false},
        {"save", "Load Python file", true, wxID_YES, "Choose a Python file", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        frame->state = std::make_shared<ProjectState>();
        set_up_project();
        std::error_code ec;
        std::filesystem::remove_all(cache(), ec);
        ModalAnswers answers;
        if (c.change) german().translations["Hello"] = "Hallo";
        if (c.answer != wxID_NONE) answers.box_answers.push_back(c.answer);
        frame->show_load_screen();
        settle(std::chrono::milliseconds(50));
        press(c.button);
        settle();
        if (c.change) {
            ASSERT_EQ(answers.boxes.size(), 1u);
            EXPECT_EQ(answers.boxes[0].message, "Save changes to the review cache?");
        } else {
            EXPECT_TRUE(answers.boxes.empty());
        }
        EXPECT_EQ(answers.other_dialogs,
                  c.chooser ? std::vector<std::string>{c.chooser} : std::vector<std::string>{});
        EXPECT_EQ(std::filesystem::is_regular_file(cache()), c.cache_written);
        // The chooser was cancelled: the project and its work are still there, and work not
        // saved is asked about again.
        EXPECT_EQ(german().translations.contains("Hello"), c.change);
        EXPECT_EQ(frame->has_unsaved_changes(), c.change && !c.cache_written);
    }
}

// A plural text gets one box per plural form; the forms are stored with the language and the
// warning "plural forms missing" stays while any form is empty. The boxes open with their text
// selected, so typing replaces it; Enter presses OK.
TEST_F(review_work, PluralTranslationFillsEveryForm) {
    ModalAnswers answers;
    german().translations["{count} file"] = "{count} Datei (alt)";
    show_translations();
    ASSERT_EQ(column(translations(), 0), (std::vector<std::string>{"Hello", "{count} file"}));
    EXPECT_EQ(column(translations(), 1)[1], "{count} Datei (alt) | ");
    EXPECT_EQ(column(translations(), 3)[1], kPluralMissing);

    std::vector<std::string> names, english;
    bool first_selected = false;
    answers.on_dialog = drive([&](wxDialog& dialog) {
        auto& edit = dynamic_cast<EditTranslationDialog&>(dialog);
        ASSERT_EQ(edit.form_boxes.size(), 2u);
        for (wxTextCtrl* box : edit.form_boxes) names.push_back(utf8(box->GetName()));
        for (wxWindow* child : edit.GetChildren())
            if (auto* box = dynamic_cast<wxTextCtrl*>(child); box && !box->IsEditable())
                english.push_back(utf8(box->GetValue()));
        ASSERT_TRUE(wait_for_focus(edit.form_boxes[0]));
        long from = 0, to = 0;
        edit.form_boxes[0]->GetSelection(&from, &to);
        first_selected = from == 0 && to == edit.form_boxes[0]->GetLastPosition();
        type_text("{count} Datei");
        edit.form_boxes[1]->SetFocus();
        ASSERT_TRUE(wait_for_focus(edit.form_boxes[1]));
        type_text("{count} Dateien");
        press_key(WXK_RETURN);
    });
    select_row(translations(), 1);
    press("Edit translation");
    ASSERT_TRUE(wait_until([&] { return german().plural_translations.contains("{count} file"); }));
    EXPECT_EQ(names, (std::vector<std::string>{"Translated string, plural form 1", "Translated string, plural form 2"}));
    EXPECT_EQ(english, (std::vector<std::string>{"{count} file", "{count} files"}));
    EXPECT_TRUE(first_selected) << "the old translation is selected, so typing replaces it";
    EXPECT_EQ(german().plural_translations.at("{count} file"),
              (std::vector<std::string>{"{count} Datei", "{count} Dateien"}));
    EXPECT_EQ(german().translations.at("{count} file"), "{count} Datei");
    EXPECT_EQ(column(translations(), 1)[1], "{count} Datei | {count} Dateien");
    EXPECT_EQ(column(translations(), 3)[1], "");

    // Emptying a form brings the warning back; the filter finds it.
    answers.on_dialog = drive([&](wxDialog& dialog) {
        auto& edit = dynamic_cast<EditTranslationDialog&>(dialog);
        edit.form_boxes[1]->SetFocus();
        ASSERT_TRUE(wait_for_focus(edit.form_boxes[1]));
        press_key('A', wxMOD_CONTROL);
        press_key(WXK_DELETE);
        click_id(dialog, wxID_OK);
    });
    select_row(translations(), 1);
    press("Edit translation");
    ASSERT_TRUE(wait_until([&] { return german().plural_translations.at("{count} file").at(1).empty(); }));
    EXPECT_EQ(column(translations(), 3)[1], kPluralMissing);
    type_filter(shown<wxTextCtrl>("Filter translations"), "plural forms");
    EXPECT_EQ(column(translations(), 0), std::vector<std::string>{"{count} file"});
    EXPECT_TRUE(answers.boxes.empty());
}

// The AI run sends the plural text in a request of its own and stores every form it brings;
// the singular request does not carry it. A PO import takes every form of a plural entry.
TEST_F(review_work, AiRunAndImportFillThePluralForms) {
    ModalAnswers answers;
    AiTestServer server;
    server.export_environment(5000);
    ASSERT_TRUE(set_api_key("OpenAI", "sk-test-openai"));
    write_file(app_data() / "settings.json", R"({"ai_provider": "OpenAI", "model": ""})");
    server.reply("*", json::parse(R"([{"auto_translate": "de:"},
        {"json": {"output_text": "{\"{count} file\": [\"{count} Datei\", \"{count} Dateien\"]}"}}])"));
    show_translations();
    press("Translate using AI");
    ASSERT_TRUE(wait_until([&] { return !answers.boxes.empty() && !frame->operation_running(); },
                           std::chrono::milliseconds(15000)));
    ASSERT_EQ(answers.captions(), std::vector<std::string>{"AI translation complete"});
    EXPECT_EQ(answers.boxes[0].message.substr(0, 23), "Translated 2 string(s).");
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].as_object().at("body").as_string().find("{count} file"), std::string::npos);
    EXPECT_NE(requests[1].as_object().at("body").as_string().find("{count} files"), std::string::npos);
    EXPECT_EQ(german().translations.at("Hello"), "de:Hello");
    EXPECT_EQ(german().plural_translations.at("{count} file"),
              (std::vector<std::string>{"{count} Datei", "{count} Dateien"}));
    EXPECT_EQ(german().translations.at("{count} file"), "{count} Datei");
    ASSERT_TRUE(wait_for_screen("Translations for German"));
    EXPECT_EQ(column(translations(), 3)[1], "");
    ProjectState reread;
    ASSERT_TRUE(reread.load_for_root(root / "project", false));
    EXPECT_EQ(reread.languages.at("de").plural_translations.at("{count} file").size(), 2u) << "the run saves";

    // PO import: a plural entry brings all its forms.
    frame->state->languages.insert_or_assign("pl", Language{"pl", "Polish", {}});
    const auto po = root / "in" / "pl.po";
    write_file(po,
               "msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=UTF-8\\n\"\n\n"
               "msgid \"{count} file\"\nmsgid_plural \"{count} files\"\n"
               "msgstr[0] \"{count} plik\"\nmsgstr[1] \"{count} pliki\"\nmsgstr[2] \"{count} plikow\"\n");
    frame->show_languages_screen();
    ASSERT_TRUE(wait_for_screen("Languages"));
    answers.boxes.clear();
    answers.on_dialog = [&](wxDialog* dialog) { return choose_in_chooser(dialog, po.string()); };
    shown<VirtualList>("Languages")->select_row(1);
    press("Import .po");
    ASSERT_TRUE(wait_until([&] { return !answers.boxes.empty(); }));
    EXPECT_EQ(answers.boxes[0].message, "Imported 1 translations.");
    EXPECT_EQ(frame->state->languages.at("pl").plural_translations.at("{count} file"),
              (std::vector<std::string>{"{count} plik", "{count} pliki", "{count} plikow"}));

    frame->state->current_language_code = "pl";
    frame->show_translation_screen();
    ASSERT_TRUE(wait_for_screen("Translations for Polish"));
    EXPECT_EQ(column(translations(), 1)[1], "{count} plik | {count} pliki | {count} plikow");
    EXPECT_EQ(column(translations(), 3)[1], "");
    EXPECT_EQ(plural_form_count("pl"), 3u) << "the edit dialog shows Polish's three forms";
}

// "Delete this language?" names the language and keeps it on Enter (No is the default).
TEST_F(review_work, DeleteLanguageQuestionNamesItAndDefaultsToNo) {
    frame->state->languages.insert_or_assign("pt_BR", Language{"pt_BR", "Brazilian Portuguese", {}});
    frame->show_languages_screen();
    ASSERT_TRUE(wait_for_screen("Languages"));
    settle();
    // The real question box on screen, answered with Enter.
    class EnterOnBox : public wxModalDialogHook {
    public:
        EnterOnBox() { Register(); }
        ~EnterOnBox() override { Unregister(); }
        std::vector<ShownBox> boxes;

    protected:
        int Enter(wxDialog* dialog) override {
            if (auto* box = dynamic_cast<wxMessageDialog*>(dialog)) {
                boxes.push_back({utf8(box->GetCaption()), utf8(box->GetMessage()), box->GetMessageDialogStyle()});
                wxTheApp->CallAfter([] {
                    settle(std::chrono::milliseconds(400));
                    press_key(WXK_RETURN);
                });
                return wxID_NONE;
            }
            return wxID_CANCEL;
        }
        void Exit(wxDialog*) override {}
    } hook;
    select_row(shown<VirtualList>("Languages"), 1);
    wxCommandEvent evt;
    frame->on_delete_language(evt);
    ASSERT_EQ(hook.boxes.size(), 1u);
    EXPECT_EQ(hook.boxes[0].message, "Delete this language?\n\npt_BR: Brazilian Portuguese");
    EXPECT_TRUE(hook.boxes[0].style & wxNO_DEFAULT);
    EXPECT_TRUE(frame->state->languages.contains("pt_BR")) << "Enter keeps the language";
}

// A code the project already has is refused inside the add and rename dialogs, which stay open
// with what was typed, like an unusable code.
TEST_F(review_work, DuplicateCodeIsRefusedInsideTheDialog) {
    ModalAnswers answers;
    frame->state->languages.insert_or_assign("fr", Language{"fr", "French", {}});
    frame->show_languages_screen();
    ASSERT_TRUE(wait_for_screen("Languages"));
    settle();
    struct Seen {
        bool still_open = false;
        std::string name;
    } seen;
    auto fill = [](wxTextCtrl* box, const char* text) {
        box->SetFocus();
        ASSERT_TRUE(wait_for_focus(box));
        press_key('A', wxMOD_CONTROL);
        type_text(text);
    };
    answers.on_dialog = drive([&](wxDialog& dialog) {
        auto& add = dynamic_cast<AddLanguageDialog&>(dialog);
        fill(add.code, "pt-BR");
        fill(add.code, "de");
        fill(add.name, "Deutsch (neu)");
        click_id(dialog, wxID_OK);
        settle();
        seen.still_open = dialog.IsShown();
        seen.name = utf8(add.name->GetValue());
        fill(add.code, "de_AT");
        click_id(dialog, wxID_OK);
    });
    press("Add language");
    ASSERT_TRUE(wait_until([&] { return frame->state->languages.contains("de_AT"); }));
    ASSERT_EQ(answers.boxes.size(), 1u);
    EXPECT_EQ(answers.boxes[0].message, "The project already has a language with the code de.");
    EXPECT_TRUE(seen.still_open);
    EXPECT_EQ(seen.name, "Deutsch (neu)") << "the typed name is kept";
    EXPECT_EQ(frame->state->languages.at("de_AT").name, "Deutsch (neu)");

    // Rename: another language's code is refused; the language's own code is fine.
    answers.boxes.clear();
    answers.on_dialog = drive([&](wxDialog& dialog) {
        auto& rename = dynamic_cast<AddLanguageDialog&>(dialog);
        fill(rename.code, "fr");
        click_id(dialog, wxID_OK);
        settle();
        seen.still_open = dialog.IsShown();
        fill(rename.code, "de");
        fill(rename.name, "Deutsch");
        click_id(dialog, wxID_OK);
    });
    select_row(shown<VirtualList>("Languages"), 0);  // de
    wxCommandEvent evt;
    frame->on_rename_language(evt);
    ASSERT_EQ(answers.boxes.size(), 1u);
    EXPECT_EQ(answers.boxes[0].message, "The project already has a language with the code fr.");
    EXPECT_TRUE(seen.still_open);
    EXPECT_EQ(frame->state->languages.at("de").name, "Deutsch");
}

// Failures that used to end in silence: settings.json that cannot be written (the typed key is
// still stored), a PO file that cannot be read or is not UTF-8, a save that fails after an
// import. Each is shown with its reason.
TEST_F(review_work, FailuresAreShownWithTheirReason) {
    ModalAnswers answers;
    std::filesystem::create_directories(app_data() / "settings.json");  // writing it fails
    answers.on_dialog = [](wxDialog* dialog) {
        auto* settings = dynamic_cast<AISettingsDialog*>(dialog);
        if (settings == nullptr) return static_cast<int>(wxID_CANCEL);
        settings->provider->SetStringSelection(wx("Gemini"));
        settings->api_key->SetValue(wx("gm-typed-key"));
        return static_cast<int>(wxID_OK);
    };
    show_translations();
    press("AI settings");
    ASSERT_EQ(answers.captions(), std::vector<std::string>{"AI settings were not saved"});
    EXPECT_NE(answers.boxes[0].message.find("settings.json"), std::string::npos) << answers.boxes[0].message;
    EXPECT_TRUE(answers.boxes[0].style & wxICON_ERROR);
    EXPECT_EQ(get_api_key("Gemini"), "gm-typed-key") << "the key does not depend on settings.json";
    // A run cannot start on settings that were not saved.
    answers.boxes.clear();
    press("Translate using AI");
    EXPECT_EQ(answers.captions(), std::vector<std::string>{"AI settings were not saved"});
    EXPECT_EQ(title(), "Translations for German");
    std::filesystem::remove_all(app_data() / "settings.json");

    // PO import: a file that is not UTF-8, then a good file whose save fails.
    const auto po = root / "in" / "de.po";
    std::filesystem::create_directories(po.parent_path());
    frame->show_languages_screen();
    ASSERT_TRUE(wait_for_screen("Languages"));
    std::string chosen;
    answers.on_dialog = [&](wxDialog* dialog) { return choose_in_chooser(dialog, chosen); };
    struct Case {
        const char* name;
        std::string content;
        bool cache_blocked;
        std::string caption;
        std::string in_message;
    };
    const Case cases[] = {
        {"not UTF-8", "msgid \"Bad\"\nmsgstr \"caf\xe9\"\n", false, "Import failed", "UTF-8"},
        {"save fails", "msgid \"Hello\"\nmsgstr \"Hallo\"\n", true, "Save failed", "Imported 1 translations"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::error_code ec;
        std::filesystem::remove_all(po, ec);
        std::filesystem::remove_all(cache(), ec);
        write_file(po, c.content);
        if (c.cache_blocked) std::filesystem::create_directories(cache());
        chosen = po.string();
        answers.boxes.clear();
        select_row(shown<VirtualList>("Languages"), 0);
        press("Import .po");
        ASSERT_TRUE(wait_until([&] { return !answers.boxes.empty(); }, std::chrono::milliseconds(8000)));
        EXPECT_EQ(answers.boxes[0].caption, c.caption);
        EXPECT_NE(answers.boxes[0].message.find(c.in_message), std::string::npos) << answers.boxes[0].message;
        EXPECT_TRUE(answers.boxes[0].style & wxICON_ERROR);
    }
    EXPECT_EQ(german().translations.at("Hello"), "Hallo") << "kept in the window after the failed save";
    EXPECT_TRUE(frame->has_unsaved_changes());
}

}  // namespace
}  // namespace lingwell::ui
