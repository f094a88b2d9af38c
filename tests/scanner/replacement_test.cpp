// String literals, the `_`/`_n` calls, the plural proposal and the f-string conversion.
#include <gtest/gtest.h>

#include "scanner/scanner.hpp"
#include "test_support.hpp"

namespace lingwell::scanner {

// GoogleTest finds this by argument-dependent lookup, so it must stay outside the unnamed
// namespace below. A failed comparison then prints a field as, for example, `name=path.name`.
void PrintTo(const FormatField& f, std::ostream* os) { *os << f.name << "=" << f.expression; }

namespace {

TEST(PyString, WritesJsonStringsWithNonAsciiKept) {
    struct Case {
        std::string_view text, expected;
    };
    const Case cases[] = {
        {"\"Quoted\"\n", R"("\"Quoted\"\n")"},
        {"caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80", "\"caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80\""},
        {"\x1b", R"("\u001b")"},
        {"a\tb", R"("a\tb")"},
        {"\b\f\r\\", R"("\b\f\r\\")"},
        {std::string_view("\0\x1f", 2), R"("\u0000\u001f")"},
        {"it's a/b \x7f", "\"it's a/b \x7f\""},
        {"\xE2\x80\xA8\xE2\x80\xA9", "\"\xE2\x80\xA8\xE2\x80\xA9\""},
        {"{name} %s", R"("{name} %s")"},
        {"", R"("")"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text));
        EXPECT_EQ(py_string(c.text), c.expected);
    }
}

// The texts are quoted, but the count is inserted as code: `len(x)` appears bare, and without a
// third argument the call uses `count`.
TEST(Calls, SingleAndPlural) {
    EXPECT_EQ(gettext_replacement("\"Hi\"\n"), R"(_("\"Hi\"\n"))");
    EXPECT_EQ(ngettext_replacement("{count} file", "{count} files"), R"(_n("{count} file", "{count} files", count))");
    EXPECT_EQ(ngettext_replacement("a", "b", "len(x)"), R"(_n("a", "b", len(x)))");
}

// A proposal needs the exact `{count}` and a whole word "file" or "item"; `profile` and
// `file_name` do not qualify. "file" is tried first and "item" only if that changes nothing, so
// `{count} item in file` becomes `{count} item in files`. Each match of the chosen word is
// replaced, in lower case.
TEST(PluralProposal, FilesThenItems) {
    struct Case {
        std::string_view text;
        // No value means no proposal, which covers a text that is already plural as well as one
        // without a count.
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"Deleted {count} File", "Deleted {count} files"},
        {"{count} file(s)", "{count} files(s)"},
        {"{count} item in file", "{count} item in files"},
        {"{count} item, one ITEM", "{count} items, one items"},
        {"{count} files", std::nullopt},
        {"one file", std::nullopt},
        {"{count} profile", std::nullopt},
        {"{count} file_name", std::nullopt},
        {"{count} \xC3\xA9" "file", std::nullopt},
        {"{Count} file", std::nullopt},
        // Python's case-insensitive i also matches U+0130 and U+0131
        {"F\xC4\xB0LE {count} file", "files {count} files"},
        {"{count} \xC4\xB0TEM", "{count} items"},
        {"{count} f\xC4\xB1le", "{count} files"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text));
        EXPECT_EQ(maybe_plural_pair(c.text), c.expected);
    }
}

