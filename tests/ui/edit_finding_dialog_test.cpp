// The edit-finding dialog driven as a user does, and what confirming it writes into the finding.
#include <wx/button.h>

#include "dialog_fixture.hpp"
#include "ui/dialogs/edit_finding_dialog.hpp"

namespace lingwell::ui {
namespace {

using namespace test;

StringFinding sample() {
    StringFinding f{7, "pkg/app.py", "Hello", 10, 4, 12, 3, "_(\"Hello\")"};
    f.enabled = false;
    f.context = "menu";
    f.warnings = {"w"};
    f.confidence = "Low";
    f.confidence_reason = "short";
    return f;
}

class EditFindingDialogTest : public DialogTest {};

TEST_F(EditFindingDialogTest, TypedEditsAreWrittenOnOk) {
    StringFinding finding = sample();
    EditFindingDialog dialog(parent, finding);
    EXPECT_EQ(utf8(dialog.GetTitle()), "Edit string");
    EXPECT_EQ(dialog.GetSize().x, 820);
    EXPECT_GE(dialog.GetSize().y, 560) << "taller only where the theme needs more room";
    EXPECT_EQ(utf8(dialog.line->GetValue()), "10");
    EXPECT_EQ(utf8(dialog.text->GetValue()), "Hello");
    EXPECT_FALSE(dialog.is_plural->GetValue());
    const struct {
        wxWindow* control;
        const char* name;
    } names[] = {{dialog.file_path, "File path"},       {dialog.line, "Line"},
                 {dialog.text, "English string"},       {dialog.replacement, "Replacement code"},
                 {dialog.context, "Translator context"}, {dialog.note, "Translator note"},
                 {dialog.is_plural, "Use plural form"}, {dialog.plural_text, "Plural English string"},
                 {dialog.plural_replacement, "Plural replacement code"}};
    // GetName is the window's own name, separate from any label drawn beside the control.
    for (const auto& n : names) EXPECT_EQ(utf8(n.control->GetName()), n.name);

    const int result = show_modal_driven(dialog, [&] {
        // Keys go to whatever holds the focus, so typing has to wait for it.
        EXPECT_TRUE(wait_for_focus(dialog.text));
        save_screenshot("edit_finding_dialog");
        expect_nothing_clipped(dialog);
        for (wxTextCtrl* tall : {dialog.text, dialog.replacement, dialog.plural_replacement})
            EXPECT_GT(tall->GetSize().y, 2 * tall->GetCharHeight());
        // The trailing blank must survive, because blanks are part of the text. The line and the
        // path below are typed with blanks that must be gone afterwards.
        retype(dialog.text, "Hello there ");
        retype(dialog.line, " 42 ");
        retype(dialog.file_path, "  other.py ");
        retype(dialog.plural_text, "Hellos");
        click(dialog.is_plural);
        // The check box stands alone below the last box, right above the OK/Cancel row.
        wxWindow* ok = dialog.FindWindow(wxID_OK);
        EXPECT_GT(dialog.is_plural->GetPosition().y, dialog.plural_replacement->GetPosition().y);
        // Screen coordinates compare correctly even if the two controls have different parents,
        // which GetPosition would not.
        EXPECT_GT(ok->GetScreenPosition().y, dialog.is_plural->GetScreenPosition().y);
        click(ok);
    });
    ASSERT_EQ(result, wxID_OK);
    dialog.apply_to(finding);
    // Starting from a fresh sample and changing just the edited fields makes the final comparison
    // cover the untouched ones too.
    StringFinding expected = sample();
    expected.text = "Hello there ";
    expected.file_path = "other.py";
    // The start moves by 32, from 10 to 42, so the end moves from 12 to 44.
    expected.line = 42;
    expected.end_line = 44;  // the span keeps its shape
    expected.plural_text = "Hellos";
    expected.is_plural = true;
    EXPECT_EQ(finding, expected);
}

TEST_F(EditFindingDialogTest, LineIsTakenOnlyAsAWholeNumberFromOne) {
    struct Case {
        const char* typed;
        std::int64_t line, end_line;
    };
    // Accepted input shifts the end by the same amount: "+7" moves the start back by 3, so 12
    // becomes 9. Rejected input leaves both numbers alone. "+-3" must not pass as a plus sign
    // followed by a number, and the twenty-digit value is beyond std::int64_t, so it must be
    // refused rather than wrapped or clamped.
    const Case cases[] = {
        {" 42 ", 42, 44}, {"+7", 7, 9},   {"10", 10, 12}, {"1", 1, 3},  {"12a", 10, 12}, {"3.5", 10, 12},
        {"", 10, 12},     {"0", 10, 12}, {"-3", 10, 12}, {"+-3", 10, 12}, {"99999999999999999999", 10, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // A fresh finding per case keeps an accepted line from becoming the next case's starting
        // value.
        StringFinding finding = sample();
        EditFindingDialog dialog(parent, finding);
        dialog.line->ChangeValue(wxString::FromUTF8(c.typed));
        dialog.note->ChangeValue(wxString::FromUTF8("note "));
        dialog.apply_to(finding);
        EXPECT_EQ(finding.line, c.line);
        EXPECT_EQ(finding.end_line, c.end_line);
        EXPECT_EQ(finding.note, "note ") << "other fields are written whatever the line";
    }
}

// A ticked box with no plural texts is accepted as it stands: apply_to neither clears the flag nor
// fills the texts, and a final line feed in the text is kept.
TEST_F(EditFindingDialogTest, TicksPluralWithEmptyPluralTexts) {
    StringFinding finding = sample();
    EditFindingDialog dialog(parent, finding);
    dialog.is_plural->SetValue(true);
    dialog.text->ChangeValue(wxString::FromUTF8("Line\n"));
    dialog.apply_to(finding);
    EXPECT_TRUE(finding.is_plural);
    EXPECT_EQ(finding.plural_text, "");
    EXPECT_EQ(finding.plural_replacement, "");
    EXPECT_EQ(finding.text, "Line\n");
}

// Typing first makes Escape act on a changed dialog. A dialog that stayed open would be ended with
// wxID_ABORT and fail the comparison.
TEST_F(EditFindingDialogTest, EscapeCancels) {
    EditFindingDialog dialog(parent, sample());
    const int result = show_modal_driven(dialog, [&] {
        EXPECT_TRUE(wait_for_focus(dialog.text));
        type_text("typed");
        press_key(WXK_ESCAPE);
    });
    EXPECT_EQ(result, wxID_CANCEL);
}

}  // namespace
}  // namespace lingwell::ui
