// The languages screen and its commands in the real window: layout, names and focus, the filter,
// add, rename, delete (with the refusal of a code already in use), open and the PO import.
#include <filesystem>

#include <wx/menu.h>
#include <wx/timer.h>

#include "model/project_state.hpp"
#include "workflow_fixture.hpp"

namespace lingwell::ui {
namespace {

using namespace test;

// Gives each test a folder project that holds one finding, "Hello", and to which the fixture adds
// no language. Tests fill the language map directly or through the dialogs, then compare the map
// with the rows of the list on screen. Rows are addressed by position, so the order in which
// languages are added matters throughout.
class LanguagesTest : public WorkflowTest {
protected:
    // The base SetUp has to run first, since `frame` and `root` are used right after it. The path
    // and folder mode set here are the ones the tests pass to `load_for_root` when they read the
    // cache back.
    void SetUp() override {
        WorkflowTest::SetUp();
        frame->state->root_path = root / "project";
        frame->state->single_file_mode = false;
        // The quoted literal is seven characters long, hence columns 0 to 7. "Hello" is the one
        // text of the project, which the counts in the import test depend on.
        frame->state->findings.push_back(StringFinding{1, "app.py", "Hello", 1, 0, 1, 7, "_(\"Hello\")"});
    }
    // Changes the state only and refreshes no list, so tests call it before `show()`. A repeated
    // code replaces the earlier entry, and the new language starts without translations.
    void add(const char* code, const char* name) {
        frame->state->languages.insert_or_assign(code, Language{code, name, {}});
    }
    // Reads the code stored in each language, not the map key, so a rename that changed only the
    // key would show up here. The result is in the map's own order and is not sorted.
    std::vector<std::string> codes() const {
        std::vector<std::string> out;
        for (const auto& [key, language] : frame->state->languages) out.push_back(language.code);
        return out;
    }
    // The control is looked up again at each call, so a test holds no pointer across a change of
    // screen.
    VirtualList* list() const { return shown<VirtualList>("Languages"); }
    wxTextCtrl* filter() const { return shown<wxTextCtrl>("Filter languages"); }
    // Call it after the languages are in place. The pause at the end lets late events run before a
    // test selects rows or types.
    void show() {
        frame->show_languages_screen();
        ASSERT_TRUE(wait_for_screen("Languages"));
        settle();
    }
    // Answers the add-language dialog with `code` and `name` (nullptr: leave the box as opened).
    static std::function<int(wxDialog*)> language_answer(const char* code, const char* name, int button = wxID_OK) {
        // Captures by value because the handler runs later, when the dialog opens and
        // `language_answer` has already returned. Only the pointers are copied, so the texts must
        // outlive the handler; the string literals passed here do.
        return [=](wxDialog* dialog) {
            auto* add = dynamic_cast<AddLanguageDialog*>(dialog);
            // The casts give each return the type int, which the deduced return type of the lambda
            // requires. A dialog of another kind is cancelled, not filled in.
            if (add == nullptr) return static_cast<int>(wxID_CANCEL);
            // nullptr and "" differ: nullptr keeps the text the dialog opened with, while ""
            // empties the box. The rename test relies on the second.
            if (code) add->code->SetValue(wx(code));
            if (name) add->name->SetValue(wx(name));
            return button;
        };
    }
};

using languages_screen = LanguagesTest;

TEST_F(languages_screen, LayoutNamesAndFocus) {
    show();
    std::vector<wxWindow*> controls = shown_controls();
    // Fatal, because the fixed indexes below need all eight entries: the filter is at 1, the list
    // at 2 and the five buttons at 3 to 7.
    ASSERT_EQ(controls.size(), 8u);
    EXPECT_EQ(title(), "Languages");
    auto* box = dynamic_cast<wxTextCtrl*>(controls[1]);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(utf8(box->GetName()), "Filter languages");
    EXPECT_EQ(utf8(box->GetHint()), "Filter languages");
    EXPECT_EQ(utf8(box->GetValue()), "");
    auto* languages = dynamic_cast<VirtualList*>(controls[2]);
    ASSERT_NE(languages, nullptr);
    EXPECT_EQ(utf8(languages->GetName()), "Languages");
    ASSERT_EQ(languages->GetColumnCount(), 2u);
    EXPECT_EQ(utf8(languages->GetColumn(0)->GetTitle()), "Code");
    EXPECT_EQ(languages->GetColumn(0)->GetWidth(), 120);
    EXPECT_EQ(utf8(languages->GetColumn(1)->GetTitle()), "Name");
    EXPECT_GE(languages->GetColumn(1)->GetWidth(), 300);  // the last column fills the rest
    EXPECT_EQ(languages->row_count(), 0u);
    const char* labels[] = {"Add language", "Open language", "Import .po", "Save", "Back"};
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(labels[i]);
        auto* b = dynamic_cast<wxButton*>(controls[3 + i]);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(utf8(b->GetLabel()), labels[i]);
        EXPECT_EQ(utf8(b->GetName()), labels[i]);
    }
    // The filter has the focus when the screen opens, so the user can type at once without a
    // click.
    EXPECT_TRUE(wait_for_focus(box));
    press("Back");
    EXPECT_TRUE(wait_for_screen("Review strings to translate"));
}

TEST_F(languages_screen, AddKeepsOrderRefusesDuplicatesAndIgnoresBlanks) {
    ModalAnswers answers;
    show();
    answers.on_dialog = language_answer(nullptr, nullptr);  // the dialog's defaults
    press("Add language");
    // Both boxes were left alone, so "tr" and "Turkish" are what the dialog itself offers. Adding
    // a language also makes it the current one.
    EXPECT_EQ(codes(), (std::vector<std::string>{"tr"}));
    EXPECT_EQ(frame->state->languages.at("tr").name, "Turkish");
    EXPECT_EQ(frame->state->current_language_code, "tr");
    EXPECT_EQ(column(list(), 0), (std::vector<std::string>{"tr"}));

    answers.on_dialog = language_answer("pt_BR", "Portuguese (Brazil)");
    press("Add language");
    answers.on_dialog = language_answer("de", "German");
    press("Add language");
    EXPECT_EQ(column(list(), 0), (std::vector<std::string>{"tr", "pt_BR", "de"}));
    EXPECT_EQ(column(list(), 1), (std::vector<std::string>{"Turkish", "Portuguese (Brazil)", "German"}));
    EXPECT_EQ(frame->state->current_language_code, "de");
    EXPECT_TRUE(answers.boxes.empty());

    // A code already in the project (or one naming the same catalog folder) is refused and named.
    frame->state->languages.at("de").translations["Hello"] = "Hallo";
    // `code` is typed into the dialog; `named` is the existing code the message must mention. For
    // "pt-BR" that is "pt_BR", so a message that merely echoed the input would fail.
    struct Case {
        const char* code;
        const char* named;
    };
    for (const Case& c : {Case{"de", "de"}, Case{"pt-BR", "pt_BR"}}) {
        SCOPED_TRACE(c.code);
        answers.boxes.clear();
        answers.on_dialog = language_answer(c.code, "Another");
        press("Add language");
        ASSERT_EQ(answers.boxes.size(), 1u);
        EXPECT_NE(answers.boxes[0].message.find(c.named), std::string::npos) << answers.boxes[0].message;
        EXPECT_TRUE(answers.boxes[0].style & wxICON_ERROR);
        EXPECT_EQ(codes(), (std::vector<std::string>{"tr", "pt_BR", "de"}));
        EXPECT_EQ(frame->state->languages.at("de").name, "German");
        // The translation stored before the loop shows that a refused code did not replace the
        // existing language with an empty one.
        EXPECT_EQ(frame->state->languages.at("de").translations.at("Hello"), "Hallo");
        EXPECT_EQ(frame->state->current_language_code, "de");
    }

    // Blanks, or Cancel, change nothing and say nothing.
    answers.boxes.clear();
    // One case for each reason to do nothing: a blank code, a blank name, and valid values left
    // with Cancel.
    for (auto answer : {language_answer("  ", "Blank"), language_answer("xx", "   "),
                        language_answer("fr", "French", wxID_CANCEL)}) {
        answers.on_dialog = answer;
        press("Add language");
    }
    EXPECT_EQ(codes(), (std::vector<std::string>{"tr", "pt_BR", "de"}));
    EXPECT_TRUE(answers.boxes.empty());

    // The order survives the review cache.
    frame->state->save();
    // A second state object reads the cache from disk, so the check does not see the order still
    // held in memory. Sorted keys would give de, pt_BR, tr and fail.
    ProjectState reread;
    ASSERT_TRUE(reread.load_for_root(root / "project", false));
    std::vector<std::string> reread_codes;
    for (const auto& [key, language] : reread.languages) reread_codes.push_back(key);
    EXPECT_EQ(reread_codes, (std::vector<std::string>{"tr", "pt_BR", "de"}));
}

TEST_F(languages_screen, FilterIgnoresCaseAndBlanksAndSelectionFollowsIt) {
    add("de", "German");
    add("pt_BR", "Portuguese (Brazil)");
    add("fr", "French");
    show();
    struct Case {
        const char* filter;
        std::vector<std::string> codes;
    };
    // The filter looks at names as well as codes: "FRENCH" can match only the name. Outer blanks
    // are dropped, as "  Ge " finds German, and a filter of blanks alone shows every row. A filter
    // without a match leaves the list empty.
    const Case cases[] = {
        {"", {"de", "pt_BR", "fr"}},   {"   ", {"de", "pt_BR", "fr"}}, {"FRENCH", {"fr"}},
        {"br", {"pt_BR"}},            {"  Ge ", {"de"}},               {"e", {"de", "pt_BR", "fr"}},
        {"zz", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filter);
        type_filter(filter(), c.filter);
        EXPECT_EQ(column(list(), 0), c.codes);
    }
    type_filter(filter(), "br");
    ASSERT_EQ(column(list(), 0), (std::vector<std::string>{"pt_BR"}));
    // Narrowing the list to a single row does not select that row.
    EXPECT_EQ(frame->selected_language(), nullptr);
    // Row 0 is pt_BR here but de in the unfiltered list, so the selected row must be resolved
    // through the filtered rows.
    select_row(list(), 0);
    ASSERT_NE(frame->selected_language(), nullptr);
    EXPECT_EQ(frame->selected_language()->code, "pt_BR");
    // "re" matches only French, so row 0 now holds another language. A selection kept by row
    // number would silently have moved from pt_BR to fr.
    type_filter(filter(), "re");
    EXPECT_TRUE(list()->selected_rows().empty()) << "a refill clears the selection";
    EXPECT_EQ(frame->selected_language(), nullptr);
}

TEST_F(languages_screen, RenameMovesChangedCodesAndRefusesUnusableOnes) {
    ModalAnswers answers;
    // An empty event for calling the handler directly, as the screen has no Rename button. The
    // test of the pop-up menu covers the menu's own entry.
    wxCommandEvent evt;
    add("de", "German");
    add("fr", "French");
    add("es", "Spanish");
    frame->state->languages.at("de").translations["Hello"] = "Hallo";
    frame->state->current_language_code = "de";
    show();

    // Same code, new name: stays in place.
    select_row(list(), 0);
    answers.on_dialog = [](wxDialog* dialog) {
        auto* add = dynamic_cast<AddLanguageDialog*>(dialog);
        EXPECT_EQ(utf8(add->code->GetValue()), "de") << "opens with the language's values";
        EXPECT_EQ(utf8(add->name->GetValue()), "German");
        add->name->SetValue(wx("Deutsch"));
        return static_cast<int>(wxID_OK);
    };
    frame->on_rename_language(evt);
    EXPECT_EQ(codes(), (std::vector<std::string>{"de", "fr", "es"}));
    EXPECT_EQ(column(list(), 1)[0], "Deutsch");

    // New code: moves to the end with its translations; the current code stays as it was.
    select_row(list(), 0);
    answers.on_dialog = language_answer("de_AT", "Austrian German");
    frame->on_rename_language(evt);
    // Row 0 was de; under its new code it goes behind fr and es, so row 0 is fr in the steps that
    // follow.
    EXPECT_EQ(codes(), (std::vector<std::string>{"fr", "es", "de_AT"}));
    EXPECT_EQ(frame->state->languages.at("de_AT").translations.at("Hello"), "Hallo");
    EXPECT_EQ(frame->state->current_language_code, "de");
    EXPECT_TRUE(answers.boxes.empty());

    // Onto another language's code, or an unusable code: refused with a message.
    for (const char* code : {"es", "", "../x"}) {
        SCOPED_TRACE(code);
        answers.boxes.clear();
        select_row(list(), 0);
        // An empty code gets an error message here, whereas the add dialog passes over a blank one
        // in silence.
        answers.on_dialog = language_answer(code, "Name");
        frame->on_rename_language(evt);
        ASSERT_EQ(answers.boxes.size(), 1u);
        EXPECT_TRUE(answers.boxes[0].style & wxICON_ERROR);
        EXPECT_EQ(codes(), (std::vector<std::string>{"fr", "es", "de_AT"}));
        EXPECT_EQ(frame->state->languages.at("fr").name, "French");
    }

    // An empty name is taken as entered; Cancel changes nothing.
    select_row(list(), 0);
    // Renaming accepts the empty name, unlike adding, where a blank name adds nothing.
    answers.on_dialog = language_answer("fr", "");
    frame->on_rename_language(evt);
    EXPECT_EQ(frame->state->languages.at("fr").name, "");
    select_row(list(), 1);
    answers.on_dialog = language_answer("it", "Italian", wxID_CANCEL);
    frame->on_rename_language(evt);
    EXPECT_EQ(codes(), (std::vector<std::string>{"fr", "es", "de_AT"}));
}

TEST_F(languages_screen, DeleteAsksFirstAndContextMenuOffersTheCommands) {
    ModalAnswers answers;
    wxCommandEvent evt;
    add("de", "German");
    add("fr", "French");
    frame->state->current_language_code = "fr";
    show();
    frame->on_delete_language(evt);
    EXPECT_TRUE(answers.boxes.empty()) << "nothing selected: nothing asked";

    select_row(list(), 1);
    // Queues No for the first question only. The box must appear and both languages must still be
    // there afterwards.
    answers.box_answers.push_back(wxID_NO);
    frame->on_delete_language(evt);
    ASSERT_EQ(answers.boxes.size(), 1u);
    EXPECT_EQ(answers.boxes[0].message, "Delete this language?\n\nfr: French");
    EXPECT_EQ(answers.boxes[0].caption, "Confirm");
    EXPECT_EQ(codes(), (std::vector<std::string>{"de", "fr"}));

    // The pop-up menu: Open, Rename, Delete; its Delete asks the same question.
    std::vector<std::string> labels;
    // Records the labels of the first menu that opens and ignores later ones. Skip passes the
    // event on to other handlers.
    frame->Bind(wxEVT_MENU_OPEN, [&](wxMenuEvent& event) {
        if (wxMenu* menu = event.GetMenu(); menu && labels.empty())
            for (wxMenuItem* item : menu->GetMenuItems()) labels.push_back(utf8(item->GetItemLabelText()));
        event.Skip();
    });
    select_row(list(), 1);
    // The menu runs a loop of its own; a timer fires inside it and picks its third item.
    wxTimer keys;
    // No item is highlighted when the menu opens, so the three Down keys go to Open, Rename and
    // Delete, and Return picks the last. A new item above Delete would change the count.
    keys.Bind(wxEVT_TIMER, [](wxTimerEvent&) {
        wxUIActionSimulator sim;
        for (int i = 0; i < 3; ++i) sim.Char(WXK_DOWN);
        sim.Char(WXK_RETURN);
    });
    // Started before the key press, because `press_key` pumps events and may not return until the
    // menu closes. The half second gives the menu time to open.
    keys.StartOnce(500);
    press_key(WXK_F10, wxMOD_SHIFT);
    // The count is two because the question answered with No is still in `boxes`.
    ASSERT_TRUE(wait_until([&] { return answers.boxes.size() == 2; })) << "the menu's Delete was not reached";
    EXPECT_EQ(labels, (std::vector<std::string>{"Open", "Rename", "Delete"}));
    EXPECT_EQ(codes(), (std::vector<std::string>{"de"}));
    EXPECT_EQ(frame->state->current_language_code, "fr") << "left as it was";
    EXPECT_EQ(column(list(), 0), (std::vector<std::string>{"de"}));
}

TEST_F(languages_screen, OpenByButtonOrActivationShowsTheTranslationScreen) {
    add("de", "German");
    add("fr", "French");
    show();
    press("Open language");
    EXPECT_EQ(title(), "Languages") << "nothing selected: nothing opens";
    select_row(list(), 1);
    // Return in the list takes the activation path; the second half of the test opens the other
    // language with the button, so each path has to set the current code itself.
    press_key(WXK_RETURN);
    ASSERT_TRUE(wait_for_screen("Translations for French"));
    EXPECT_EQ(frame->state->current_language_code, "fr");
    press("Back");
    ASSERT_TRUE(wait_for_screen("Languages"));
    select_row(list(), 0);
    press("Open language");
    ASSERT_TRUE(wait_for_screen("Translations for German"));
    EXPECT_EQ(frame->state->current_language_code, "de");
}

TEST_F(languages_screen, ImportTakesOnlyTranslatedEntriesAndSaves) {
    ModalAnswers answers;
    add("de", "German");
    frame->state->languages.at("de").translations["Keep me"] = "Behalte mich";
    frame->state->languages.at("de").translations["Cancel"] = "Abbrechen";
    const auto po = root / "in" / "de.po";
    // Holds a header, a translated text of the project, an entry with an empty msgstr and a
    // translated text the project lacks. The literal is split after \x96 because the "ff" that
    // follows would otherwise be read as part of the hex escape.
    write_file(po,
               "msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=UTF-8\\n\"\n\n"
               "msgid \"Hello\"\nmsgstr \"Hallo\"\n\n"
               "msgid \"Cancel\"\nmsgstr \"\"\n\n"
               "msgid \"Open\"\nmsgstr \"\xc3\x96" "ffnen\"\n");
    show();

    // No row is selected yet, so a message appears and no chooser opens. The dialog count at the
    // end of the test depends on that.
    press("Import .po");
    ASSERT_EQ(answers.boxes.size(), 1u);
    EXPECT_EQ(answers.boxes[0].message, "Select a language first.");
    EXPECT_EQ(answers.boxes[0].caption, "No language");
    EXPECT_TRUE(answers.boxes[0].style & wxICON_INFORMATION);

    std::string chooser_title;
    answers.on_dialog = [&](wxDialog* dialog) {
        auto* chooser = dynamic_cast<wxFileDialog*>(dialog);
        if (chooser == nullptr) return static_cast<int>(wxID_CANCEL);
        chooser_title = utf8(chooser->GetMessage());
        EXPECT_EQ(utf8(chooser->GetWildcard()), "PO files (*.po)|*.po|All files (*.*)|*.*");
        return choose_in_chooser(chooser, po.string());
    };
    const auto cache = *frame->state->project_path();
    // The second round imports the same file over its own result and must report the same numbers:
    // the count is of entries taken, not of entries changed.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        answers.boxes.clear();
        select_row(list(), 0);
        press("Import .po");
        ASSERT_TRUE(wait_until([&] { return answers.boxes.size() == 1; }));
        EXPECT_EQ(chooser_title, "Import .po file");
        // Open is no text of the project: its translation is kept, but not counted.
        EXPECT_EQ(answers.boxes[0].message,
                  "Imported 1 translations.\n\nTranslations kept for texts this project does not have: 1.");
        EXPECT_EQ(answers.boxes[0].caption, "Imported");
        const Language& de = frame->state->languages.at("de");
        EXPECT_EQ(de.translations.at("Hello"), "Hallo");
        EXPECT_EQ(de.translations.at("Open"), "\xc3\x96" "ffnen");
        EXPECT_EQ(de.translations.at("Cancel"), "Abbrechen") << "an untranslated entry empties nothing";
        EXPECT_EQ(de.translations.at("Keep me"), "Behalte mich");
        // Save is never pressed in this test, so finding the translation on disk shows that the
        // import itself wrote the cache.
        ProjectState reread;
        ASSERT_TRUE(reread.load_for_root(root / "project", false));
        EXPECT_EQ(reread.languages.at("de").translations.at("Hello"), "Hallo");
    }
    EXPECT_TRUE(std::filesystem::exists(cache));

    // A chooser left with Cancel imports nothing; a file that is not UTF-8 is reported.
    answers.boxes.clear();
    answers.on_dialog = nullptr;
    select_row(list(), 0);
    press("Import .po");
    // A lone 0xe9 byte followed by a quote is not valid UTF-8, so reading the file must fail.
    write_file(po, "msgid \"Bad\"\nmsgstr \"caf\xe9\"\n");
    answers.on_dialog = [&](wxDialog* dialog) { return choose_in_chooser(dialog, po.string()); };
    select_row(list(), 0);
    press("Import .po");
    // Four choosers in all: one in each of the two rounds, the cancelled one and this one. Waiting
    // for the box as well makes sure the failure has been reported.
    ASSERT_TRUE(wait_until([&] { return answers.other_dialogs.size() == 4 && !answers.boxes.empty(); }));
    // Exactly one caption, so the cancelled chooser before it produced no message.
    EXPECT_EQ(answers.captions(), std::vector<std::string>{"Import failed"});
    EXPECT_FALSE(frame->state->languages.at("de").translations.contains("Bad"));
    EXPECT_EQ(title(), "Languages");
}

}  // namespace
}  // namespace lingwell::ui
