// The review screen on a real display: its controls, names and focus, the list's rows, typing
// in the filter box, the sort/filter dialog, the selection kept across refills, and the
// Ctrl+Up / Ctrl+Down keys.
#ifdef __WXGTK__
#include <atk/atk.h>
#include <gtk/gtk.h>
#endif
#include <wx/access.h>
#include <wx/choice.h>
#include <wx/stattext.h>

#include "review_fixture.hpp"

namespace lingwell::ui {
namespace {

using namespace test;

class review_list : public ReviewTest {
protected:
    // Shows the review screen over the given findings.
    void show(std::vector<StringFinding> findings) {
        frame->state->findings = std::move(findings);
        frame->state->files.insert_or_assign("a.py", "line one\nline two\n");
        frame->show_review_screen();
        ASSERT_TRUE(wait_for_focus(frame->sort_filter_btn));
    }
    std::vector<std::string> shown_texts() { return column(4); }
    void focus_list() {
        frame->findings_list->SetFocus();
        ASSERT_TRUE(wait_for_focus(frame->findings_list));
    }
};

std::vector<StringFinding> five() {
    return {make_finding(1, "a.py", 1, "Alpha"), make_finding(2, "a.py", 2, "Beta"),
            make_finding(3, "b.py", 3, "Gamma", "Low", false), make_finding(4, "b.py", 4, "Delta"),
            make_finding(5, "c.py", 7, "Epsilon", "Medium")};
}

TEST_F(review_list, ScreenControlsNamesColumnsAndFocus) {
    std::vector<StringFinding> findings = five();
    findings[4].warnings = {"first warning", "second warning"};
    show(findings);
    EXPECT_TRUE(has_focus(frame->sort_filter_btn)) << "focus on Sort/filter, not the filter box or the list";

    // The children's order is the Tab order, which is the reading order: title, Sort/filter
    // (drawn above the filter box), filter box, list, then the row.
    std::vector<wxWindow*> controls;
    for (wxWindow* child : frame->panel->GetChildren())
        if (alive(child)) controls.push_back(child);
    ASSERT_EQ(controls.size(), 10u);
    EXPECT_EQ(utf8(dynamic_cast<wxStaticText*>(controls[0])->GetLabel()), "Review strings to translate");
    EXPECT_EQ(controls[1], static_cast<wxWindow*>(frame->sort_filter_btn));
    EXPECT_EQ(controls[2], static_cast<wxWindow*>(frame->filter_box));
    EXPECT_EQ(controls[3], static_cast<wxWindow*>(frame->findings_list));
    const char* labels[] = {"Add string", "Rescan source", "Preview diff", "Apply generated output", "Languages", "Cancel"};
    for (int i = 0; i < 6; ++i) {
        auto* button = dynamic_cast<wxButton*>(controls[4 + i]);
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(utf8(button->GetLabel()), labels[i]);
        EXPECT_EQ(utf8(button->GetName()), labels[i]);
    }
    EXPECT_EQ(utf8(frame->filter_box->GetName()), "Filter strings");
    EXPECT_EQ(utf8(frame->filter_box->GetHint()), "Filter by text, file, context, warning, translated, untranslated");
    EXPECT_EQ(utf8(frame->sort_filter_btn->GetName()), "Sort/filter");
    EXPECT_EQ(utf8(frame->findings_list->GetName()), "Strings found");
    // Sort/filter spans the width, above the filter box.
    EXPECT_LT(frame->sort_filter_btn->GetPosition().y, frame->filter_box->GetPosition().y);
    EXPECT_EQ(frame->sort_filter_btn->GetSize().x, frame->filter_box->GetSize().x);

    const char* titles[] = {"Use", "Confidence", "File", "Line", "English", "Replacement", "Context", "Why", "Warnings"};
    const int widths[] = {55, 90, 180, 60, 300, 300, 170, 180, 220};
    ASSERT_EQ(frame->findings_list->GetColumnCount(), 9u);
    for (unsigned i = 0; i < 9; ++i) {
        SCOPED_TRACE(titles[i]);
        EXPECT_EQ(utf8(frame->findings_list->GetColumn(i)->GetTitle()), titles[i]);
        EXPECT_EQ(frame->findings_list->GetColumn(i)->GetWidth(), widths[i]);
    }
    EXPECT_EQ(column(0), (std::vector<std::string>{"Yes", "Yes", "No", "Yes", "Yes"}));
    EXPECT_EQ(column(1)[2], "Low");
    EXPECT_EQ(column(3)[4], "7");
    EXPECT_EQ(column(8)[4], "first warning; second warning");
    EXPECT_EQ(column(8)[0], "");
    EXPECT_EQ(column(5)[0], "_(\"Alpha\")");
    EXPECT_TRUE(selected_rows().empty());
}

TEST_F(review_list, TypingInTheFilterBoxRefillsAtEveryKeystroke) {
    show(five());
    frame->filter_box->SetFocus();
    ASSERT_TRUE(wait_for_focus(frame->filter_box));
    type_text("ta");
    EXPECT_EQ(shown_texts(), (std::vector<std::string>{"Beta", "Delta"}));
    type_text("x");
    EXPECT_TRUE(shown_texts().empty());
    press_key(WXK_BACK);
    EXPECT_EQ(shown_texts(), (std::vector<std::string>{"Beta", "Delta"}));
    press_key(WXK_BACK);
    press_key(WXK_BACK);
    EXPECT_EQ(shown_texts().size(), 5u);
}

TEST_F(review_list, SortFilterDialogSetsTheViewAndCancelKeepsIt) {
    show(five());
    ModalScript script;
    std::vector<std::string> seen_title;
    auto choose = [&](int show_at, int confidence_at, int sort_at, int end_with) {
        script.drive = [&, show_at, confidence_at, sort_at, end_with](wxDialog& dialog) {
            seen_title.push_back(utf8(dialog.GetTitle()));
            std::vector<wxChoice*> choices = find_all<wxChoice>(&dialog);
            ASSERT_EQ(choices.size(), 3u);
            std::vector<std::string> labels;
            for (wxStaticText* label : find_all<wxStaticText>(&dialog)) labels.push_back(utf8(label->GetLabel()));
            EXPECT_EQ(labels, (std::vector<std::string>{"Show", "Confidence", "Sort by"}));
            EXPECT_EQ(choices[2]->GetCount(), 5u);
            EXPECT_EQ(utf8(choices[2]->GetString(3)), "Text A to Z");
            choices[0]->SetSelection(show_at);
            choices[1]->SetSelection(confidence_at);
            choices[2]->SetSelection(sort_at);
            click_button_id(dialog, end_with);
        };
        click(frame->sort_filter_btn);
        wait_until([&] { return !wxTheApp->GetTopWindow() || wxTheApp->GetTopWindow() == frame; });
        settle();
    };
    choose(1, 0, 3, wxID_OK);  // Enabled, All, Text A to Z
    EXPECT_EQ(seen_title, std::vector<std::string>{"Sort/filter strings"});
    EXPECT_EQ(frame->finding_enabled_filter, "Enabled");
    EXPECT_EQ(frame->finding_sort_mode, "Text A to Z");
    EXPECT_EQ(shown_texts(), (std::vector<std::string>{"Alpha", "Beta", "Delta", "Epsilon"}));

    choose(2, 3, 0, wxID_CANCEL);  // changed, then cancelled
    EXPECT_EQ(frame->finding_enabled_filter, "Enabled");
    EXPECT_EQ(frame->finding_confidence_filter, "All");
    EXPECT_EQ(shown_texts(), (std::vector<std::string>{"Alpha", "Beta", "Delta", "Epsilon"}));

    // The view outlives the screen.
    frame->show_load_screen();
    show(five());
    EXPECT_EQ(shown_texts(), (std::vector<std::string>{"Alpha", "Beta", "Delta", "Epsilon"}));
}

TEST_F(review_list, SelectionAndFocusSurviveARefill) {
    show(five());
    click_row(1);
    click_row(3, wxMOD_CONTROL);
    EXPECT_EQ(selected_rows(), (std::vector<std::size_t>{1, 3}));
    EXPECT_EQ(frame->finding_selection_keys.size(), 2u);
    EXPECT_EQ(frame->last_finding_key->text, "Delta");

    // A refill that moves rows: the same findings stay selected, the focus stays on Delta.
    frame->finding_sort_mode = "Text A to Z";
    frame->populate_findings();
    EXPECT_EQ(shown_texts(), (std::vector<std::string>{"Alpha", "Beta", "Delta", "Epsilon", "Gamma"}));
    EXPECT_EQ(selected_rows(), (std::vector<std::size_t>{1, 2}));
    EXPECT_EQ(frame->findings_list->focused_row(), std::optional<std::size_t>(2));

    // Typing a filter hides Beta: only Delta stays selected; clearing the filter does not bring
    // back a selection the user no longer sees.
    frame->filter_box->SetValue(wx("elt"));
    EXPECT_EQ(shown_texts(), std::vector<std::string>{"Delta"});
    EXPECT_EQ(selected_rows(), std::vector<std::size_t>{0});
    frame->filter_box->SetValue(wxString());
    EXPECT_EQ(selected_rows(), std::vector<std::size_t>{2});

    // Coming back to the screen selects nothing and focuses the remembered finding.
    frame->show_load_screen();
    frame->show_review_screen();
    EXPECT_TRUE(selected_rows().empty());
    EXPECT_EQ(frame->findings_list->focused_row(), std::optional<std::size_t>(2));
    ASSERT_EQ(frame->selected_findings().size(), 1u);
    EXPECT_EQ(frame->selected_finding()->text, "Delta") << "commands act on the focused finding";
}

// After a delete the user's place is the row that followed the deleted one, or the last row
// when the deleted one ended the list: selected, focused and the one commands act on.
TEST_F(review_list, DeleteLeavesTheNextRowSelected) {
    show(five());
    click_row(1);
    frame->on_delete_finding(*std::make_unique<wxCommandEvent>());
    EXPECT_EQ(shown_texts(), (std::vector<std::string>{"Alpha", "Gamma", "Delta", "Epsilon"}));
    EXPECT_EQ(selected_rows(), std::vector<std::size_t>{1});
    EXPECT_EQ(frame->findings_list->focused_row(), std::optional<std::size_t>(1));
    ASSERT_EQ(frame->selected_findings().size(), 1u);
    EXPECT_EQ(frame->selected_finding()->text, "Gamma");

    click_row(3);
    frame->on_delete_finding(*std::make_unique<wxCommandEvent>());
    EXPECT_EQ(shown_texts(), (std::vector<std::string>{"Alpha", "Gamma", "Delta"}));
    EXPECT_EQ(selected_rows(), std::vector<std::size_t>{2});
    EXPECT_EQ(frame->selected_finding()->text, "Delta");
}

TEST_F(review_list, TwinFindingsAreSelectedTogetherAndTheUpperGetsTheFocus) {
    std::vector<StringFinding> findings = five();
    findings.push_back(make_finding(6, "a.py", 2, "Beta"));  // same key as finding 2
    show(findings);
    click_row(5);
    frame->populate_findings();
    EXPECT_EQ(selected_rows(), (std::vector<std::size_t>{1, 5}));
    EXPECT_EQ(frame->findings_list->focused_row(), std::optional<std::size_t>(1));
}

// What a screen reader reads of one cell: on GTK the tree view's accessible table; on Windows,
// where a row is one accessible child named after its first text column, that row's name.
std::string accessible_cell(VirtualList* list, int row, int column) {
#ifdef __WXGTK__
    AtkObject* table = gtk_widget_get_accessible(list->GtkGetTreeView());
    AtkObject* cell = atk_table_ref_at(ATK_TABLE(table), row, column);
    if (cell == nullptr) return "<none>";
    std::string name = atk_object_get_name(cell) ? atk_object_get_name(cell) : "";
    g_object_unref(cell);
    return name;
#else
    if (column != 0) return "<no accessible of its own>";
    wxAccessible* accessible = list->GetOrCreateAccessible();
    wxString name;
    if (accessible == nullptr || accessible->GetName(row + 1, &name) != wxACC_OK) return "<none>";
    return utf8(name);
#endif
}

TEST_F(review_list, CtrlUpEnablesAndCtrlDownDisables) {
    show(five());
    focus_list();
    ModalScript script;
    // Nothing selected or focused: nothing changes, the key is consumed.
    frame->last_finding_key.reset();
    press_key(WXK_UP, wxMOD_CONTROL);
    EXPECT_TRUE(script.boxes.empty());

    click_row(2);  // Gamma, disabled
    EXPECT_EQ(accessible_cell(frame->findings_list, 2, 0), "No");
    press_key(WXK_UP, wxMOD_CONTROL);
    EXPECT_TRUE(frame->state->findings[2].enabled);
    EXPECT_EQ(column(0)[2], "Yes");
    EXPECT_EQ(accessible_cell(frame->findings_list, 2, 0), "Yes") << "a screen reader reads the new cell";
    EXPECT_EQ(selected_rows(), std::vector<std::size_t>{2}) << "the row stays selected";
    press_key(WXK_DOWN, wxMOD_CONTROL | wxMOD_SHIFT);
    EXPECT_FALSE(frame->state->findings[2].enabled);
    EXPECT_EQ(selected_rows(), std::vector<std::size_t>{2}) << "the key never reaches the list";
    press_key(WXK_DOWN);
    EXPECT_EQ(selected_rows(), std::vector<std::size_t>{3}) << "plain arrows still move";
    EXPECT_TRUE(script.boxes.empty());
}

// A tab inside a text is shown as the whitespace up to the next tab stop, as GTK's list draws
// it; the Windows list would draw the bare character as a box for a missing glyph.
TEST_F(review_list, TabInsideACellIsShownAsWhitespace) {
    struct Case {
        const char* text;
        const char* gtk;      // the cell as the list gets it on GTK, which expands tabs itself
        const char* windows;  // expanded to stops every 8 characters
    };
    const Case cases[] = {
        {"Name:\tValue", "Name:\tValue", "Name:   Value"},
        {"\tindented", "\tindented", "        indented"},
        {"12345678\tnext", "12345678\tnext", "12345678        next"},
        {"a\tb\tc", "a\tb\tc", "a       b       c"},
        {"line\n\tmore", "line\\n\tmore", "line\\n  more"},
        {"no tab", "no tab", "no tab"},
    };
    std::vector<StringFinding> findings;
    for (const Case& c : cases)
        findings.push_back(make_finding(static_cast<std::int64_t>(findings.size()) + 1, "a.py",
                                        static_cast<std::int64_t>(findings.size()) + 1, c.text));
    show(findings);
    save_screenshot("review_tab_in_cell");
    const std::vector<std::string> shown = shown_texts();
    ASSERT_EQ(shown.size(), std::size(cases));
    for (std::size_t i = 0; i < shown.size(); ++i) {
#ifdef __WXMSW__
        EXPECT_EQ(shown[i], cases[i].windows) << cases[i].text;
#else
        EXPECT_EQ(shown[i], cases[i].gtk) << cases[i].text;
#endif
    }
}

TEST_F(review_list, EmptyProjectShowsAnEmptyList) {
    show({});
    EXPECT_EQ(frame->findings_list->row_count(), 0u);
    EXPECT_TRUE(frame->selected_findings().empty());
}

}  // namespace
}  // namespace lingwell::ui
