// The edit-translation dialog driven as a user does.
#include "dialog_fixture.hpp"
#include "ui/dialogs/edit_translation_dialog.hpp"

namespace lingwell::ui {
namespace {

using namespace test;

class EditTranslationDialogTest : public DialogTest {};

TEST_F(EditTranslationDialogTest, TypedTranslationIsReturnedAsTyped) {
    EditTranslationDialog dialog(parent, "Open {path}", "Alt");
    EXPECT_EQ(utf8(dialog.GetTitle()), "Edit translation");
    EXPECT_EQ(dialog.GetSize(), wxSize(760, 420));
    EXPECT_EQ(utf8(dialog.translation_box->GetName()), "Translated string");
    // The dialog's English box is found by elimination, as the text control among its children
    // that is not translation_box. The assertion below guards the later uses of the pointer.
    wxTextCtrl* english = nullptr;
    for (wxWindow* child : dialog.GetChildren())
        if (auto* box = dynamic_cast<wxTextCtrl*>(child); box && box != dialog.translation_box) english = box;
    ASSERT_NE(english, nullptr);
    EXPECT_EQ(utf8(english->GetName()), "English string");
    EXPECT_FALSE(english->IsEditable());
    EXPECT_EQ(utf8(english->GetValue()), "Open {path}");

    const int result = show_modal_driven(dialog, [&] {
        EXPECT_TRUE(wait_for_focus(dialog.translation_box));
        save_screenshot("edit_translation_dialog");
        expect_nothing_clipped(dialog);
        // The old translation is selected: typing replaces it.
        type_text(" Oeffne {path} ");
        // The English text can be reached and selected, not changed.
        click(english);
        // Without this wait the "x" could land in the translation box, and the unchanged English
        // text would then prove nothing.
        EXPECT_TRUE(wait_for_focus(english));
        type_text("x");
        EXPECT_EQ(utf8(english->GetValue()), "Open {path}");
        click(dialog.FindWindow(wxID_OK));
    });
    ASSERT_EQ(result, wxID_OK);
    // Both outer blanks come back, so value() does not trim.
    EXPECT_EQ(dialog.value(), " Oeffne {path} ");
}

// Enter presses OK, as in the single-line dialogs; a line feed takes Shift+Enter or Ctrl+Enter.
TEST_F(EditTranslationDialogTest, EnterPressesOkAndModifiedEnterAddsALineFeed) {
    EditTranslationDialog dialog(parent, "One\nTwo\nThree", "");
    const int result = show_modal_driven(dialog, [&] {
        EXPECT_TRUE(wait_for_focus(dialog.translation_box));
        type_text("Eins");
        press_key(WXK_RETURN, wxMOD_SHIFT);
        type_text("Zwei");
        press_key(WXK_RETURN, wxMOD_CONTROL);
        type_text("Drei");
        // Still being shown proves that neither modified Enter pressed OK; the plain Enter that
        // follows has to end the modal loop by itself.
        EXPECT_TRUE(dialog.IsShown());
        press_key(WXK_RETURN);
    });
    ASSERT_EQ(result, wxID_OK);
    EXPECT_EQ(dialog.value(), "Eins\nZwei\nDrei");
}

// A plural text: both English texts read-only, one named box per form, missing forms empty.
TEST_F(EditTranslationDialogTest, PluralTextHasOneBoxPerForm) {
    // One translation is given for three forms, so the first box starts filled and the other two
    // start empty.
    EditTranslationDialog dialog(parent, "{n} file", "{n} files", {"{n} plik"}, 3);
    ASSERT_EQ(dialog.form_boxes.size(), 3u);
    // translation_box is the first form's box, not an additional control.
    EXPECT_EQ(dialog.translation_box, dialog.form_boxes[0]);
    std::vector<std::string> english;
    for (wxWindow* child : dialog.GetChildren())
        if (auto* box = dynamic_cast<wxTextCtrl*>(child); box && !box->IsEditable()) english.push_back(utf8(box->GetValue()));
    // Children are listed in creation order, so the singular is expected before the plural.
    EXPECT_EQ(english, (std::vector<std::string>{"{n} file", "{n} files"}));
    const int result = show_modal_driven(dialog, [&] {
        expect_nothing_clipped(dialog);
        EXPECT_TRUE(wait_for_focus(dialog.form_boxes[0]));
        // The second box is skipped on purpose. Its empty string must keep its place in values(),
        // or the text typed for index 2 would move to index 1 and become the wrong form.
        click(dialog.form_boxes[2]);
        EXPECT_TRUE(wait_for_focus(dialog.form_boxes[2]));
        type_text("{n} plikow");
        // Enter is pressed in the last box, so pressing OK this way is not limited to
        // translation_box.
        press_key(WXK_RETURN);
    });
    ASSERT_EQ(result, wxID_OK);
    EXPECT_EQ(dialog.values(), (std::vector<std::string>{"{n} plik", "", "{n} plikow"}));
    // Names count forms from 1 while form_boxes counts from 0, so index 2 is called form 3.
    EXPECT_EQ(utf8(dialog.form_boxes[2]->GetName()), "Translated string, plural form 3");
}

// value() can be read before the dialog has been shown, and an empty translation is not replaced
// by the English text.
TEST_F(EditTranslationDialogTest, EmptyStaysEmptyAndEscapeCancels) {
    EditTranslationDialog dialog(parent, "Hello", "");
    EXPECT_EQ(dialog.value(), "");
    const int result = show_modal_driven(dialog, [&] {
        EXPECT_TRUE(wait_for_focus(dialog.translation_box));
        press_key(WXK_ESCAPE);
    });
    EXPECT_EQ(result, wxID_CANCEL);
}

}  // namespace
}  // namespace lingwell::ui
