// The catalog entry dialog driven as a user does, and how confirming it writes the entry.
#include "dialog_fixture.hpp"
#include "ui/dialogs/po_entry_edit_dialog.hpp"

namespace lingwell::ui {
namespace {

using namespace test;
using catalogs::POEditorEntry;

// Follows a translation from a POEditorEntry into the dialog's text boxes and back. The
// constructor fills the boxes, show_modal_driven runs a lambda of user input while the dialog is
// modal and returns its result, and apply_to copies the boxes into an entry. Closing with OK does
// not write the entry by itself, so the tests call apply_to afterwards, while the dialog object is
// still alive. A singular entry gets the translation box and a plural entry gets plural_boxes
// instead; the third constructor argument makes the source text editable.
class POEntryEditDialogTest : public DialogTest {};

TEST_F(POEntryEditDialogTest, CatalogEntryTypedTranslationIsStoredAsTyped) {
    POEditorEntry entry{"Open file", "", {"#: app.py:3"}};
    POEntryEditDialog dialog(parent, entry);
    EXPECT_EQ(dialog.GetSize(), wxSize(820, 560));
    EXPECT_EQ(utf8(dialog.GetTitle()), "Edit PO translation");
    EXPECT_FALSE(dialog.source->IsEditable());
    EXPECT_EQ(utf8(dialog.source->GetValue()), "Open file");
    ASSERT_NE(dialog.translation, nullptr);
    EXPECT_TRUE(dialog.plural_boxes.empty());
    EXPECT_EQ(utf8(dialog.source->GetName()), "Source text");
    EXPECT_EQ(utf8(dialog.translation->GetName()), "Translation");

    const int result = show_modal_driven(dialog, [&] {
        // Simulated keys go to whichever control has the focus, so typing must wait until the
        // translation box has it.
        EXPECT_TRUE(wait_for_focus(dialog.translation));
        save_screenshot("po_entry_edit_dialog");
        expect_nothing_clipped(dialog);
        type_text("  Datei oeffnen ");
        // Adds a line feed after the trailing space. With the two leading spaces, this shows that
        // the stored text is neither trimmed nor stripped of its last line break.
        press_key(WXK_RETURN, wxMOD_SHIFT);
        click(dialog.FindWindow(wxID_OK));
    });
    ASSERT_EQ(result, wxID_OK);
    // ChangeValue works from code even on a read-only box. The msgid must still be "Open file"
    // afterwards, so apply_to has to ignore the source box when source editing is off.
    dialog.source->ChangeValue(wxString::FromUTF8("changed, but read-only"));
    dialog.apply_to(entry);
    EXPECT_EQ(entry.msgstr, "  Datei oeffnen \n");
    EXPECT_EQ(entry.msgid, "Open file");
    EXPECT_EQ(entry.msgid_plural, "");
    EXPECT_EQ(entry.comments, std::vector<std::string>{"#: app.py:3"});
}

// As in the edit-translation dialog: the old translation opens selected, so typing replaces
// it; Enter presses OK, and a line feed takes Shift+Enter or Ctrl+Enter. Each case is one box
// the dialog opens in (a singular entry's, a plural entry's first form, a template's).
TEST_F(POEntryEditDialogTest, OpensSelectedAndEnterPressesOk) {
    // The whole entry is compared at the end, so a case also fails if confirming disturbs a field
    // the user did not touch, such as the second plural form "Dateien".
    struct Case {
        const char* name;
        POEditorEntry entry;
        bool allow_source_edit;
        POEditorEntry expected;
    };
    const Case cases[] = {
        {"catalog entry", {"One\nTwo\nThree", "Alt"}, false, {"One\nTwo\nThree", "Eins\nZwei\nDrei"}},
        {"plural entry", {"File", "", {}, "Files", {"alt", "Dateien"}}, false,
         {"File", "", {}, "Files", {"Eins\nZwei\nDrei", "Dateien"}}},
        {"template entry", {"One\nTwo\nThree", ""}, true, {"One\nTwo\nThree", "Eins\nZwei\nDrei"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        POEditorEntry entry = c.entry;
        POEntryEditDialog dialog(parent, entry, c.allow_source_edit);
        // Exactly one kind of box exists per entry: translation is null for a plural entry, and
        // its first form then takes the focus.
        wxTextCtrl* box = dialog.translation != nullptr ? dialog.translation : dialog.plural_boxes.front();
        const int result = show_modal_driven(dialog, [&] {
            EXPECT_TRUE(wait_for_focus(box));
            long from = 0, to = 0;
            box->GetSelection(&from, &to);
            EXPECT_EQ(from, 0);
            // For the template entry the box is empty, so both ends of the selection are 0 and the
            // check still holds.
            EXPECT_EQ(to, box->GetLastPosition()) << "the old translation is selected";
            type_text("Eins");
            press_key(WXK_RETURN, wxMOD_SHIFT);
            type_text("Zwei");
            press_key(WXK_RETURN, wxMOD_CONTROL);
            type_text("Drei");
            // Neither modified Enter may have closed the dialog. The plain Enter below is then
            // what ends the modal loop with wxID_OK, as no button is clicked here.
            EXPECT_TRUE(dialog.IsShown());
            press_key(WXK_RETURN);
        });
        ASSERT_EQ(result, wxID_OK);
        dialog.apply_to(entry);
        EXPECT_EQ(entry, c.expected);
    }
}

// An entry with a plural msgid but no stored values still needs somewhere to type, so two empty
// boxes appear. The source box joins msgid and plural with a blank line, giving "File\n\nFiles".
TEST_F(POEntryEditDialogTest, PluralEntryWithoutValuesShowsTwoBoxes) {
    POEditorEntry entry{"File", "", {}, "Files"};
    POEntryEditDialog dialog(parent, entry);
    ASSERT_EQ(dialog.plural_boxes.size(), 2u);
    EXPECT_EQ(dialog.translation, nullptr);
    EXPECT_EQ(utf8(dialog.source->GetValue()), "File\n\nFiles");
    EXPECT_EQ(utf8(dialog.plural_boxes[0]->GetName()), "Plural translation 0");
    EXPECT_EQ(utf8(dialog.plural_boxes[1]->GetName()), "Plural translation 1");
    const int result = show_modal_driven(dialog, [&] {
        EXPECT_TRUE(wait_for_focus(dialog.plural_boxes[0]));
        type_text("Datei");
        click(dialog.FindWindow(wxID_OK));
    });
    ASSERT_EQ(result, wxID_OK);
    dialog.apply_to(entry);
    // The box left empty is stored as an empty string, not dropped, so the position of a value
    // keeps naming its plural form.
    EXPECT_EQ(entry.plural_values, (std::vector<std::string>{"Datei", ""}));
}

TEST_F(POEntryEditDialogTest, ThreePluralFormsFitTheFixedWindow) {
    POEditorEntry entry{"File", "", {}, "Files", {"a", "b", "c"}};  // within the fixed size
    POEntryEditDialog dialog(parent, entry);
    ASSERT_EQ(dialog.plural_boxes.size(), 3u);
    const int result = show_modal_driven(dialog, [&] {
        EXPECT_EQ(dialog.GetSize(), wxSize(820, 560));
        expect_nothing_clipped(dialog);
        // The client height leaves out the title bar and borders, so it is the room the boxes
        // really have, less than the outer 560.
        const int bottom = dialog.GetClientSize().y;
        for (wxTextCtrl* box : dialog.plural_boxes) {
            // A layout could fit three boxes by squashing them; the minimum of 20 pixels rules
            // that out.
            EXPECT_GT(box->GetSize().y, 20);
            EXPECT_LE(box->GetPosition().y + box->GetSize().y, bottom);
        }
        EXPECT_EQ(utf8(dialog.plural_boxes[2]->GetValue()), "c");
        press_key(WXK_ESCAPE);
    });
    EXPECT_EQ(result, wxID_CANCEL);

    // Six forms (Arabic) need more room than the fixed size: the dialog grows, nothing is clipped.
    POEntryEditDialog six(parent, POEditorEntry{"File", "", {}, "Files", {"0", "1", "2", "3", "4", "5"}});
    // The number of boxes follows the stored values, here six, and not the default of two used
    // when there are none.
    EXPECT_EQ(six.plural_boxes.size(), 6u);
    show_modal_driven(six, [&] {
        expect_nothing_clipped(six);
        press_key(WXK_ESCAPE);
    });
}

// What OK writes back for a template entry, by what the source box holds at OK.
TEST_F(POEntryEditDialogTest, TemplateSourceIsSplitAtTheFirstBlankLineWhenEdited) {
    // Without a blank line the typed text replaces the msgid alone, so "Document" keeps the old
    // plural "Files". With several, the first one splits: "A\n\nB\n\nC" gives msgid "A" and plural
    // "B\n\nC".
    struct Case {
        const char* name;
        POEditorEntry entry;
        const char* typed_source;  // nullptr: left as shown
        POEditorEntry expected;
    };
    const Case cases[] = {
        {"plural renamed", {"File", "", {}, "Files", {"x", "y"}}, "Folder\n\nFolders",
         {"Folder", "", {}, "Folders", {"x", "y"}}},
        {"singular made plural", {"File", "Datei"}, "File\n\nFiles", {"File", "Datei", {}, "Files", {}}},
        {"plural text deleted", {"File", "", {}, "Files", {"x", "y"}}, "Document",
         {"Document", "", {}, "Files", {"x", "y"}}},
        {"two blank lines", {"A"}, "A\n\nB\n\nC", {"A", "", {}, "B\n\nC", {}}},
        // An unchanged msgid holding a blank line is no plural.
        {"unchanged blank line", {"Line one\n\nLine two", "old"}, nullptr, {"Line one\n\nLine two", "new"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        POEditorEntry entry = c.entry;
        // No modal loop is needed here, because apply_to reads the boxes directly.
        POEntryEditDialog dialog(parent, entry, true);
        EXPECT_TRUE(dialog.source->IsEditable());
        if (c.typed_source != nullptr) dialog.source->ChangeValue(wxString::FromUTF8(c.typed_source));
        // The expected msgstr doubles as the typed translation. A plural entry has no such box,
        // and its values "x" and "y" come back from the plural boxes as they were opened.
        if (dialog.translation != nullptr) dialog.translation->ChangeValue(wxString::FromUTF8(c.expected.msgstr));
        dialog.apply_to(entry);
        EXPECT_EQ(entry, c.expected);
    }
}

TEST_F(POEntryEditDialogTest, CancelLeavesTheEntryAlone) {
    POEditorEntry entry{"File", "Datei"};
    POEntryEditDialog dialog(parent, entry, true);
    const int result = show_modal_driven(dialog, [&] {
        EXPECT_TRUE(wait_for_focus(dialog.translation));
        type_text("zzz");
        click(dialog.FindWindow(wxID_CANCEL));
    });
    EXPECT_EQ(result, wxID_CANCEL);
    // apply_to is not called, so equality shows that opening the dialog, typing in it and
    // cancelling do not write to the entry on their own.
    EXPECT_EQ(entry, (POEditorEntry{"File", "Datei"}));
}

}  // namespace
}  // namespace lingwell::ui
