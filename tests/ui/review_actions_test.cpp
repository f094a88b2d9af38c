// The finding actions from the pop-up menu, the keys, row activation and the "Add string"
// button; the matching-findings prompt with its four wordings; the source context view.
#include <wx/checkbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <functional>
#include <memory>

#include "review_fixture.hpp"
#include "ui/dialogs/edit_finding_dialog.hpp"
#include "ui/review_matching.hpp"

namespace lingwell::ui {
namespace {

using namespace test;

// Acts on the findings list as a user would and compares the results in frame->state->findings
// with what the list columns show. The review_actions tests start from a loaded project copy with
// nine findings, select rows, then use the menu, a key or a button. A ModalScript answers message
// boxes and runs its drive function on other dialogs; answers and drive must be set before the
// action that opens the window, and boxes records what was asked. The plain tests at the end skip
// the loaded project: two fill a bare frame by hand and call its methods directly, and the last
// only formats locations.
const std::vector<std::string> kMenu = {"View source context", "Edit", "Delete", "Enable",
                                        "Disable", "Toggle use", "Toggle plural"};

class review_actions : public ReviewTest {
protected:
    // A fatal failure here keeps the test body from running. That matters because the tests use
    // fixed row numbers, which mean nothing unless exactly nine findings were loaded.
    void SetUp() override {
        ReviewTest::SetUp();
        load_folder(project.root(), script);
        ASSERT_TRUE(on_review_screen());
        ASSERT_EQ(frame->state->findings.size(), 9u);
    }
    // The index counts in state->findings, and the tests use the same number for the list row, so
    // both must be in the same order. Adding or deleting findings may invalidate the reference.
    StringFinding& finding(std::size_t index) { return frame->state->findings[index]; }

    // Opens the pop-up menu from the keyboard (or with a right click on `row`) and chooses
    // the item at `index`; the labels seen go to `menu_labels`.
    void choose_from_menu(std::size_t index, std::optional<std::size_t> right_click_row = std::nullopt) {
        // The pop-up runs a loop of its own that serves native timers but not the toolkit's
        // deferred calls, so the menu is driven from a native timer.
        struct Chooser {
            std::size_t index;
            std::vector<std::string>* labels;
            bool chose = false;
            int attempts = 0;
        };
        // Shared with the timer callback, so the counters stay alive for whichever of the two
        // finishes last, even if the wait below gives up first.
        auto chooser = std::make_shared<Chooser>(Chooser{index, &menu_labels});
        menu_labels.clear();
        // Returning true asks for another tick and false ends the timer. At 20 ms a tick, 250
        // attempts give the menu about five seconds to appear.
        repeat_in_native_loops(std::chrono::milliseconds(20), [chooser] {
            if (++chooser->attempts > 250) return false;
            std::vector<std::string> shown = shown_popup_labels();
            // No labels means the pop-up is not open yet; keys sent now would go to the list
            // instead.
            if (shown.empty()) return true;
            *chooser->labels = shown;
            wxUIActionSimulator sim;
            // The first Down lands on item 0, so an item needs index + 1 presses: one for "View
            // source context" at 0, five for "Disable" at 4.
            for (std::size_t i = 0; i <= chooser->index; ++i) sim.Char(WXK_DOWN);
            sim.Char(WXK_RETURN);
            chooser->chose = true;
            return false;
        });
        if (right_click_row) {
            // The plain click selects the row and leaves the pointer on it, and the right click
            // then happens at that same spot. It also replaces a multiple selection, so tests with
            // several rows use the keyboard path.
            click_row(*right_click_row);
            wxUIActionSimulator sim;
            sim.MouseClick(wxMOUSE_BTN_RIGHT);
        } else {
            // Opening from the keyboard keeps the rows selected so far. The list must have the
            // focus first, or the menu key goes elsewhere.
            frame->findings_list->SetFocus();
            wait_for_focus(frame->findings_list);
            press_key(WXK_MENU);
        }
        // The wait ends on success or on giving up, so a missing menu is reported by the next
        // check instead of by a longer timeout.
        EXPECT_TRUE(wait_until([&] { return chooser->chose || chooser->attempts > 250; }));
        EXPECT_TRUE(chooser->chose) << "no pop-up menu appeared";
        settle();
    }

