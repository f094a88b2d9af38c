// Applying findings to one module: positions to offsets, splices in place, the block the
// original text calls for, and spans that must not be spliced.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "output/output.hpp"

using namespace lingwell::output;
using lingwell::StringFinding;

namespace {

// Builds a finding whose span matters and whose text does not. Lines count from 1 and columns from
// 0, in UTF-8 bytes, with the end column exclusive: 'a' in f('a', 'bc') runs from 2 to 5.
StringFinding finding(std::int64_t id, std::int64_t line, std::int64_t col, std::int64_t end_line,
                      std::int64_t end_col, std::string replacement, std::string file = "m.py") {
    return StringFinding{id, file, "t", line, col, end_line, end_col, std::move(replacement)};
}

// The block expected in front of a spliced module. It is computed from the unspliced source, and
// depth is the number of folders above the module.
std::string marked(std::string_view source, bool plural = false, std::size_t depth = 0) {
    return marked_gettext_bootstrap(gettext_bootstrap_for_text(source, plural, depth));
}

// The conversion accepts every position and never fails; rejecting bad spans is left to
// apply_replacements_to_text.
TEST(LineColToOffset, ClampsIntoTheText) {
    struct Case {
        const char* name;
        std::string text;
        std::int64_t line, col;
        std::size_t expected;
    };
    const Case cases[] = {
        {"empty text", "", 1, 0, 0},
        {"second line", "ab\ncd", 2, 1, 4},
        {"line 0 counts as line 1", "ab\ncd", 0, 1, 1},
        {"negative line", "ab\ncd", -3, 2, 2},
        {"line past the last", "ab\ncd\n", 3, 0, 6},
        {"column at the line end character", "ab\ncd", 1, 2, 2},
        {"column past the line", "ab\ncd", 1, 3, 3},
        {"column far past the last line", "ab\ncd", 2, 10, 5},
        {"column inside a character", "\xC3\xA9x", 1, 1, 0},
        {"column after a character", "\xC3\xA9x", 1, 2, 2},
        {"CR LF is one line end", "a\r\nb", 2, 0, 3},
        {"lone CR ends a line", "a\rb", 2, 0, 2},
        {"form feed does not end a line", "a\fb\nc", 2, 0, 4},
        {"line separator does not end a line", "a\xE2\x80\xA8" "b\nc", 2, 0, 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(line_col_to_offset(c.text, c.line, c.col), c.expected);
    }
}

TEST(ApplyReplacements, SplicesAndInsertsTheBlock) {
    struct Case {
        const char* name;
        std::string source;
        std::vector<StringFinding> findings;
        std::string expected_body;  // the text after the block
    };
    // Built outside the table because the helper has no parameter for the enabled flag.
    StringFinding disabled = finding(1, 1, 4, 1, 7, "_('a')");
    disabled.enabled = false;
    // Spans refer to the original text. In the first case 'bc' starts at 7, though the first
    // splice, 6 characters for 3, moves it to 10 in the result. In the last two cases a space is
    // added, as else_('b') or Aif would otherwise merge into one name.
    const Case cases[] = {
        {"two literals on one line", "f('a', 'bc')\n",
         {finding(1, 1, 2, 1, 5, "_('a')"), finding(2, 1, 7, 1, 11, "_('bc')")}, "f(_('a'), _('bc'))\n"},
        {"list order does not matter", "f('a', 'bc')\n",
         {finding(2, 1, 7, 1, 11, "_('bc')"), finding(1, 1, 2, 1, 5, "_('a')")}, "f(_('a'), _('bc'))\n"},
        {"triple-quoted literal over lines", "x = '''a\nb'''\ny = 1\n", {finding(1, 1, 4, 2, 4, "_('a\\nb')")},
         "x = _('a\\nb')\ny = 1\n"},
        {"non-ASCII before the literal", "d = {'\xC3\xA9': 'Hello'}\n", {finding(1, 1, 11, 1, 18, "_('Hello')")},
         "d = {'\xC3\xA9': _('Hello')}\n"},
        {"form feed and line separator in a comment", "# \f \xE2\x80\xA8 x\nx = 'Hi'\n",
         {finding(1, 2, 4, 2, 8, "_('Hi')")}, "# \f \xE2\x80\xA8 x\nx = _('Hi')\n"},
        {"disabled findings are left alone", "x = 'a'\ny = 'b'\n", {disabled, finding(2, 2, 4, 2, 7, "_('b')")},
         "x = 'a'\ny = _('b')\n"},
        {"literal ending the text without line end", "x = 'a'", {finding(1, 1, 4, 1, 7, "_('a')")}, "x = _('a')"},
        {"literal flush against a keyword before it", "x = y if c else'b'\n", {finding(1, 1, 15, 1, 18, "_('b')")},
         "x = y if c else _('b')\n"},
        {"replacement ending in a name flush against a keyword", "x = 'a'if c else y\n", {finding(1, 1, 4, 1, 7, "A")},
         "x = A if c else y\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The block is always the one for the original source, so the table lists only the text
        // after it.
        EXPECT_EQ(apply_replacements_to_text(c.source, c.findings), marked(c.source) + c.expected_body);
    }
}

TEST(ApplyReplacements, WithoutEnabledFindingsTheTextIsUnchanged) {
    StringFinding off = finding(1, 1, 4, 1, 7, "_('a')");
    off.enabled = false;
    // Without a splice there is no block either, so a module with no findings stays byte for byte
    // the same.
    EXPECT_EQ(apply_replacements_to_text("x = 'a'\n", {}), "x = 'a'\n");
    EXPECT_EQ(apply_replacements_to_text("x = 'a'\n", {off}), "x = 'a'\n");
    // Disabled findings are not checked either.
    off.line = 99;
    EXPECT_EQ(apply_replacements_to_text("x = 'a'\n", {off}), "x = 'a'\n");
}

TEST(ApplyReplacements, FindingsWithAnEmptySpanServeTheCatalogsOnly) {
    // A finding added by hand starts at line 1, column 0 to line 1, column 0; moving its line
    // keeps the span empty, wherever it points.
    const std::int64_t lines[] = {1, 2, 99};
    for (std::int64_t line : lines) {
        SCOPED_TRACE(line);
        StringFinding manual = finding(7, line, 0, line, 0, "_(\"\")");
        EXPECT_EQ(apply_replacements_to_text("x = 'a'\ny = 1\n", {manual}), "x = 'a'\ny = 1\n");
        StringFinding real = finding(1, 1, 4, 1, 7, "_('a')");
        // Beside a real finding the empty one changes nothing: the block and the single splice
        // come from the real one.
        EXPECT_EQ(apply_replacements_to_text("x = 'a'\ny = 1\n", {manual, real}),
                  marked("x = 'a'\ny = 1\n") + "x = _('a')\ny = 1\n");
    }
}

TEST(ApplyReplacements, PluralFindings) {
    // The literal is 15 bytes long with its quotes, so a start at column 4 gives the end at 19.
    StringFinding f = finding(1, 1, 4, 1, 19, "_('{count} files')");
    f.is_plural = true;
    f.plural_replacement = "_n('{count} file', '{count} files', count)";
    std::string source = "x = '{count} files'\n";
    std::string out = apply_replacements_to_text(source, {f});
    EXPECT_EQ(out, marked(source, true) + "x = _n('{count} file', '{count} files', count)\n");
    EXPECT_NE(out.find("\n_n = _translation.ngettext\n"), std::string::npos);

    // Without a plural form the ordinary replacement is used. The block still defines _n, because
    // the is_plural flag decides that and not the text that was spliced.
    f.plural_replacement.clear();
    out = apply_replacements_to_text(source, {f});
    EXPECT_EQ(out, marked(source, true) + "x = _('{count} files')\n");
}

TEST(ApplyReplacements, BlockComesFromTheOriginalText) {
    // The replacement breaks the module; the block still follows the original, and the
    // future-import rule gives way to the shebang rule on the spliced text.
    std::string source = "#!/x\nfrom __future__ import annotations\n_ = t.gettext\nx = 'a'\n";
    // The replacement lacks its closing parenthesis, so the spliced text no longer parses.
    std::string out = apply_replacements_to_text(source, {finding(1, 4, 4, 4, 7, "_('a'")});
    // The block goes after the shebang, which works only as the first line of a file.
    EXPECT_EQ(out, "#!/x\n" + marked(source) + "from __future__ import annotations\n_ = t.gettext\nx = _('a'\n");
    EXPECT_EQ(gettext_bootstrap_for_text(source, false), gettext_bootstrap_for_text(source + "def _(s): pass\n", false));
}

TEST(ApplyReplacements, ExistingBlockGetsSplicesButNoSecondBlock) {
    std::string source = std::string(BOOTSTRAP_BEGIN_MARKER) + "\nimport gettext\n" + std::string(BOOTSTRAP_END_MARKER) +
                         "\n\nx = 'a'\n";
    std::string out = apply_replacements_to_text(source, {finding(1, 5, 4, 5, 7, "_('a')")});
    // Dropping the last 4 bytes, 'a' and the newline, leaves everything before the literal, which
    // must be unchanged.
    EXPECT_EQ(out, source.substr(0, source.size() - 4) + "_('a')\n");
}

TEST(ApplyReplacements, ModulesInFoldersFindTheTopLocaleFolder) {
    struct Case {
        const char* path;
        const char* line;
    };
    const Case cases[] = {
        {"m.py", "_locale_dir = os.path.join(os.path.dirname(__file__), 'locale')\n"},
        {"pkg/m.py", "_locale_dir = os.path.join(os.path.dirname(__file__), '..', 'locale')\n"},
        {"pkg/sub/m.py", "_locale_dir = os.path.join(os.path.dirname(__file__), '..', '..', 'locale')\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // No depth is passed: it is taken from the finding's file path, and each folder in that
        // path adds one '..' to the locale path.
        std::string out = apply_replacements_to_text("x = 'a'\n", {finding(1, 1, 4, 1, 7, "_('a')", c.path)});
        EXPECT_NE(out.find(c.line), std::string::npos);
    }
}

TEST(ApplyReplacements, UnusableSpansFailNamingFileAndFindings) {
    struct Case {
        const char* name;
        std::vector<StringFinding> findings;
        std::vector<std::int64_t> ids;
    };
    const std::string source = "x = 'ab'\ny = '\xC3\xA9'\n";
    // Positions are not clamped here as they are in line_col_to_offset. For overlaps the ids of
    // the whole clashing group are expected: finding 3 is left out when only 1 and 2 clash, but
    // when 1 covers both others, all three are named although 2 and 3 do not touch each other.
    const Case cases[] = {
        {"end before start", {finding(4, 1, 7, 1, 4, "_")}, {4}},
        {"end line before start line", {finding(5, 2, 0, 1, 3, "_")}, {5}},
        {"line past the text", {finding(6, 3, 0, 3, 1, "_")}, {6}},
        {"line 0", {finding(7, 0, 0, 1, 2, "_")}, {7}},
        {"column past its line", {finding(8, 1, 4, 1, 12, "_")}, {8}},
        {"column inside a character", {finding(9, 2, 4, 2, 6, "_")}, {9}},
        {"overlapping spans", {finding(1, 1, 4, 1, 8, "_"), finding(2, 1, 6, 2, 3, "_"), finding(3, 2, 4, 2, 8, "_")},
         {1, 2}},
        {"same start", {finding(1, 1, 4, 1, 8, "_"), finding(2, 1, 4, 1, 8, "_")}, {1, 2}},
        {"one span over two others", {finding(1, 1, 0, 2, 8, "_"), finding(2, 1, 4, 1, 8, "_"),
                                       finding(3, 2, 4, 2, 8, "_")}, {1, 2, 3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The exception is caught by hand because its file, ids and message are checked, which a
        // plain throw check cannot do.
        try {
            apply_replacements_to_text(source, c.findings);
            ADD_FAILURE() << "no failure";
        } catch (const SpanError& e) {
            EXPECT_EQ(e.file_path(), "m.py");
            EXPECT_EQ(e.finding_ids(), c.ids);
            EXPECT_NE(std::string(e.what()).find("m.py"), std::string::npos);
        }
    }
    // Touching spans and an empty span at the end of another are fine.
    EXPECT_NO_THROW(apply_replacements_to_text(source, {finding(1, 1, 4, 1, 6, "A"), finding(2, 1, 6, 1, 8, "B"),
                                                        finding(3, 1, 8, 1, 8, "C")}));
}

}  // namespace
