// The scanner visitor on one module: which literals become findings, in which order, and with
// which replacement, note, plural proposal and span.
#include <gtest/gtest.h>

#include "scanner/scanner.hpp"
#include "test_support.hpp"

namespace lingwell::scanner {
namespace {

using testing::scan_source;
using testing::texts_of;
using Texts = std::vector<std::string>;

// This English text is also a msgid in the catalog of translated_interface_test.cpp, so a reworded
// note has to change in both places. The exact comparison below holds while no interface
// translation is installed.
const std::string kWrappedNote = "already wrapped in gettext; kept unchanged";
const std::string kFstringNote = "f-string converted to one gettext format string with named placeholders";

TEST(Scanner, WhichLiteralsAreRecorded) {
    struct Case {
        // `full` is what an ordinary scan must record and `wrapped_only` what remains when the
        // scan is limited to gettext calls, so a row with an empty second list holds text that
        // does not count as wrapped.
        std::string source;
        Texts full, wrapped_only;
    };
    // The wrapped rows fix argument positions: pgettext and npgettext skip argument 0, the
    // context, and the count argument is never recorded. The text filter applies inside gettext
    // too, so _('x') gives nothing. A keyword, %-formatted, f-string or concatenated argument of _
    // is dropped in both modes, while a conditional or lambda is searched. obj.gettext counts as
    // wrapped but obj._ and self._n do not. An imported alias such as nt is treated as a one-text
    // call, so 'Many files' is dropped.
    const std::vector<Case> cases = {
        {"print('Hello there')\n", {"Hello there"}, {}},
        {"_('Hello there')\n", {"Hello there"}, {"Hello there"}},
        {"_('x')\n", {}, {}},
        {"ngettext('One file', 'Many files', n)\n", {"One file", "Many files"}, {"One file", "Many files"}},
        {"pgettext('menu ctx', 'Open it')\n", {"Open it"}, {"Open it"}},
        {"npgettext('ctx here', 'One row', 'Rows', n)\n", {"One row", "Rows"}, {"One row", "Rows"}},
        {"_(text='By keyword')\n_('Hello %s' % name)\n_(f'Hi {name}')\n_('a b ' + 'c d')\n", {}, {}},
        {"obj.gettext('Method call')\n", {"Method call"}, {"Method call"}},
        {"obj._('Method named underscore')\n", {"Method named underscore"}, {}},
        {"print(f'Saved {n} files')\n", {"Saved {n} files"}, {}},
        {"print(f'No fields')\n", {"No fields"}, {}},
        {"print('Hello ' + name + ' there you')\n", {"Hello ", " there you"}, {}},
        {"print('Same text')\nprint('Same text')\n", {"Same text", "Same text"}, {}},
        {"print(b'Bytes here', 42, None, ...)\n", {}, {}},
        {"from gettext import ngettext as nt\nnt('One file', 'Many files', n)\n", {"One file"}, {"One file"}},
        {"tr = t.gettext\ntr('Aliased call')\n", {"Aliased call"}, {"Aliased call"}},
        {"_('Yes' if c else 'No way')\n", {"Yes", "No way"}, {"Yes", "No way"}},
        {"_(lambda: 'In a lambda')\n", {"In a lambda"}, {"In a lambda"}},
        {"_n('One', 'Two', count='Kw count')\n", {"One", "Two"}, {"One", "Two"}},
        {"self._n('One item', 'Two items', n)\n", {"One item", "Two items"}, {}},
        // a gettext call inside an f-string field: the f-string is one finding, its field untouched
        {"print(f'{_(\"Inside field\")}')\n", {"{value}"}, {}},
        // fields whose message fails the filter leave the whole f-string alone
        {"print(f'Mail {user}@{host} now')\n", {}, {}},
        {"print(f'{a}{b}')\n", {"{a}{b}"}, {}},
        {"print('Bad \\ud800 text')\n", {}, {}},
        {"print('\\N{EM DASH} Dash text')\n", {"\xE2\x80\x94 Dash text"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        EXPECT_EQ(texts_of(scan_source(c.source)), c.full);
        // scan_source parses again and builds a new scanner, so nothing recorded by the full scan
        // can leak into this one.
        EXPECT_EQ(texts_of(scan_source(c.source, true)), c.wrapped_only);
    }
}

// Findings follow the field order of the Python syntax tree, not the source position. A function
// visits its arguments, then its body, then its decorators; a call visits positional arguments,
// starred ones included, before keywords; an assignment visits its targets before its value.
TEST(Scanner, VisitorOrderFollowsTheGrammarFields) {
    const std::string source =
        "@deco('Decorator text')\n"
        "def f(a='Default text'):\n"
        "    print('Body text')\n"
        "call('First positional', key='Keyword text', *['Starred text'])\n"
        "d = {'Key one': 'Value one', 'Key two': 'Value two'}\n"
        "x = [print('Target text')][0] = 'Assigned text'\n";
    const Texts expected = {"Default text", "Body text", "Decorator text", "First positional", "Starred text",
                            "Keyword text", "Value one", "Value two", "Target text", "Assigned text"};
    const auto findings = scan_source(source);
    EXPECT_EQ(texts_of(findings), expected);
    // Ids start at 1 and count in visiting order, so 'Decorator text' gets id 3 although it is
    // first in the source.
    for (std::size_t i = 0; i < findings.size(); ++i) EXPECT_EQ(findings[i].id, static_cast<std::int64_t>(i + 1));
}

TEST(Scanner, FindingFieldsOfEachKind) {
    const std::string source =
        "print('Deleted {count} file')\n"
        "_('Deleted {count} file')\n"
        "print(f'Deleted {count} file from {path.name}')\n"
        "print(f'Removed {self.count} item')\n"
        "x = 'abc1'\n";
    const auto f = scan_source(source);
    // A fatal check is needed here, since indexing a shorter vector below would be undefined
    // behaviour.
    ASSERT_EQ(f.size(), 5u);

    EXPECT_EQ(f[0].replacement, R"(_("Deleted {count} file"))");
    EXPECT_EQ(f[0].note, "");
    EXPECT_TRUE(f[0].is_plural);
    EXPECT_EQ(f[0].plural_text, "Deleted {count} files");
    // The placeholder {count} supplies the third argument. No .format is added because the source
    // was a plain string, not an f-string whose fields had to be filled.
    EXPECT_EQ(f[0].plural_replacement, R"(_n("Deleted {count} file", "Deleted {count} files", count))");
    EXPECT_EQ(f[0].warnings, Texts{"plural candidate; review ngettext suggestion"});
    EXPECT_EQ(f[0].context, "print argument");
    EXPECT_EQ(f[0].confidence, "High");
    EXPECT_TRUE(f[0].enabled);

    // Already wrapped: kept as a literal, no plural proposal inside the existing call.
    EXPECT_EQ(f[1].replacement, R"("Deleted {count} file")");
    EXPECT_EQ(f[1].note, kWrappedNote);
    EXPECT_FALSE(f[1].is_plural);
    EXPECT_EQ(f[1].plural_text, "");
    EXPECT_EQ(f[1].plural_replacement, "");
    EXPECT_TRUE(f[1].warnings.empty());
    EXPECT_EQ(f[1].context, "_ argument");
    EXPECT_EQ(f[1].confidence, "High");
    EXPECT_EQ(f[1].confidence_reason, "already wrapped in gettext");

    // A converted f-string: its plural call gets the same .format arguments.
    EXPECT_EQ(f[2].text, "Deleted {count} file from {name}");
    EXPECT_EQ(f[2].replacement, R"(_("Deleted {count} file from {name}").format(count=count, name=path.name))");
    EXPECT_EQ(f[2].note, kFstringNote);
    EXPECT_EQ(f[2].plural_replacement,
              R"(_n("Deleted {count} file from {name}", "Deleted {count} files from {name}", count).format(count=count, name=path.name))");
    // Lines count from 1, columns from 0, and the end column is exclusive. The literal starts
    // after the six characters of print( and is 40 long with its f prefix and quotes, so it ends
    // at 46.
    EXPECT_EQ((std::array{f[2].line, f[2].col, f[2].end_line, f[2].end_col}), (std::array<std::int64_t, 4>{3, 6, 3, 46}));

    // The count of the plural call is the expression of the field named count.
    EXPECT_EQ(f[3].plural_replacement,
              R"(_n("Removed {count} item", "Removed {count} items", self.count).format(count=self.count))");

    // The short assigned text is still recorded, but with low confidence it starts out disabled,
    // unlike the high-confidence finding f[0].
    EXPECT_EQ(f[4].confidence, "Low");
    EXPECT_FALSE(f[4].enabled);
}

TEST(Scanner, SpansAreThoseOfTheWholeLiteral) {
    const std::string source =
        "x = ('First part '\n"
        "     \"second part\")\n"
        "y = f'No \\N{DEGREE SIGN} fields'\n"
        "z = '''Multi\n"
        "line text'''\n"
        "w = 'caf\xC3\xA9 au lait'\n";
    const auto f = scan_source(source);
    ASSERT_EQ(f.size(), 4u);
    using Span = std::array<std::int64_t, 4>;
    EXPECT_EQ(f[0].text, "First part second part");
    // Implicitly joined pieces form one literal, so the span runs from the first opening quote to
    // the last closing quote and leaves out the parentheses.
    EXPECT_EQ((Span{f[0].line, f[0].col, f[0].end_line, f[0].end_col}), (Span{1, 5, 2, 18}));
    EXPECT_EQ(f[1].text, "No \xC2\xB0 fields");
    EXPECT_EQ(f[1].replacement, "_(\"No \xC2\xB0 fields\")");
    // The end column measures the source spelling: the \N{...} escape takes 15 columns although it
    // decodes to one character.
    EXPECT_EQ((Span{f[1].line, f[1].col, f[1].end_line, f[1].end_col}), (Span{3, 4, 3, 32}));
    EXPECT_EQ(f[2].text, "Multi\nline text");
    EXPECT_EQ((Span{f[2].line, f[2].col, f[2].end_line, f[2].end_col}), (Span{4, 4, 5, 12}));
    // Columns are UTF-8 byte offsets. The literal has 14 characters, but é takes two bytes, so it
    // ends at 4 + 15 = 19 rather than 18.
    EXPECT_EQ((Span{f[3].line, f[3].col, f[3].end_line, f[3].end_col}), (Span{6, 4, 6, 19}));
}

TEST(Scanner, DefaultNameSetAndCustomNames) {
    // Both scanners walk this one tree, whose parent links are already set by Parsed.
    testing::Parsed parsed("tr('Custom call')\n_('Standard call')\n");
    StringScanner defaults("m.py");
    EXPECT_EQ(defaults.translation_call_names.size(), 6u);
    defaults.visit(parsed.root());
    EXPECT_EQ(texts_of(defaults.findings), (Texts{"Custom call", "Standard call"}));
    EXPECT_EQ(defaults.findings[0].note, "");

    // A given name set replaces the default one instead of extending it, so in wrapped-only mode
    // the _ call is no longer recorded.
    StringScanner custom("m.py", {"tr"}, "", true);
    custom.visit(parsed.root());
    EXPECT_EQ(texts_of(custom.findings), Texts{"Custom call"});
    EXPECT_EQ(custom.should_collect_wrapped_string("tr", 1), false);
    // The position rule goes by the function name and not by the scanner's own set: npgettext is
    // accepted here although the set holds just tr. Its argument 2 is the plural text.
    EXPECT_EQ(custom.should_collect_wrapped_string("npgettext", 2), true);
    EXPECT_EQ(custom.should_collect_wrapped_string("_", -1), false);
}

}  // namespace
}  // namespace lingwell::scanner
