// The candidate text filter, one table row per documented case.
#include <gtest/gtest.h>

#include "scanner/scanner.hpp"

namespace lingwell::scanner {
namespace {

struct Case {
    std::string_view text;
    bool expected;
};

TEST(TextFilter, DecidesEachDocumentedCase) {
    const Case cases[] = {
        // empty, blank and typed escapes
        {"", false}, {"   ", false}, {"\\n", false}, {"\\n\\n", false}, {"\\t\\t", false}, {" \\r ", false},
        // one character, also outside ASCII
        {"A", false}, {"7", false}, {"?", false}, {"\xC3\xA9", false}, {"\xF0\x9F\x98\x80", false},
        {"\xC3\xA9!", true},
        // action words come before the identifier tests
        {"OK", true}, {"ok", true}, {"Okay", true}, {"CANCEL", true}, {"Apply", true}, {" cancel ", true},
        // nothing alphanumeric
        {"--", false}, {"...", false}, {"\xE2\x80\x94\xE2\x80\x94", false}, {"\xD9\xA3\xD9\xA4", true},
        // file modes and encodings
        {"utf-8", false}, {"UTF8", false}, {"rb", false}, {"True", false}, {"None", false}, {"w+", false},
        // underscores
        {"_hidden", false}, {"value_", false}, {"a__b", false}, {"snake_case", false},
        {"CamelCase", true}, {"hello", true}, {"snake case_", false}, {"two words_here", true},
        // upper-case constant names
        {"JSON", false}, {"A1", false}, {"MAX", false}, {"MAX VALUE", true}, {"1ST", true},
        // addresses
        {"open file://data", false}, {"Price @ 5", false},
        // file names, case-insensitive, after stripping
        {"config.json", false}, {"Setup.EXE", false}, {"notes.txt ", false}, {"Report.pdf", true},
        {"Version 2.0", true}, {"Save as...", true}, {"archive.tar.gz", true}, {"logo.png\n", false},
        // Python's case-insensitive i also matches U+0130 and U+0131
        {"SETUP.\xC4\xB0N\xC4\xB0", false}, {"data.sql\xC4\xB1" "te", false}, {"Icon.G\xC4\xB0" "F", false},
        // and its s the long s; the extension is what follows the last dot, and ends the text
        {"data.\xC5\xBFql\xC4\xB1te", false}, {"STYLE.C\xC5\xBF\xC5\xBF", false}, {"a.b.yaml", false},
        {"x.yaml.bak", true}, {"x. py", true}, {"Read page 2. Then main.py", false}, {"Open main.py now", true},
        // white space in the Unicode sense is stripped
        {"\xC2\xA0Hello\xE2\x80\x83", true}, {"\x1c\x1d", false},
        // a lone surrogate cannot be written to a UTF-8 file
        {"Bad \xED\xA0\x80 text", false},
        // NUL ends a compiled catalog's key
        {std::string_view("Name\0Value pair", 16), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text));
        EXPECT_EQ(is_probably_translatable(c.text), c.expected);
    }
}

}  // namespace
}  // namespace lingwell::scanner