// f-strings: the table of documented conversions plus the cases where the generated call has
// to name each keyword once and every keyword value has to parse.
TEST(FstringConversion, MessageTextAndKeywordArguments) {
    // A name keeps itself as keyword, an attribute gives its last part, and other expressions
    // become `value`. Repeats are numbered even when the expression is the same, so `{x} and {x}`
    // passes `x` twice, as `x` and `x_2`.
    struct Case {
        std::string source;  // one f-string expression
        std::string text;
        // Fields are listed in order of appearance, with a field nested in a format spec after the
        // one it formats: `{x:{width}}` gives `x`, then `width`.
        std::vector<FormatField> fields;
    };
    // Numbering depends on what is already taken. In `{x}{x}{x_2}` the second `x` takes `x_2`, so
    // the real `x_2` becomes `x_2_2`; in `{x_2}{x}{x}` the name is taken first, so the last `x`
    // moves on to `x_3`. A `{x=}` field turns into literal text plus `!r`, and the `!r` is dropped
    // when a format spec is given, as Python itself does.
    const std::vector<Case> cases = {
        {"f'Saved {count} files to {path.name}'", "Saved {count} files to {name}", {{"count", "count"}, {"name", "path.name"}}},
        {"f'{x} and {x}'", "{x} and {x_2}", {{"x", "x"}, {"x_2", "x"}}},
        {"f'{a}{b.a}'", "{a}{a_2}", {{"a", "a"}, {"a_2", "b.a"}}},
        {"f'{len(items)} of {total():d}'", "{value} of {value_2:d}", {{"value", "len(items)"}, {"value_2", "total()"}}},
        {"f'{name!r:>10}'", "{name!r:>10}", {{"name", "name"}}},
        {"f'{x=}'", "x={x!r}", {{"x", "x"}}},
        {"f'{x=:>5}'", "x={x:>5}", {{"x", "x"}}},
        {"f'{x:{width}}'", "{x:{width}}", {{"x", "x"}, {"width", "width"}}},
        {"f'{x:{a.width}.{p}f}'", "{x:{width}.{p}f}", {{"x", "x"}, {"width", "a.width"}, {"p", "p"}}},
        {"f'{v:{w!r}.{p:0}}'", "{v:{w!r}.{p:0}}", {{"v", "v"}, {"w", "w"}, {"p", "p"}}},
        {"f'{{literal}} {x}'", "{{literal}} {x}", {{"x", "x"}}},
        {"f'{\xC3\xA9t\xC3\xA9}'", "{value}", {{"value", "\xC3\xA9t\xC3\xA9"}}},
        {"f'{gr\xC3\xB6\xC3\x9F" "e}'", "{gr\xC3\xB6\xC3\x9F" "e}", {{"gr\xC3\xB6\xC3\x9F" "e", "gr\xC3\xB6\xC3\x9F" "e"}}},
        {"f'{a.b.c}'", "{c}", {{"c", "a.b.c"}}},
        {"f'{user[\"name\"]}'", "{value}", {{"value", "user[\"name\"]"}}},
        {"f'Total: {f\"{n} x\"}'", "Total: {value}", {{"value", "f\"{n} x\""}}},
        {"f'{x!s} {y!a}'", "{x!s} {y!a}", {{"x", "x"}, {"y", "y"}}},
        // a numbered name never repeats a keyword
        {"f'{x}{x}{x_2}'", "{x}{x_2}{x_2_2}", {{"x", "x"}, {"x_2", "x"}, {"x_2_2", "x_2"}}},
        {"f'{x_2}{x}{x}'", "{x_2}{x}{x_3}", {{"x_2", "x_2"}, {"x", "x"}, {"x_3", "x"}}},
        // keyword values that need parentheses
        {"f'{a, b}'", "{value}", {{"value", "(a, b)"}}},
        {"f'{(y := 2)}'", "{value}", {{"value", "(y := 2)"}}},
        {"f'{yield x}'", "{value}", {{"value", "(yield x)"}}},
        // a bare tuple or generator borrows the field's braces as its parentheses
        {"f'{ a, b!r}'", "{value!r}", {{"value", "(a, b)"}}},
        {"f'{a,:>9}'", "{value:>9}", {{"value", "(a,)"}}},
        {"f'{(a), b}'", "{value}", {{"value", "((a), b)"}}},
        {"f'{(c, d)}'", "{value}", {{"value", "((c, d))"}}},
        {"f'{x for x in y if x}'", "{value}", {{"value", "(x for x in y if x)"}}},
        {"f'''{a,\n b}'''", "{value}", {{"value", "(a,\n b)"}}},
        {"f'{ x }'", "{x}", {{"x", "x"}}},
        {"'A ' f'{n}' ' B'", "A {n} B", {{"n", "n"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        // The same string goes to the parser and to the conversion, since the positions in the
        // tree refer to exactly this text.
        const std::string module_text = "v = " + c.source + "\n";
        testing::Parsed parsed(module_text);
        const pyast::Node* value = parsed.root().list("body")[0]->child("value");
        // Adjacent literals joined by the parser also form one JoinedStr when one of them is an
        // f-string, so the last case passes this check.
        ASSERT_TRUE(value && value->kind == pyast::Kind::JoinedStr);
        const FormatParts parts = format_parts_for_fstring(*value, module_text);
        EXPECT_EQ(parts.text, c.text);
        EXPECT_EQ(parts.fields, c.fields);
    }
}

// The four fields cover a name, an attribute, a subscript and a constant. The last two both want
// the keyword `value`, so the constant gets `value_2`.
TEST(FstringConversion, ReplacementAndFallbacksWithoutSource) {
    const std::string module_text = "v = f'Saved {count} files to {path.name} at {t[0]} {3}'\n";
    testing::Parsed parsed(module_text);
    const pyast::Node* value = parsed.root().list("body")[0]->child("value");
    const FormatParts with_source = format_parts_for_fstring(*value, module_text);
    EXPECT_EQ(replacement_for_format(with_source.text, with_source.fields),
              R"(_("Saved {count} files to {name} at {value} {value_2}").format(count=count, name=path.name, value=t[0], value_2=3))");
    // Without the module text the expression falls back to names, attributes and constants.
    const FormatParts bare = format_parts_for_fstring(*value);
    // Only the subscript differs from the result above: `t[0]` cannot be rebuilt without the
    // source, so its keyword is given the expression `value`. The other three are rebuilt from the
    // tree.
    EXPECT_EQ(replacement_for_format(bare.text, bare.fields),
              R"(_("Saved {count} files to {name} at {value} {value_2}").format(count=count, name=path.name, value=value, value_2=3))");
}

}  // namespace
}  // namespace lingwell::scanner
