// The diff dialog in its preview and confirming forms.
#include <wx/button.h>

#include "dialog_fixture.hpp"
#include "ui/dialogs/diff_dialog.hpp"

namespace lingwell::ui {
namespace {

using namespace test;

// Looks only at the dialog's direct children and keeps their order, because the tests below pick
// buttons by index: 0 is Apply or the lone OK, 1 is Cancel.
std::vector<wxButton*> buttons_of(wxDialog& dialog) {
    std::vector<wxButton*> out;
    for (wxWindow* child : dialog.GetChildren())
        if (auto* button = dynamic_cast<wxButton*>(child)) out.push_back(button);
    return out;
}

class DiffDialogTest : public DialogTest {};

TEST_F(DiffDialogTest, PreviewHasOneOkButtonAndFocusInTheText) {
    DiffDialog dialog(parent, "No changes.");
    EXPECT_EQ(dialog.GetParent(), nullptr) << "always a top-level window of its own";
    EXPECT_EQ(utf8(dialog.GetTitle()), "Diff preview");
    EXPECT_EQ(dialog.GetSize(), wxSize(1000, 700));
    EXPECT_EQ(utf8(dialog.diff_box->GetValue()), "No changes.");
    EXPECT_EQ(utf8(dialog.diff_box->GetName()), "Diff preview");
    EXPECT_FALSE(dialog.diff_box->IsEditable());
    const auto buttons = buttons_of(dialog);
    ASSERT_EQ(buttons.size(), 1u);
    EXPECT_EQ(utf8(buttons[0]->GetLabel()), "OK");
    EXPECT_EQ(buttons[0]->GetId(), wxID_OK);
    const int result = show_modal_driven(dialog, [&] {
        // The Escape key goes to whichever window has the focus, so the key is pressed only after
        // the text box has it; this also proves the focus half of the test.
        EXPECT_TRUE(wait_for_focus(dialog.diff_box));
        press_key(WXK_ESCAPE);
    });
    // The preview's caller ignores the result; Escape just closes it.
    EXPECT_NE(result, wxID_ABORT);
}

TEST_F(DiffDialogTest, ConfirmingFormEndsWithApplyOrCancel) {
    std::string long_diff;
    // Each line is 157 characters plus its number's digits, about 800 KB in all, so a text box
    // that cuts long content fails the comparison below. The 150 x's make the lines wider than the
    // window.
    for (int i = 0; i < 5000; ++i) long_diff += "+line " + std::to_string(i) + std::string(150, 'x') + "\n";
    for (const bool apply : {true, false}) {
        SCOPED_TRACE(apply ? "Apply" : "Cancel");
        const std::string diff = apply ? long_diff : std::string("--- a/x.py\n+++ b/x.py\n");
        DiffDialog dialog(parent, diff, true);
        EXPECT_TRUE(dialog.diff_box->HasFlag(wxHSCROLL));
        EXPECT_EQ(utf8(dialog.diff_box->GetValue()), diff) << "shown whole";
        const auto buttons = buttons_of(dialog);
        ASSERT_EQ(buttons.size(), 2u);
        EXPECT_EQ(utf8(buttons[0]->GetLabel()), "Apply");
        EXPECT_EQ(utf8(buttons[0]->GetName()), "Apply");
        EXPECT_EQ(utf8(buttons[1]->GetLabel()), "Cancel");
        // The lambda runs while the dialog is modal, so the layout is checked and the button
        // clicked on a laid-out, visible window. The click ends the modal loop, and its result is
        // what comes back here.
        const int result = show_modal_driven(dialog, [&] {
            EXPECT_TRUE(wait_for_focus(dialog.diff_box));
            if (apply) save_screenshot("diff_dialog");
            expect_nothing_clipped(dialog);
            click(apply ? buttons[0] : buttons[1]);
        });
        EXPECT_EQ(result, apply ? wxID_OK : wxID_CANCEL);
    }
}

TEST_F(DiffDialogTest, EscapeCancelsTheConfirmingForm) {
    DiffDialog dialog(parent, "--- a\n+++ b\n", true);
    // Escape has to give the same result as the Cancel button, so that leaving by keyboard is not
    // taken for consent to apply.
    const int result = show_modal_driven(dialog, [&] { press_key(WXK_ESCAPE); });
    EXPECT_EQ(result, wxID_CANCEL);
}

}  // namespace
}  // namespace lingwell::ui
