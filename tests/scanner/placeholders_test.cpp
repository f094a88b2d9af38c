// Placeholder extraction and the warnings of findings and translations.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "scanner/scanner.hpp"
#include "test_support.hpp"

namespace lingwell::scanner {
namespace {

using Strings = std::vector<std::string>;

// Accepted are a plain ASCII identifier in braces, `%s`, `%d`, and the same two with a
// parenthesised identifier. A conversion, format spec, width or leading digit rules a form out.
// Escapes are not interpreted: `{{name}}` still yields `{name}` and `%%s` yields `%s`.
TEST(Placeholders, ExtractsOnlyTheExactShapes) {
    struct Case {
        std::string_view text;
        // Being a set, the result drops repeats: `%(a)s%(a)s%s%s` gives two entries.
        std::set<std::string> expected;
    };
    const Case cases[] = {
        {"Hello {name}, {_count2} left", {"{name}", "{_count2}"}},
        {"%(count)d files and %s", {"%(count)d", "%s"}},
        {"{name!r} {value:>10} {0} {}", {}},
        {"%5d %.2f %x %S %(n)5d", {}},
        {"{{name}}", {"{name}"}},
        {"%%s", {"%s"}},
        {"%(a)s%(a)s%s%s", {"%(a)s", "%s"}},
        {"{a}{b}{a}", {"{a}", "{b}"}},
        {"{\xC3\xA9t\xC3\xA9} %(\xC3\xA9)s", {}},
        {"{1a} {a b} %(1)s", {}},
        {"50% off, %", {}},
        {"%(name)", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text));
        EXPECT_EQ(extract_placeholders(c.text), c.expected);
    }
}

// The brace list is positional, so it depends on the field order of `StringFinding`. The line and
// column values are fillers; the cases vary only the text, the replacement and the plural flag.
StringFinding finding(std::string text, std::string replacement, bool plural) {
    StringFinding f{1, "a.py", std::move(text), 1, 0, 1, 5, std::move(replacement)};
    f.is_plural = plural;
    return f;
}

// A placeholder of the text that is absent from the replacement gives the first warning, and the
// plural flag gives the second, in that order. With `{count} files in {dir}` replaced by a call
// holding only `{count}`, `{dir}` is lost and both appear.
TEST(Placeholders, FindingWarnings) {
    const std::string lost = "replacement may have lost placeholders";
    const std::string plural = "plural candidate; review ngettext suggestion";
    struct Case {
        StringFinding f;
        Strings expected;
    };
    const Case cases[] = {
        {finding("Hello {name}", gettext_replacement("Hello"), false), {lost}},
        {finding("Hello {name}", gettext_replacement("Hello {name}"), false), {}},
        {finding("Hello", "anything()", false), {}},
        {finding("{count} files", gettext_replacement("{count} files"), true), {plural}},
        {finding("{count} files in {dir}", gettext_replacement("{count} files"), true), {lost, plural}},
        // only `replacement` is read, and extra placeholders there are fine
        {finding("{a}", gettext_replacement("{a} {b}"), false), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.f.text + " / " + c.f.replacement);
        EXPECT_EQ(validate_finding(c.f), c.expected);
    }
}

// Warnings come in a fixed order: missing placeholders, extra ones, an empty translation, then a
// leading and a trailing line feed. Placeholders are compared as sets, so `{a} {b} {a}` against
// `{b} {a}` is fine, and a translation of spaces alone counts as empty.
TEST(Placeholders, TranslationWarnings) {
    struct Case {
        std::string_view source, translated;
        Strings expected;
    };
    const Case cases[] = {
        {"%(count)d files in {folder}", "{folder}: %d",
         {"missing placeholders: %(count)d", "extra placeholders: %d"}},
        {"{a} {b}", "", {"missing placeholders: {a}, {b}", "empty translation"}},
        {"Hello", "   ", {"empty translation"}},
        {"{a} {b} {a}", "{b} {a}", {}},
        {"{name!r}", "{name}", {"extra placeholders: {name}"}},
        // code-point order: every percent form before every brace form
        {"", "{b} {a} %s %d %(name)s", {"extra placeholders: %(name)s, %d, %s, {a}, {b}"}},
        {"Hallo", "Hallo", {}},
        {"Line one\nLine two\n", "Zeile eins\nZeile zwei",
         {"the translation and the text differ in a trailing line feed"}},
        {"\nIndented {n}", "Eingerückt", {"missing placeholders: {n}",
                                          "the translation and the text differ in a leading line feed"}},
        {"Done", "\nFertig\n", {"the translation and the text differ in a leading line feed",
                                  "the translation and the text differ in a trailing line feed"}},
        {"\nBoth\n", "\nBeide\n", {}},
        {"Inside\nonly", "Nur\ninnen", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.source) + " -> " + std::string(c.translated));
        EXPECT_EQ(validate_translation(c.source, c.translated), c.expected);
    }
}

// The line-feed warnings are the ones GNU msgfmt --check refuses a catalog over: each pair is
// warned about exactly when msgfmt rejects a catalog holding it.
TEST(Placeholders, LineFeedWarningsMatchMsgfmtCheck) {
    // A missing msgfmt makes the shell return a nonzero status, which skips the test instead of
    // failing it.
    if (std::system("msgfmt --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "msgfmt not found";
    // The pairs put a line feed at the start or end of one side only, at both ends of both sides,
    // and inside the text, where it must not matter.
    const std::pair<std::string_view, std::string_view> pairs[] = {
        {"a\n", "b"}, {"a", "b\n"}, {"\na", "b"}, {"a", "\nb"}, {"\na\n", "\nb\n"}, {"a\nb", "c"},
    };
    testing::TempDir dir;
    for (const auto& [source, translated] : pairs) {
        SCOPED_TRACE(std::string(source) + " -> " + std::string(translated));
        // A PO string cannot span a raw line feed, so each becomes a backslash and an `n`. Quotes
        // and backslashes are not escaped, so the pairs must not contain them.
        auto escaped = [](std::string_view t) {
            std::string out;
            for (char c : t) out += c == '\n' ? std::string("\\n") : std::string(1, c);
            return out;
        };
        const auto po = dir.path() / "check.po";
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before msgfmt reads it. The entry with the empty msgid is the catalog header
        // that declares the charset.
        std::ofstream(po) << "msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=UTF-8\\n\"\n\n"
                          << "msgid \"" << escaped(source) << "\"\nmsgstr \"" << escaped(translated) << "\"\n";
        const std::string cmd = "msgfmt --check -o /dev/null '" + po.string() + "' 2>/dev/null";
        // Only the exit status matters; the compiled catalog and the messages are both discarded.
        const bool refused = std::system(cmd.c_str()) != 0;
        const auto warnings = validate_translation(source, translated);
        bool warned = false;
        for (const auto& w : warnings) warned |= w.find("line feed") != std::string::npos;
        // Equality checks both directions: a warning msgfmt does not share fails, and so does a
        // refusal without a warning.
        EXPECT_EQ(warned, refused);
    }
}

}  // namespace
}  // namespace lingwell::scanner
