// The translation screen in the real window: layout, names and focus, the rows with their
// catalog comments and warnings, the filter and its state keywords, and editing one translation.
#include "model/project_state.hpp"
#include "workflow_fixture.hpp"

namespace lingwell::ui {
namespace {

using namespace test;

// The columns run from 0 to 10 on a single line and the replacement code is fixed, so the tests
// vary just the id, place, text, enabled flag, context and note.
StringFinding finding(std::int64_t id, const char* file, std::int64_t line, const char* text, bool enabled = true,
                      const char* context = "", const char* note = "") {
    return StringFinding{id, file, text, line, 0, line, 10, "_(\"x\")", enabled, context, note};
}

// SetUp only seeds the project state. Each test calls show() itself, so it can still change or
// save the state before the screen is filled from it.
class TranslationTest : public WorkflowTest {
protected:
    void SetUp() override {
        WorkflowTest::SetUp();
        frame->state->root_path = root / "project";
        frame->state->single_file_mode = false;
        // These eleven findings give four rows, in the order their texts first appear. "Only
        // disabled" has no enabled finding and gets no row, while the disabled "Hello {name}" at
        // main.py:20 shares the row of the enabled one at main.py:3.
        auto& f = frame->state->findings;
        f.push_back(finding(1, "main.py", 3, "Hello {name}", true, "greeting"));
        f.push_back(finding(2, "main.py", 9, "Only disabled", false));
        f.push_back(finding(3, "dialogs.py", 4, "Save", true, "", "toolbar"));
        f.push_back(finding(4, "main.py", 12, "Quit"));
        f.push_back(finding(5, "main.py", 20, "Hello {name}", false));
        for (int i = 0; i < 5; ++i) f.push_back(finding(6 + i, "more.py", 30 + i, "Save"));
        f.push_back(finding(11, "main.py", 40, "Spaces"));
        Language german{"de", "German", {}};
        // {nom} in place of {name} sets off two warnings at once, one for the missing placeholder
        // and one for the extra one.
        german.translations["Hello {name}"] = "Hallo {nom}";
        german.translations["Save"] = "Speichern";
        // A translation of blanks only: it is stored and shown as it stands but counts as
        // untranslated.
        german.translations["Spaces"] = "   ";
        frame->state->languages.insert_or_assign("de", german);
        frame->state->languages.insert_or_assign("fr", Language{"fr", "French", {}});
        frame->state->current_language_code = "de";
    }
    // A failed ASSERT here leaves only this helper, and the calling test runs on.
    void show() {
        frame->show_translation_screen();
        ASSERT_TRUE(wait_for_screen("Translations for German"));
        settle();
    }
    // Looked up by name on each call, so the tests hold no pointer to a control between steps.
    VirtualList* list() const { return shown<VirtualList>("Translations"); }
    wxTextCtrl* filter() const { return shown<wxTextCtrl>("Filter translations"); }
};

using translation_screen = TranslationTest;

TEST_F(translation_screen, LayoutRowsCommentsAndWarnings) {
    show();
    std::vector<wxWindow*> controls = shown_controls();
    // The order matters below: index 1 is the filter, 2 the list and 3 to 7 the five buttons.
    ASSERT_EQ(controls.size(), 8u);
    auto* box = dynamic_cast<wxTextCtrl*>(controls[1]);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(utf8(box->GetName()), "Filter translations");
    EXPECT_EQ(utf8(box->GetHint()), "Filter: text, warning, untranslated, translated");
    auto* rows = dynamic_cast<VirtualList*>(controls[2]);
    ASSERT_NE(rows, nullptr);
    EXPECT_EQ(utf8(rows->GetName()), "Translations");
    const char* titles[] = {"English", "Translation", "Context", "Warnings"};
    ASSERT_EQ(rows->GetColumnCount(), 4u);
    for (unsigned i = 0; i < 4; ++i) EXPECT_EQ(utf8(rows->GetColumn(i)->GetTitle()), titles[i]);
    // The columns fit the window, narrowed alike (English and Translation stay equal and wider
    // than Context); Warnings, last, takes the rest.
    settle();
    // The sum may fall short of the client width by less than 40 pixels: at a width of 800, totals
    // from 761 to 800 pass.
    int total = 0;
    for (unsigned i = 0; i < 4; ++i) total += rows->GetColumn(i)->GetWidth();
    EXPECT_LE(total, rows->GetClientSize().x);
    EXPECT_GT(total, rows->GetClientSize().x - 40);
    EXPECT_EQ(rows->GetColumn(0)->GetWidth(), rows->GetColumn(1)->GetWidth());
    EXPECT_GT(rows->GetColumn(1)->GetWidth(), rows->GetColumn(2)->GetWidth());
    EXPECT_GE(rows->GetColumn(3)->GetWidth(), 200) << "long warnings stay readable";
    const char* labels[] = {"Edit translation", "Translate using AI", "AI settings", "Save", "Back"};
    for (int i = 0; i < 5; ++i) {
        auto* b = dynamic_cast<wxButton*>(controls[3 + i]);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(utf8(b->GetLabel()), labels[i]);
        EXPECT_EQ(utf8(b->GetName()), labels[i]);
    }
    EXPECT_TRUE(wait_for_focus(box));

    const auto table = cells(rows);
    ASSERT_EQ(table.size(), 4u);
    // The third column joins the places of all findings with this text, each followed by its
    // context. The disabled finding's place, main.py:20, is listed too.
    EXPECT_EQ(table[0], (std::vector<std::string>{"Hello {name}", "Hallo {nom}",
                                                  "main.py:3 | greeting | main.py:20",
                                                  "missing placeholders: {name}; extra placeholders: {nom}"}));
    EXPECT_EQ(table[1][0], "Save");
    // The limit counts places, not notes: "toolbar" stands between them without using one up, and
    // more.py:34 is the place left out.
    EXPECT_EQ(table[1][2],
              "dialogs.py:4 | toolbar | more.py:30 | more.py:31 | more.py:32 | more.py:33")
        << "five places at most";
    EXPECT_EQ(table[1][3], "");
    // German has no entry for "Quit", which gives the same warning as the blank entry for "Spaces"
    // in the next row.
    EXPECT_EQ(table[2], (std::vector<std::string>{"Quit", "", "main.py:12", "empty translation"}));
    EXPECT_EQ(table[3], (std::vector<std::string>{"Spaces", "   ", "main.py:40", "empty translation"}));
    save_screenshot("translation_screen");

    press("Back");
    EXPECT_TRUE(wait_for_screen("Languages"));
}

TEST_F(translation_screen, FilterKeywordsAndTextSearch) {
    show();
    struct Case {
        const char* filter;
        std::vector<std::string> texts;
    };
    // A state word counts only when it is the whole filter, apart from case and outer spaces:
    // "translated now" is searched as plain text and finds nothing. Plain text is matched against
    // the translation ("speich"), the places and notes ("dialogs.py", "toolbar") and the warnings
    // ("empty").
    const Case cases[] = {
        {"", {"Hello {name}", "Save", "Quit", "Spaces"}},
        {"untranslated", {"Quit", "Spaces"}},
        {"  UNTRANSLATED ", {"Quit", "Spaces"}},
        {"translated", {"Hello {name}", "Save"}},
        {"Translated", {"Hello {name}", "Save"}},
        {"warning", {"Hello {name}", "Quit", "Spaces"}},
        {"warnings", {"Hello {name}", "Quit", "Spaces"}},
        {"translated now", {}},
        {"dialogs.py", {"Save"}},
        {"toolbar", {"Save"}},
        {"speich", {"Save"}},
        {"extra placeholders", {"Hello {name}"}},
        {"empty", {"Quit", "Spaces"}},
        {"only disabled", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filter);
        type_filter(filter(), c.filter);
        EXPECT_EQ(column(list(), 0), c.texts);
        // The frame's own list of visible texts must agree with the rows drawn, in the same order.
        EXPECT_EQ(frame->visible_translation_strings(), c.texts);
    }
}

// A German user types the state words the German hint shows; the English ones still work.
TEST_F(translation_screen, FilterKeywordsInTheInterfaceLanguage) {
    // The screen is built before the German catalog goes in, because show() waits for the English
    // title and filter() and list() look for English names.
    show();
    install_translation_from(LINGWELL_BINARY_DIR "/src/ui/locale", std::vector<std::string>{"de"});
    struct Case {
        const char* filter;
        std::vector<std::string> texts;
    };
    // "Übersetzt " also checks that case is ignored beyond ASCII and that a trailing space is
    // dropped.
    const Case cases[] = {
        {"unübersetzt", {"Quit", "Spaces"}},
        {"Übersetzt ", {"Hello {name}", "Save"}},
        {"warnung", {"Hello {name}", "Quit", "Spaces"}},
        {"translated", {"Hello {name}", "Save"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filter);
        // SetValue sends a text event as typing does, so the list is filtered again.
        filter()->SetValue(wx(c.filter));
        EXPECT_EQ(column(list(), 0), c.texts);
    }
    // The loop uses EXPECT and not ASSERT, so a failed case still reaches this reset.
    reset_translation();
}

TEST_F(translation_screen, EditStoresTheValueAsTypedAndRefills) {
    ModalAnswers answers;
    frame->state->save();
    // The bytes of the saved project, compared at the end of the test after several edits.
    const std::string cached = read_file(*frame->state->project_path());
    show();

    press("Edit translation");
    EXPECT_TRUE(answers.other_dialogs.empty()) << "nothing selected: no dialog";

    std::string shown_english, shown_translation;
    // The line break and the trailing spaces would show any trimming on the way to the stored
    // translation.
    std::string typed = "Verlassen\n  ";
    int button = wxID_OK;
    // The handler captures by reference, so later changes to `typed` and `button` steer the next
    // dialog without a new handler. The cast below keeps both returns an int, as a lambda with a
    // deduced return type needs.
    answers.on_dialog = [&](wxDialog* dialog) {
        auto* edit = dynamic_cast<EditTranslationDialog*>(dialog);
        if (edit == nullptr) return static_cast<int>(wxID_CANCEL);
        shown_translation = utf8(edit->translation_box->GetValue());
        edit->translation_box->SetValue(wx(typed));
        return button;
    };
    type_filter(filter(), "untranslated");
    ASSERT_EQ(column(list(), 0), (std::vector<std::string>{"Quit", "Spaces"}));
    // Row 1 of the filtered list is "Spaces", which is row 3 of the full one, so the edit must go
    // by the visible rows.
    select_row(list(), 1);
    press_key(WXK_RETURN);  // activation opens the editor too
    ASSERT_EQ(answers.other_dialogs.size(), 1u);
    EXPECT_EQ(answers.other_dialogs[0], "Edit translation");
    EXPECT_EQ(shown_translation, "   ");
    EXPECT_EQ(frame->state->languages.at("de").translations.at("Spaces"), "Verlassen\n  ");
    EXPECT_EQ(column(list(), 0), (std::vector<std::string>{"Quit"})) << "the row left the filtered list";
    EXPECT_EQ(list()->selected_rows(), std::vector<std::size_t>{0}) << "the row that took its place";

    // Cancel changes nothing; an emptied box stores an empty translation.
    type_filter(filter(), "");
    // With the filter cleared, row 1 is "Save".
    select_row(list(), 1);
    button = wxID_CANCEL;
    press("Edit translation");
    EXPECT_EQ(frame->state->languages.at("de").translations.at("Save"), "Speichern");
    typed = "";
    button = wxID_OK;
    select_row(list(), 1);
    press("Edit translation");
    EXPECT_EQ(shown_translation, "Speichern");
    // The entry stays in the map with an empty value; had it been erased, at() would throw.
    EXPECT_EQ(frame->state->languages.at("de").translations.at("Save"), "");
    EXPECT_EQ(cells(list())[1][3], "empty translation");
    EXPECT_EQ(read_file(*frame->state->project_path()), cached) << "editing does not save";
}

// After an edit the keyboard stays on the edited row, whether the edit came from the button or
// from Enter on the row: Enter edits it again and Down moves on from it.
TEST_F(translation_screen, EditedRowKeepsTheKeyboardFocus) {
    ModalAnswers answers;
    answers.on_dialog = [](wxDialog* dialog) {
        auto* edit = dynamic_cast<EditTranslationDialog*>(dialog);
        if (edit == nullptr) return static_cast<int>(wxID_CANCEL);
        // Each accepted edit adds one "!", so the stored text tells how many edits took place.
        edit->translation_box->SetValue(edit->translation_box->GetValue() + wx("!"));
        return static_cast<int>(wxID_OK);
    };
    show();
    select_row(list(), 1);
    press("Edit translation");
    ASSERT_EQ(answers.other_dialogs.size(), 1u);
    EXPECT_EQ(frame->state->languages.at("de").translations.at("Save"), "Speichern!");
    // The key presses below go to the focused window, so the list must have the focus first.
    EXPECT_TRUE(wait_for_focus(list())) << "the focus stayed on the button";
    EXPECT_EQ(list()->selected_rows(), std::vector<std::size_t>{1});
    // The focused row is checked apart from the selected one, since arrow keys move on from the
    // focused row.
    EXPECT_EQ(list()->focused_row(), std::optional<std::size_t>(1));

    press_key(WXK_RETURN);
    ASSERT_EQ(answers.other_dialogs.size(), 2u) << "Enter on the edited row edits it again";
    EXPECT_EQ(frame->state->languages.at("de").translations.at("Save"), "Speichern!!");
    EXPECT_EQ(list()->focused_row(), std::optional<std::size_t>(1));
    press_key(WXK_DOWN);
    // Row 2 is "Quit". The test polls for the selection instead of expecting it right after the
    // key press.
    EXPECT_TRUE(wait_until([&] { return list()->selected_rows() == std::vector<std::size_t>{2}; }))
        << "Down moves on from the edited row";
}

TEST_F(translation_screen, EmptyTextIsListedButNotEdited) {
    ModalAnswers answers;
    // Put at the front and before show(), so the empty text becomes row 0. In PO catalogs the
    // empty msgid belongs to the header entry.
    frame->state->findings.insert(frame->state->findings.begin(), finding(20, "main.py", 1, ""));
    show();
    ASSERT_EQ(column(list(), 0).front(), "");
    select_row(list(), 0);
    press("Edit translation");
    EXPECT_TRUE(answers.other_dialogs.empty());
    // Pressing the button must not add an empty key to the translations either.
    EXPECT_FALSE(frame->state->languages.at("de").translations.contains(""));
}

}  // namespace
}  // namespace lingwell::ui
