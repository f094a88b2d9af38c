// The language dialog: preselection from the values passed in, the dropdown filling both boxes,
// and OK refusing a code that cannot name a catalog folder.
#include "dialog_fixture.hpp"
#include "ui/dialogs/add_language_dialog.hpp"

namespace lingwell::ui {
namespace {

using namespace test;

// Drives the real dialog through key presses, clicks and typed text, then checks its controls,
// modal result and returned values. Each interactive test passes its steps as a lambda that acts
// while the dialog is modal, and examines the result after it closes. Waits sit between an input
// and the state it should cause, since the event loop handles the input later.
class AddLanguageDialogTest : public DialogTest {};

TEST_F(AddLanguageDialogTest, PreselectsTheFirstRowMatchingCodeOrName) {
    struct Case {
        const char* code;
        const char* name;
        const char* selected;
    };
    // Rows are tried in list order, and the first whose code or name matches wins. For "de" with
    // "Turkish", the German row matches by code before the Turkish row is reached. Names match
    // regardless of case and surrounding blanks, as "  german " shows; an empty code and name
    // match no language.
    const Case cases[] = {
        {"tr", "Turkish", "Turkish (tr)"},
        {"pt_BR", "Portuguese Brazil", "Portuguese Brazil (pt_BR)"},
        {"pt_BR", "Portuguese", "Portuguese (pt)"},  // a name match in an earlier row wins
        {"de", "Turkish", "German (de)"},
        {"TR", "", "Custom language"},  // codes compare case-sensitively
        {"xx", "  german ", "German (de)"},
        {"", "", "Custom language"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.code) + "/" + c.name);
        AddLanguageDialog dialog(parent, c.code, c.name);
        EXPECT_EQ(utf8(dialog.language_choice->GetStringSelection()), c.selected);
        EXPECT_EQ(utf8(dialog.code->GetValue()), c.code) << "the boxes keep the values passed in";
        EXPECT_EQ(utf8(dialog.name->GetValue()), c.name);
    }
    AddLanguageDialog dialog(parent);
    // 58 rows are the custom entry at index 0 plus 57 languages at 1 to 57.
    EXPECT_EQ(dialog.language_choice->GetCount(), 58u);
    EXPECT_EQ(utf8(dialog.language_choice->GetString(0)), "Custom language");
    EXPECT_EQ(utf8(dialog.language_choice->GetString(1)), "Afrikaans (af)");
    EXPECT_EQ(utf8(dialog.language_choice->GetString(57)), "Welsh (cy)");
}

TEST_F(AddLanguageDialogTest, DropdownFillsBothBoxesAndCustomLeavesThem) {
    AddLanguageDialog dialog(parent, "es", "Spanish");
    EXPECT_EQ(utf8(dialog.GetTitle()), "Language");
    EXPECT_EQ(utf8(dialog.language_choice->GetName()), "Language dropdown");
    EXPECT_EQ(utf8(dialog.code->GetName()), "Language code");
    EXPECT_EQ(utf8(dialog.name->GetName()), "Language name");
    const int result = show_modal_driven(dialog, [&] {
        EXPECT_TRUE(wait_for_focus(dialog.language_choice));
        save_screenshot("add_language_dialog");
        expect_nothing_clipped(dialog);
        // Down moves from Spanish to the next row, Spanish Mexico. The wait on the code box lets
        // the selection event arrive before the name is read.
        press_key(WXK_DOWN);
        EXPECT_TRUE(wait_until([&] { return utf8(dialog.code->GetValue()) == "es_MX"; }));
        EXPECT_EQ(utf8(dialog.name->GetValue()), "Spanish Mexico");
        // Home selects row 0, the custom entry, which must keep es_MX in the box instead of
        // clearing it.
        press_key(WXK_HOME);
        EXPECT_TRUE(wait_for_focus(dialog.code)) << "Custom language moves focus to the code box";
        EXPECT_EQ(utf8(dialog.code->GetValue()), "es_MX");
        retype(dialog.code, " sr@latin ");
        click(dialog.FindWindow(wxID_OK));
    });
    ASSERT_EQ(result, wxID_OK);
    // The code comes back without the blanks typed around it, and the name is still the one the
    // dropdown filled in.
    EXPECT_EQ(dialog.values(), (std::pair<std::string, std::string>{"sr@latin", "Spanish Mexico"}));
}

TEST_F(AddLanguageDialogTest, OkRefusesACodeThatIsNoCatalogFolderName) {
    MessageBoxAnswerer boxes;
    AddLanguageDialog dialog(parent, "../etc", "Evil");
    const int result = show_modal_driven(dialog, [&] {
        click(dialog.FindWindow(wxID_OK));
        ASSERT_TRUE(wait_until([&] { return boxes.messages.size() == 1; }));
        EXPECT_TRUE(dialog.IsModal()) << "the dialog stays open";
        EXPECT_TRUE(wait_for_focus(dialog.code));
        retype(dialog.code, "de");
        click(dialog.FindWindow(wxID_OK));
    });
    ASSERT_EQ(result, wxID_OK);
    // Still one message: the second OK, with "de", was accepted without another complaint.
    EXPECT_EQ(boxes.messages.size(), 1u);
    EXPECT_EQ(dialog.values().first, "de");

    struct Case {
        const char* code;
        bool valid;
    };
    // "." and ".." would name existing folders and a slash or backslash would split the path, yet
    // a dot inside a code such as de.UTF-8 is allowed. The bytes \xc3\xa4 are a letter outside
    // ASCII, which is refused.
    const Case cases[] = {{"de", true},    {"pt_BR", true},  {"sr@latin", true}, {"de.UTF-8", true}, {"zh-Hans", true},
                          {"", false},     {".", false},     {"..", false},      {"a/b", false},     {"a\\b", false},
                          {"de de", false}, {"\xc3\xa4", false}, {"/de", false}};
    for (const Case& c : cases) EXPECT_EQ(is_valid_language_code(c.code), c.valid) << c.code;
}

// Leaving by Escape must work without entering a code, so the check behind OK does not hold the
// user in the dialog.
TEST_F(AddLanguageDialogTest, EscapeCancels) {
    AddLanguageDialog dialog(parent);
    const int result = show_modal_driven(dialog, [&] { press_key(WXK_ESCAPE); });
    EXPECT_EQ(result, wxID_CANCEL);
}

}  // namespace
}  // namespace lingwell::ui