    ProjectCopy project{"plain"};
    ModalScript script;
    std::vector<std::string> menu_labels;
};

TEST_F(review_actions, MenuOffersSevenItemsAndEnableAndDisableWork) {
    click_row(2);  // "Save changes"
    choose_from_menu(4);  // Disable
    EXPECT_EQ(menu_labels, kMenu);
    EXPECT_FALSE(finding(2).enabled);
    EXPECT_EQ(column(0)[2], "No");
    // The row is still selected after its "Use" state changed, so a second action can follow
    // without selecting again.
    EXPECT_EQ(selected_rows(), std::vector<std::size_t>{2});

    // Enabling a finding searches for other disabled ones with the same text. None exists for this
    // row, so no question may appear.
    choose_from_menu(3, 2);  // Enable, from a right click on the row
    EXPECT_EQ(menu_labels, kMenu);
    EXPECT_TRUE(finding(2).enabled);
    EXPECT_TRUE(script.boxes.empty()) << "no other disabled \"Save changes\"";
}

TEST_F(review_actions, ToggleUseAndTogglePlural) {
    click_row(0);
    click_row(2, wxMOD_CONTROL);
    // Rows 0 and 2 start in opposite states, which shows that each selected finding is flipped by
    // itself and not set to one common value.
    finding(2).enabled = false;
    choose_from_menu(5);  // Toggle use: they swap
    EXPECT_FALSE(finding(0).enabled);
    EXPECT_TRUE(finding(2).enabled);

    // "Open file" (row 0) is disabled now; toggling row 1 off and on offers it back.
    click_row(1);
    finding(1).enabled = false;
    // No refuses only the matching row 0; row 1 was enabled by the toggle itself and stays
    // enabled.
    script.answers = {wxID_NO};
    choose_from_menu(5);
    ASSERT_EQ(script.boxes.size(), 1u);
    EXPECT_EQ(script.boxes[0].caption, "Enable matching strings?");
    EXPECT_EQ(script.boxes[0].message,
              "I found one other disabled instance of:\n\nOpen file\n\nLocation: app.py:6\n\nEnable it too?");
    // The mask checks that these flags are present and leaves room for others in the style.
    EXPECT_EQ(script.boxes[0].style & (wxYES_NO | wxICON_QUESTION), wxYES_NO | wxICON_QUESTION);
    EXPECT_TRUE(finding(1).enabled);
    EXPECT_FALSE(finding(0).enabled) << "answered No";

    click_row(4);  // "Copied {count} files"
    choose_from_menu(6);  // Toggle plural
    EXPECT_TRUE(finding(4).is_plural);
    // The suggestion appends an s to the text as it is, so "files" becomes "filess". The {count}
    // placeholder supplies the third argument of the _n call.
    EXPECT_EQ(finding(4).plural_text, "Copied {count} filess");
    EXPECT_EQ(finding(4).plural_replacement, "_n(\"Copied {count} files\", \"Copied {count} filess\", count)");
    EXPECT_EQ(column(8)[4], "plural candidate; review ngettext suggestion");
    EXPECT_EQ(column(5)[4], finding(4).plural_replacement) << "the call the output writes";
    choose_from_menu(6);
    EXPECT_FALSE(finding(4).is_plural);
    EXPECT_EQ(finding(4).plural_text, "Copied {count} filess") << "kept for switching back";
    EXPECT_EQ(column(8)[4], "");
}

TEST_F(review_actions, EditFromMenuAndByActivation) {
    click_row(3);  // "Ready when you are"
    script.drive = [](wxDialog& dialog) {
        // A cast to a reference throws if some other kind of dialog opens, so the test cannot go
        // on with the wrong one.
        auto& edit = dynamic_cast<EditFindingDialog&>(dialog);
        ASSERT_TRUE(wait_for_focus(edit.text));
        // Selects the old text so that the typed text replaces it.
        press_key('A', wxMOD_CONTROL);
        type_text("Ready {name}");
        click_button_id(dialog, wxID_OK);
    };
    choose_from_menu(1);
    EXPECT_EQ(script.other_dialogs, 1);
    EXPECT_EQ(finding(3).text, "Ready {name}");
    EXPECT_EQ(column(4)[3], "Ready {name}");
    EXPECT_EQ(column(5)[3], "_(\"Ready {name}\")") << "the plain call follows the text";
    // The replacement was rebuilt from the new text and so contains {name} too, which leaves
    // nothing to warn about.
    EXPECT_EQ(column(8)[3], "");
    EXPECT_EQ(selected_rows(), std::vector<std::size_t>{3}) << "selected under its new key";

    // Enter on the row opens the same dialog; Cancel changes nothing.
    script.drive = [](wxDialog& dialog) { click_button_id(dialog, wxID_CANCEL); };
    frame->findings_list->SetFocus();
    wait_for_focus(frame->findings_list);
    // A copy, not a reference: a reference would show changes made by the dialog and the
    // comparison would pass regardless.
    const StringFinding before = finding(3);
    press_key(WXK_RETURN);
    EXPECT_TRUE(wait_until([&] { return script.other_dialogs == 2; }));
    settle();
    EXPECT_EQ(finding(3), before);
}

// Two of nine findings go, leaving seven. The old row 3, "Ready when you are", moves up to row 1
// and takes over the selection.
TEST_F(review_actions, DeleteRemovesEverySelectedFindingAtOnce) {
    click_row(1);
    click_row(2, wxMOD_CONTROL);
    choose_from_menu(2);
    EXPECT_EQ(frame->state->findings.size(), 7u);
    EXPECT_EQ(column(4)[1], "Ready when you are");
    EXPECT_EQ(selected_rows(), std::vector<std::size_t>{1}) << "the row after the deleted ones";
    EXPECT_TRUE(script.boxes.empty()) << "no confirmation";
}

TEST_F(review_actions, AddStringBuildsAManualFinding) {
    // Starts blank so that the values checked below can only have come from the dialog. The first
    // drive calls apply_to before typing, which captures the defaults offered for a manual
    // finding, and then cancels.
    StringFinding seen{0, "", "", 0, 0, 0, 0, ""};
    script.drive = [&](wxDialog& dialog) {
        auto& edit = dynamic_cast<EditFindingDialog&>(dialog);
        edit.apply_to(seen);
        click_button_id(dialog, wxID_CANCEL);
    };
    click(button_labelled(*frame, "Add string"));
    EXPECT_TRUE(wait_until([&] { return script.other_dialogs == 1; }));
    settle();
    EXPECT_EQ(frame->state->findings.size(), 9u) << "Cancel adds nothing";
    EXPECT_EQ(seen.file_path, "app.py");
    EXPECT_EQ(seen.line, 1);
    EXPECT_EQ(seen.replacement, "_(\"\")");
    EXPECT_EQ(seen.context, "manual");
    EXPECT_EQ(seen.note, "manual");

    // The new id must be 41 + 1 = 42. With nine findings present, an id taken from the size of the
    // list would give a different number.
    frame->state->findings[8].id = 41;
    script.drive = [](wxDialog& dialog) {
        auto& edit = dynamic_cast<EditFindingDialog&>(dialog);
        ASSERT_TRUE(wait_for_focus(edit.text));
        // No Ctrl+A is needed, as the text of a manual finding starts empty. Its replacement
        // starts as the plain call on that empty text, which is why it follows the typing.
        type_text("Typed by hand");
        click_button_id(dialog, wxID_OK);
    };
    click(button_labelled(*frame, "Add string"));
    // Waits for the tenth finding and not for the dialog, because the finding is added only once
    // the dialog has been confirmed.
    EXPECT_TRUE(wait_until([&] { return frame->state->findings.size() == 10u; }));
    settle();
    const StringFinding& added = frame->state->findings.back();
    EXPECT_EQ(added.id, 42);
    EXPECT_EQ(added.text, "Typed by hand");
    EXPECT_EQ(added.confidence, "High");
    EXPECT_EQ(added.confidence_reason, "manual entry");
    EXPECT_TRUE(added.enabled);
    EXPECT_EQ(column(4).back(), "Typed by hand") << "last in file order";
    EXPECT_EQ(added.replacement, "_(\"Typed by hand\")") << "the replacement follows the typed text";
    EXPECT_EQ(column(5).back(), "_(\"Typed by hand\")");
}

// The plural warning asks for a review of the ngettext suggestion: it stays while either plural
// field is the suggestion and goes once both are edited, in one edit or in two; a replacement
// that was the plain call on the text follows an edited text, a hand-written one does not.
TEST_F(review_actions, WarningsAndReplacementFollowEveryEdit) {
    const std::string warning = "plural candidate; review ngettext suggestion";
    click_row(4);  // "Copied {count} files"
    choose_from_menu(6);  // Toggle plural
    ASSERT_EQ(column(8)[4], warning);
    // Runs one complete edit of row 4: the change is made after the dialog has the focus and
    // before OK is clicked. It is captured by copy because script.drive keeps the function after
    // this call has returned.
    auto edit_with = [&](std::function<void(EditFindingDialog&)> change) {
        script.drive = [change](wxDialog& dialog) {
            auto& edit = dynamic_cast<EditFindingDialog&>(dialog);
            ASSERT_TRUE(wait_for_focus(edit.text));
            change(edit);
            click_button_id(dialog, wxID_OK);
        };
        click_row(4);
        choose_from_menu(1);
        settle();
    };
    // Moves the focus explicitly, since the dialog opens with it in the text box and the plural
    // fields are other controls.
    auto retype_box = [](wxTextCtrl* box, const char* text) {
        box->SetFocus();
        ASSERT_TRUE(wait_for_focus(box));
        press_key('A', wxMOD_CONTROL);
        type_text(text);
    };
    edit_with([&](EditFindingDialog& edit) { retype_box(edit.plural_text, "Copied {count} file"); });
    EXPECT_EQ(finding(4).plural_text, "Copied {count} file");
    EXPECT_EQ(column(8)[4], warning) << "the plural call is still the suggestion";
    // The third argument changes from count to n, so the call is no longer the suggestion. The
    // plural text was changed in the edit before, and with both fields edited the warning goes.
    edit_with([&](EditFindingDialog& edit) {
        retype_box(edit.plural_replacement, "_n(\"Copied {count} files\", \"Copied {count} file\", n)");
    });
    EXPECT_EQ(column(8)[4], "") << "both plural fields reviewed";
    EXPECT_EQ(column(5)[4], "_n(\"Copied {count} files\", \"Copied {count} file\", n)");

    // The singular replacement: the plain call follows the text; a hand-written one stays.
    click_row(3);  // "Ready when you are"
    // The next edit depends on this starting value: only a replacement equal to the plain call on
    // the old text is rewritten.
    ASSERT_EQ(finding(3).replacement, "_(\"Ready when you are\")");
    script.drive = [&](wxDialog& dialog) {
        auto& edit = dynamic_cast<EditFindingDialog&>(dialog);
        ASSERT_TRUE(wait_for_focus(edit.text));
        press_key('A', wxMOD_CONTROL);
        type_text("Ready now");
        click_button_id(dialog, wxID_OK);
    };
    choose_from_menu(1);
    settle();
    EXPECT_EQ(finding(3).replacement, "_(\"Ready now\")");
    // Written straight into the state to stand for a hand-written call. The next edit changes the
    // text to "Ready {name}" while this call stays and has no {name}, which brings up the
    // placeholder warning.
    finding(3).replacement = "label(\"Ready now\")";
    script.drive = [&](wxDialog& dialog) {
        auto& edit = dynamic_cast<EditFindingDialog&>(dialog);
        ASSERT_TRUE(wait_for_focus(edit.text));
        press_key('A', wxMOD_CONTROL);
        type_text("Ready {name}");
        click_button_id(dialog, wxID_OK);
    };
    choose_from_menu(1);
    settle();
    EXPECT_EQ(finding(3).replacement, "label(\"Ready now\")");
    EXPECT_EQ(column(8)[3], "replacement may have lost placeholders");
}

TEST_F(review_actions, CtrlUpOffersTheOtherDisabledInstances) {
    for (StringFinding& f : frame->state->findings) f.enabled = false;
    // The flags were changed behind the list's back, so it is filled again before rows are
    // clicked.
    frame->populate_findings();
    click_row(0);  // "Open file" at app.py:6; three more places
    // Yes enables the three matches as well as row 0. The Yes entries in column 0 are therefore
    // rows 0, 1, 7 and 8, the four places of "Open file".
    script.answers = {wxID_YES};
    press_key(WXK_UP, wxMOD_CONTROL);
    ASSERT_EQ(script.boxes.size(), 1u);
    // The locations use the platform's path separator, so the expected text builds them from
    // std::filesystem::path.
    EXPECT_EQ(script.boxes[0].message,
              "I found 3 other disabled instances of:\n\nOpen file\n\n"
              "Locations: app.py:7, " + (std::filesystem::path("pkg") / "dialogs.py").string() + ":5, " +
                  (std::filesystem::path("pkg") / "dialogs.py").string() + ":6\n\nEnable them too?");
    EXPECT_EQ(column(0), (std::vector<std::string>{"Yes", "Yes", "No", "No", "No", "No", "No", "Yes", "Yes"}));
    // Ctrl+Down never asks.
    press_key(WXK_DOWN, wxMOD_CONTROL);
    EXPECT_EQ(script.boxes.size(), 1u);
    EXPECT_FALSE(finding(0).enabled);
}

TEST_F(review_actions, SourceContextView) {
    // Nothing selected and no focus remembered (a focused list always has a cursor row).
    frame->finding_selection_keys.clear();
    frame->last_finding_key.reset();
    frame->populate_findings();
    wxCommandEvent command(wxEVT_MENU);
    // Called directly, because opening the menu would focus the list and so give it a cursor row
    // to act on.
    frame->on_view_source_context(command);
    ASSERT_EQ(script.boxes.size(), 1u);
    EXPECT_EQ(script.boxes[0].caption, "No selection");
    EXPECT_EQ(script.boxes[0].message, "Select a string first.");
    EXPECT_EQ(script.boxes[0].style & (wxOK | wxICON_INFORMATION), wxOK | wxICON_INFORMATION);

    click_row(2);
    click_row(3, wxMOD_CONTROL);
    std::string title, text, name, label;
    wxSize size;
    // The values are copied out while the dialog is open, since its controls cannot be read after
    // it has closed.
    script.drive = [&](wxDialog& dialog) {
        title = utf8(dialog.GetTitle());
        size = dialog.GetSize();
        auto boxes = find_all<wxTextCtrl>(&dialog);
        ASSERT_EQ(boxes.size(), 1u);
        text = utf8(boxes[0]->GetValue());
        name = utf8(boxes[0]->GetName());
        EXPECT_FALSE(boxes[0]->IsEditable());
        label = utf8(find_all<wxStaticText>(&dialog).at(0)->GetLabel());
        click_button_id(dialog, wxID_OK);
    };
    choose_from_menu(0);
    EXPECT_EQ(title, "Source context: app.py:8");
    EXPECT_EQ(size, wxSize(900, 320));
    EXPECT_EQ(label, "Line above, selected line, and line below:");
    EXPECT_EQ(name, "Source context");
    EXPECT_EQ(text,
              "  7:         self.open_button = wx.Button(self, label=\"Open file\")\n"
              "> 8:         self.save_button = wx.Button(self, label=\"Save changes\")\n"
              "  9:         self.SetStatusText(\"Ready when you are\")");
}

TEST(review_source_context, RowsAroundTheLine) {
    struct Case {
        const char* source;
        std::int64_t line;
        const char* expected;
    };
    // One case keeps a pointer into this string through c_str(), so it must not be changed once
    // the table is built.
    std::string twelve;
    for (int i = 1; i <= 12; ++i) twelve += "l" + std::to_string(i) + "\n";
    const Case cases[] = {
        {"a\nb\nc\n", 1, "> 1: a\n  2: b"},
        {"a\nb\nc", 3, "  2: b\n> 3: c"},
        {"only", 1, "> 1: only"},
        {"a\nb\n", 0, "> 1: a\n  2: b"},
        {"a\nb\n", -4, "> 1: a\n  2: b"},
        {"a\nb\n", 9, "  1: a\n> 2: b"},
        {"\n", 1, "> 1: "},
        {"a\r\nb\r\nc\r\n", 2, "  1: a\n> 2: b\n  3: c"},
        {"a\x0c" "b\xe2\x80\xa8" "c", 2, "  1: a\n> 2: b\n  3: c"},
        {twelve.c_str(), 10, "   9: l9\n> 10: l10\n  11: l11"},
        {"\tx  \ny", 1, "> 1: \tx  \n  2: y"},
    };
    // The frame is created with new and released through Destroy, as wxWidgets requires for
    // top-level windows.
    LingwellFrame* frame = new LingwellFrame();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        frame->state->files.insert_or_assign("m.py", c.source);
        StringFinding f{1, "m.py", "x", c.line, 0, c.line, 1, ""};
        EXPECT_EQ(frame->source_context_for_finding(f), c.expected);
    }
    StringFinding typed{1, "elsewhere.py", "x", 1, 0, 1, 1, ""};
    EXPECT_EQ(frame->source_context_for_finding(typed), "Source text is not available for elsewhere.py.");
    // A file held with empty text gives the same message as a file not held at all. A source of
    // one line break is different: it has one empty line to show.
    frame->state->files.insert_or_assign("empty.py", "");
    typed.file_path = "empty.py";
    EXPECT_EQ(frame->source_context_for_finding(typed), "Source text is not available for empty.py.");
    frame->Destroy();
}

TEST(review_matching_prompt, FourWordingsAndTheLocations) {
    LingwellFrame* frame = new LingwellFrame();
    auto& findings = frame->state->findings;
    // Restores the same eight findings, because answering Yes enables some of them. Pointers into
    // the vector must be taken after this call, which clears and refills it.
    auto reset = [&] {
        findings.clear();
        findings.push_back(make_finding(1, "a.py", 1, "Open"));
        findings.push_back(make_finding(2, "b.py", 2, "Open", "High", false));
        findings.push_back(make_finding(3, "c.py", 3, "Open", "High", false));
        findings.push_back(make_finding(4, "d.py", 4, "Open", "High", false));
        findings.push_back(make_finding(5, "a.py", 5, "Save"));
        findings.push_back(make_finding(6, "e.py", 6, "Save", "High", false));
        findings.push_back(make_finding(7, "f.py", 7, "open", "High", false));  // other case: no match
        findings.push_back(make_finding(8, "g.py", 8, "Open"));                 // enabled: not offered
    };
    struct Case {
        std::vector<std::size_t> enabled;  // indexes handed to the prompt
        std::vector<std::size_t> disabled_before;  // extra findings disabled first
        const char* expected;
    };
    // The wording depends on how many different texts are selected and how many matches exist.
    // Indexes 0 and 4 give three "Open" and one "Save", four in all. Adding index 7, a second
    // "Open", keeps the total at four, so a match is not counted again for each selected finding
    // with its text.
    const Case cases[] = {
        {{4}, {}, "I found one other disabled instance of:\n\nSave\n\nLocation: e.py:6\n\nEnable it too?"},
        {{0}, {}, "I found 3 other disabled instances of:\n\nOpen\n\nLocations: b.py:2, c.py:3, d.py:4\n\nEnable them too?"},
        {{0, 4}, {}, "I found 4 other disabled matching instances of the selected strings.\n\n"
                     "Locations: b.py:2, c.py:3, d.py:4, e.py:6\n\nEnable them too?"},
        {{0, 7, 4}, {}, "I found 4 other disabled matching instances of the selected strings.\n\n"
                        "Locations: b.py:2, c.py:3, d.py:4, e.py:6\n\nEnable them too?"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        reset();
        // A new script for each case, so the single box counted below belongs to this case alone.
        ModalScript script;
        // Yes is needed for the letter-case check: a wrongly matched "open" would then be enabled
        // and noticed.
        script.default_answer = wxID_YES;
        std::vector<StringFinding*> selected;
        for (std::size_t i : c.enabled) selected.push_back(&findings[i]);
        frame->maybe_enable_matching_findings(selected);
        ASSERT_EQ(script.boxes.size(), 1u);
        EXPECT_EQ(script.boxes[0].message, c.expected);
        EXPECT_FALSE(findings[6].enabled) << "a text in other letters does not match";
    }
    // Two texts, one match.
    reset();
    // Enabling c.py, d.py and e.py leaves b.py:2 as the one disabled match for the two selected
    // texts.
    findings[2].enabled = findings[3].enabled = true;
    findings[5].enabled = true;
    {
        ModalScript script;
        script.default_answer = wxID_NO;
        frame->maybe_enable_matching_findings({&findings[0], &findings[4]});
        ASSERT_EQ(script.boxes.size(), 1u);
        EXPECT_EQ(script.boxes[0].message,
                  "I found one other disabled matching instance of the selected strings.\n\n"
                  "Location: b.py:2\n\nEnable it too?");
        EXPECT_FALSE(findings[1].enabled) << "answered No";
    }
    // No text, or nothing to offer: no question.
    reset();
    {
        ModalScript script;
        findings[0].text.clear();
        frame->maybe_enable_matching_findings({&findings[0]});
        // The disabled "Open" findings are themselves among those handed in, so no other instance
        // remains to offer.
        frame->maybe_enable_matching_findings({&findings[7], &findings[1], &findings[2], &findings[3]});
        EXPECT_TRUE(script.boxes.empty());
    }
    // A text with braces goes in as it is.
    reset();
    // The text looks like placeholders of the message itself. It must appear unchanged, and the
    // real location must still end up on its own line.
    findings[0].text = findings[1].text = "{count} files in {locations}";
    {
        ModalScript script;
        frame->maybe_enable_matching_findings({&findings[0]});
        ASSERT_EQ(script.boxes.size(), 1u);
        EXPECT_EQ(script.boxes[0].message,
                  "I found one other disabled instance of:\n\n{count} files in {locations}\n\nLocation: b.py:2\n\n"
                  "Enable it too?");
    }
    frame->Destroy();
}

TEST(review_matching_prompt, DescriptionStopsAtTheLimit) {
    std::vector<StringFinding> twelve;
    for (int i = 1; i <= 12; ++i) twelve.push_back(make_finding(i, "m.py", i, "x"));
    // Pointers are collected only after the vector is full, since growing it could move the
    // findings.
    std::vector<StringFinding*> all;
    for (StringFinding& f : twelve) all.push_back(&f);
    EXPECT_EQ(describe_matching_findings(all),
              "m.py:1, m.py:2, m.py:3, m.py:4, m.py:5, m.py:6, m.py:7, m.py:8, and 4 more");
    // Eight locations are listed before the rest is counted: 12 - 8 = 4 more. Exactly eight has no
    // tail, and nine ends with "and 1 more".
    all.resize(8);
    EXPECT_EQ(describe_matching_findings(all), "m.py:1, m.py:2, m.py:3, m.py:4, m.py:5, m.py:6, m.py:7, m.py:8");
    all.resize(9);
    // "and 1 more" is 10 characters long, so the last 10 characters of the description are
    // compared.
    EXPECT_EQ(describe_matching_findings(all).substr(describe_matching_findings(all).size() - 10), "and 1 more");
}

}  // namespace
}  // namespace lingwell::ui
