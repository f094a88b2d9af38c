// Placeholder extraction and the warnings of findings and translations.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "scanner/scanner.hpp"
#include "test_support.hpp"

namespace lingwell::scanner {
namespace {

using Strings = std::vector<std::string>;

// Python's whole printf syntax and str.format's fields; what Python reads as plain text
// ("%%", "{{", a "%" or "{" that starts nothing) holds none.
TEST(Placeholders, ReadsPythonsFormatSyntax) {
    struct Case {
        std::string_view text;
        // A set, so repeats collapse and the order of appearance is not checked: "%(a)s%(a)s%s%s"
        // gives two entries.
        std::set<std::string> expected;
    };
    // Doubled signs are consumed in pairs from the left. In "%%%s" the first two are a literal
    // percent sign and the rest is "%s"; "{{{name}}}" leaves "{name}" in the same way. A nested
    // field such as "{:{}}" is reported once, as its outer field. Only one length letter is
    // accepted, so "%hd" counts and "%lld" does not.
    const Case cases[] = {
        {"Hello {name}, {_count2} left", {"{name}", "{_count2}"}},
        {"%(count)d files and %s", {"%(count)d", "%s"}},
        {"Used: %0.02f mm", {"%0.02f"}},
        {"%.3f %5d %-10s %g %x %X %o %e %c %r %a %i %u", {"%.3f", "%5d", "%-10s", "%g", "%x", "%X", "%o", "%e", "%c",
                                                          "%r", "%a", "%i", "%u"}},
        {"%(n)5d %(n)-+ #08.3lf %*d %.*f %hd %Lg", {"%(n)5d", "%(n)-+ #08.3lf", "%*d", "%.*f", "%hd", "%Lg"}},
        {"%(a(b))s %(\xC3\xA9)s %(1)s", {"%(a(b))s", "%(\xC3\xA9)s", "%(1)s"}},
        {"100%% sure, %%s", {}},
        {"%%%s", {"%s"}},
        {"50% off", {"% o"}},  // Python reads "% o" as a placeholder: the flag " " and octal
        {"100%, %y, %lld, %(open", {}},
        {"{0} {} {name:>10} {0!r} {a.b[c]!s:{width}} {:{}}", {"{0}", "{}", "{name:>10}", "{0!r}",
                                                              "{a.b[c]!s:{width}}", "{:{}}"}},
        {"{{name}} {{}} }} {{", {}},
        {"{{{name}}}", {"{name}"}},
        {"{a[x:y]} {\xC3\xA9t\xC3\xA9} {a b}", {"{a[x:y]}", "{\xC3\xA9t\xC3\xA9}", "{a b}"}},
        {"{a[} {a!} {a!rr} {unclosed", {}},
        {"%(a)s%(a)s%s%s", {"%(a)s", "%s"}},
        {"{a}{b}{a}", {"{a}", "{b}"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text));
        EXPECT_EQ(extract_placeholders(c.text), c.expected);
    }
}

// Every placeholder the extraction finds is one Python itself formats: filling the text with
// matching arguments gives no error, and each placeholder's text is consumed.
TEST(Placeholders, EveryFoundPlaceholderIsOnePythonFormats) {
    // Every text is exactly one placeholder, which lets the loop below expect the text itself as
    // the only result.
    const std::string_view texts[] = {"%0.02f", "%-10s", "%(n)5d", "%*d", "%.*f", "%hd", "% o", "%(a(b))s",
                                      "{0}", "{}", "{name:>10}", "{0!r}", "{a.b}", "{a[0]}", "{:{}}"};
    if (std::system("python3 --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "no CPython";
    const std::string py = "python3";
    testing::TempDir dir;
    // The arguments have to fit exactly, since Python's % operator raises an error on leftovers.
    // Each "*" takes an additional value, so "%*d" gets a tuple of two. M supplies 3 for any key,
    // whatever the name in parentheses, and A gives "{a.b}" and "{a[0]}" something to resolve. For
    // "{:{}}" the 3 is the value and the 4 its width.
    std::string script = "import sys\nclass A:\n    b = 1\n    def __getitem__(s, k): return 2\n"
                         "class M(dict):\n    def __missing__(s, k): return 3\n"
                         "for t in sys.argv[1:]:\n"
                         "    if t.startswith('%'):\n"
                         "        t % (M() if t.startswith('%(') else tuple([3] * (1 + t.count('*'))))\n"
                         "    else:\n"
                         "        t.format(3, 4, name='x', a=A())\n";
    const auto file = dir.path() / "fmt.py";
    // The temporary stream is closed at the end of this statement, so the script is complete on
    // disk before Python starts.
    std::ofstream(file) << script;
    std::string cmd = py + " " + file.string();
    for (std::string_view t : texts) {
        EXPECT_EQ(extract_placeholders(t), std::set<std::string>{std::string(t)}) << t;
        // The single quotes keep the shell from interpreting parentheses, braces and stars. This
        // holds only while no text contains a single quote itself.
        cmd += " '" + std::string(t) + "'";
    }
    // One Python process formats all the texts, and an uncaught exception on any of them makes its
    // exit status non-zero.
    EXPECT_EQ(std::system((cmd + " >/dev/null 2>&1").c_str()), 0) << cmd;
}

// Builds a finding with a fixed position, so that the cases differ only in text, replacement and
// plural flag. The leading members are filled by position and depend on the declaration order of
// StringFinding.
StringFinding finding(std::string text, std::string replacement, bool plural) {
    StringFinding f{1, "a.py", std::move(text), 1, 0, 1, 5, std::move(replacement)};
    f.is_plural = plural;
    return f;
}

TEST(Placeholders, FindingWarnings) {
    const std::string lost = "replacement may have lost placeholders";
    const std::string plural = "plural candidate; review ngettext suggestion";
    struct Case {
        StringFinding f;
        Strings expected;
    };
    // The check runs one way: a placeholder in the text must also occur in the replacement. With
    // "{count} files in {dir}" the replacement lacks {dir}, which gives the lost warning, and the
    // plural warning follows it. A text without placeholders accepts any replacement, even
    // "anything()".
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

TEST(Placeholders, TranslationWarnings) {
    struct Case {
        std::string_view source, translated;
        Strings expected;
    };
    // Warnings come in a fixed order: missing, extra, then empty translation or line feeds.
    // Placeholders are compared by their exact text, so "{name!r}" turned into "{name}" is both
    // missing and extra. Named and numbered ones may move or repeat freely, while unnamed ones are
    // counted: "%s of %s" against "%s" misses one. Lists are sorted, which puts "%-10s" before
    // "%5d", but the warning about order lists the translation's own sequence.
    const Case cases[] = {
        {"%(count)d files in {folder}", "{folder}: %d",
         {"missing placeholders: %(count)d", "extra placeholders: %d"}},
        {"{a} {b}", "", {"missing placeholders: {a}, {b}", "empty translation"}},
        {"Hello", "   ", {"empty translation"}},
        {"{a} {b} {a}", "{b} {a}", {}},
        {"{name!r}", "{name}", {"missing placeholders: {name!r}", "extra placeholders: {name}"}},
        // the example: a lost %0.02f makes Python fail with "not all arguments converted"
        {"Used: %0.02f mm", "Verbraucht: mm", {"missing placeholders: %0.02f"}},
        {"%5d of %-10s", "%d von %s", {"missing placeholders: %-10s, %5d", "extra placeholders: %d, %s"}},
        {"50%% done", "50 %% erledigt", {}},
        {"{0} and {1}", "{1} und {0}", {}},
        // unnamed placeholders and automatic fields take one argument each, in order
        {"%s of %s", "%s", {"missing placeholders: %s"}},
        {"{} and {}", "{} und {} und {}", {"extra placeholders: {}"}},
        {"%s: %d", "%d: %s", {"placeholders in another order: %d, %s"}},
        {"%(a)s %(b)d", "%(b)d %(a)s", {}},
        {"{{name}}", "{name}", {"extra placeholders: {name}"}},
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
        // Compares the whole list, so an unexpected additional warning or a changed order fails as
        // well.
        EXPECT_EQ(validate_translation(c.source, c.translated), c.expected);
    }
}

// The line-feed warnings are the ones GNU msgfmt --check refuses a catalog over: each pair is
// warned about exactly when msgfmt rejects a catalog holding it.
TEST(Placeholders, LineFeedWarningsMatchMsgfmtCheck) {
    if (std::system("msgfmt --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "msgfmt not found";
    // The last two pairs are the ones to be accepted: line feeds matching at both ends, and a line
    // feed inside the text, which neither side counts. The first four each differ at one end.
    const std::pair<std::string_view, std::string_view> pairs[] = {
        {"a\n", "b"}, {"a", "b\n"}, {"\na", "b"}, {"a", "\nb"}, {"\na\n", "\nb\n"}, {"a\nb", "c"},
    };
    testing::TempDir dir;
    for (const auto& [source, translated] : pairs) {
        SCOPED_TRACE(std::string(source) + " -> " + std::string(translated));
        // A raw line feed would break the quoted string in the catalog, so it is written as a
        // backslash and an n. Quotes and backslashes are not escaped, so the pairs above must not
        // contain any.
        auto escaped = [](std::string_view t) {
            std::string out;
            for (char c : t) out += c == '\n' ? std::string("\\n") : std::string(1, c);
            return out;
        };
        const auto po = dir.path() / "check.po";
        // The entry with the empty msgid is the catalog header, from which msgfmt takes the
        // character set. The file is truncated and written anew for each pair, so every run judges
        // a single message.
        std::ofstream(po) << "msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=UTF-8\\n\"\n\n"
                          << "msgid \"" << escaped(source) << "\"\nmsgstr \"" << escaped(translated) << "\"\n";
        const std::string cmd = "msgfmt --check -o /dev/null '" + po.string() + "' 2>/dev/null";
        // msgfmt's messages are discarded and its exit status alone decides; non-zero counts as
        // refused.
        const bool refused = std::system(cmd.c_str()) != 0;
        const auto warnings = validate_translation(source, translated);
        bool warned = false;
        // The phrase occurs in both the leading and the trailing warning, so either one sets the
        // flag. Warnings of other kinds do not count.
        for (const auto& w : warnings) warned |= w.find("line feed") != std::string::npos;
        // Equality tests both directions: a refused pair without a warning fails, and so does a
        // warning on a pair that msgfmt accepts.
        EXPECT_EQ(warned, refused);
    }
}

}  // namespace
}  // namespace lingwell::scanner
