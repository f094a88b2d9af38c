// The one-pass search for parts of names gives what a search for each part gives.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scanner/tables.hpp"

namespace lingwell::scanner {
namespace {

constexpr std::array<std::string_view, 5> kParts = {"menu", "KEY", "po_", "ab", "_x"};
constexpr NameParts parts(kParts);

TEST(NameParts, FindsWhatASearchForEachPartFinds) {
    struct Case {
        std::string name;
        bool found;
    };
    const std::vector<Case> cases = {
        {"", false},
        {"m", false},
        {"menu", true},
        {"main_menu", true},
        {"menuitem", true},
        {"men", false},
        {"MENU", false},  // the comparison keeps the case, only the look-up table folds it
        {"API_KEY", true},
        {"api_key", false},
        {"KE", false},
        {"po_file", true},
        {"po", false},
        {"xab", true},  // a part at the very end
        {"a", false},
        {"_x", true},
        {"__x", true},  // overlapping openings
        {"x_", false},
        {"m\xC3\xA9nu", false},  // bytes outside the letters are passed over
        {"\xC3\xA9menu", true},
        {"me nu", false},
        {"mmenu", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(parts.any_in(c.name), c.found);
        EXPECT_EQ(contains_any(c.name, kParts), c.found);
    }
}

TEST(NameParts, AgreesWithTheScannersTables) {
    constexpr NameParts internal(NON_TRANSLATABLE_ASSIGNMENT_NAME_PATTERNS);
    constexpr NameParts display(CONFIDENCE_DISPLAY_WORDS);
    const std::vector<std::string> names = {
        "APP_NAME", "SETTINGS_DIR", "KNOWN_GETTEXT_NAMES", "WINDOW_TITLE", "ERROR_MESSAGE", "UI_ACTION_WORDS_X",
        "button_labels", "menu", "x", "",  "TITLEBAR_TEXT", "ENABLED_FILTERS", "display_name", "MY_PATTERN",
        "captions", "__DIR__", "Σ_LABEL", "label\xE2\x80\x8B"};
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        EXPECT_EQ(internal.any_in(name), contains_any(name, NON_TRANSLATABLE_ASSIGNMENT_NAME_PATTERNS));
        EXPECT_EQ(display.any_in(name), contains_any(name, CONFIDENCE_DISPLAY_WORDS));
    }
}

}  // namespace
}  // namespace lingwell::scanner
