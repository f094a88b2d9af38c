// The edit-translation dialog driven as a user does.
#include "dialog_fixture.hpp"
#include "ui/dialogs/edit_translation_dialog.hpp"

namespace lingwell::ui {
namespace {

using namespace test;

class EditTranslationDialogTest : public DialogTest {};

TEST_F(EditTranslationDialogTest, TypedTranslationIsReturnedAsTyped) {
    EditTranslationDialog dialog(parent, "Open {path}", "");
    EXPECT_EQ(utf8(dialog.GetTitle()), "Edit translation");
    EXPECT_EQ(dialog.GetSize(), wxSize(760, 420));
    EXPECT_EQ(utf8(dialog.translation_box->GetName()), "Translated string");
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
        type_text(" Oeffne {path} ");
        press_key(WXK_RETURN);
        // The English text can be reached and selected, not changed.
        click(english);
        EXPECT_TRUE(wait_for_focus(english));
        type_text("x");
        EXPECT_EQ(utf8(english->GetValue()), "Open {path}");
        click(dialog.FindWindow(wxID_OK));
    });
    ASSERT_EQ(result, wxID_OK);
    EXPECT_EQ(dialog.value(), " Oeffne {path} \n");
}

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
