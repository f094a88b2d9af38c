// Applying findings to one module: positions to offsets, splices in place, the block the
// original text calls for, and spans that must not be spliced.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "catalogs/catalogs.hpp"
#include "output/output.hpp"
#include "output/scoping.hpp"
#include "scanner/scanner.hpp"
#include "test_support.hpp"

using namespace lingwell::output;
using lingwell::StringFinding;

namespace {

// Lines count from 1 and columns from 0, and the end column is exclusive. The text is fixed to
// "t", since splicing depends on the span and the replacement, not on the text.
StringFinding finding(std::int64_t id, std::int64_t line, std::int64_t col, std::int64_t end_line,
                      std::int64_t end_col, std::string replacement, std::string file = "m.py") {
    return StringFinding{id, file, "t", line, col, end_line, end_col, std::move(replacement)};
}

// Builds the expected block with the library's own functions, so these tests pin where the block
// goes and which variant is chosen, while its exact wording can change without touching them. The
// depth is the number of folders above the module.
std::string marked(std::string_view source, bool plural = false, std::size_t depth = 0) {
    return marked_gettext_bootstrap(gettext_bootstrap_for_text(source, plural, depth));
}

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
    // Switched off before the table is built, because the helper has no parameter for it.
    StringFinding disabled = finding(1, 1, 4, 1, 7, "_('a')");
    disabled.enabled = false;
    // In f('a', 'bc') the spans are 2 to 5 and 7 to 11; a splice at the first must not shift the
    // second, whatever the order of the list. The dictionary row starts its literal at byte 11,
    // though only 10 characters stand before it. In the last two rows a space has to be added:
    // without it, else and the call would run together into the name else_, and A and if into Aif.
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
        // None of these sources starts with a shebang, docstring or future import, so the block is
        // expected at the very top.
        EXPECT_EQ(apply_replacements_to_text(c.source, c.findings), marked(c.source) + c.expected_body);
    }
}

TEST(ApplyReplacements, WithoutEnabledFindingsTheTextIsUnchanged) {
    StringFinding off = finding(1, 1, 4, 1, 7, "_('a')");
    off.enabled = false;
    // No block is added either, so a module with nothing to translate stays byte for byte the
    // same.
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
        // Beside a real finding it changes nothing: the block comes in for the real one, and only
        // 'a' is replaced.
        EXPECT_EQ(apply_replacements_to_text("x = 'a'\ny = 1\n", {manual, real}),
                  marked("x = 'a'\ny = 1\n") + "x = _('a')\ny = 1\n");
    }
}

TEST(ApplyReplacements, PluralFindings) {
    // The literal is 15 characters long with its quotes, which takes it from column 4 to 19.
    StringFinding f = finding(1, 1, 4, 1, 19, "_('{count} files')");
    f.is_plural = true;
    f.plural_replacement = "_n('{count} file', '{count} files', count)";
    std::string source = "x = '{count} files'\n";
    std::string out = apply_replacements_to_text(source, {f});
    // One plural finding is enough to choose the block that also binds _n.
    EXPECT_EQ(out, marked(source, true) + "x = _n('{count} file', '{count} files', count)\n");
    EXPECT_NE(out.find("\n_n = _translation.ngettext\n"), std::string::npos);

    // With no plural replacement the ordinary one is spliced in. The finding still counts as
    // plural, so the block keeps its _n binding.
    f.plural_replacement.clear();
    out = apply_replacements_to_text(source, {f});
    EXPECT_EQ(out, marked(source, true) + "x = _('{count} files')\n");
}

TEST(ApplyReplacements, BlockComesFromTheOriginalText) {
    // The replacement breaks the module; the block still follows the original, and the
    // future-import rule gives way to the shebang rule on the spliced text.
    std::string source = "#!/x\nfrom __future__ import annotations\n_ = t.gettext\nx = 'a'\n";
    // The replacement lacks its closing parenthesis, so the spliced module no longer parses. The
    // block therefore lands right after the shebang line and not after the future import, while
    // its content is still worked out from the source as it was before the splice.
    std::string out = apply_replacements_to_text(source, {finding(1, 4, 4, 4, 7, "_('a'")});
    EXPECT_EQ(out, "#!/x\n" + marked(source) + "from __future__ import annotations\n_ = t.gettext\nx = _('a'\n");
    // The source already binds _ itself, so adding a function of that name must not alter the
    // block.
    EXPECT_EQ(gettext_bootstrap_for_text(source, false), gettext_bootstrap_for_text(source + "def _(s): pass\n", false));
}

TEST(ApplyReplacements, ExistingBlockGetsSplicesButNoSecondBlock) {
    std::string source = std::string(BOOTSTRAP_BEGIN_MARKER) + "\nimport gettext\n" + std::string(BOOTSTRAP_END_MARKER) +
                         "\n\nx = 'a'\n";
    std::string out = apply_replacements_to_text(source, {finding(1, 5, 4, 5, 7, "_('a')")});
    // The last four characters of the source are 'a' and its line end; everything before them, the
    // block included, has to stay as it was.
    EXPECT_EQ(out, source.substr(0, source.size() - 4) + "_('a')\n");
}

TEST(ApplyReplacements, ModulesInFoldersFindTheTopLocaleFolder) {
    struct Case {
        const char* path;
        const char* line;
    };
    // The locale folder sits at the top of the output, so the block climbs one '..' for each
    // folder in the finding's file path: none for m.py, two for pkg/sub/m.py. With a wrong count
    // the module would look for its catalogs in a folder that does not exist.
    const Case cases[] = {
        {"m.py", "_locale_dir = os.path.join(os.path.dirname(__file__), 'locale')\n"},
        {"pkg/m.py", "_locale_dir = os.path.join(os.path.dirname(__file__), '..', 'locale')\n"},
        {"pkg/sub/m.py", "_locale_dir = os.path.join(os.path.dirname(__file__), '..', '..', 'locale')\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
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
    // The first literal spans columns 4 to 8. In the second line the two-byte character takes
    // bytes 5 and 6, so column 6 falls inside it.
    const std::string source = "x = 'ab'\ny = '\xC3\xA9'\n";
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
        try {
            apply_replacements_to_text(source, c.findings);
            // Without this line a call that returns normally would let the case pass.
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

// Modules run by CPython after Apply, every finding enabled but those of an older marked block
// (a plural proposal taken as the plural form): each prints only its literals, so in English the output is the original's and
// with the pseudo language every line is "[~line~]".
struct RunCase {
    const char* name;
    // The module has to run by itself and exit with 0, because its own output is what the
    // generated module is measured against.
    std::string source;
};

std::string pseudo(const std::string& text) { return "[~" + text + "~]"; }

// Wraps line by line, so "a\nb" becomes "[~a~]\n[~b~]\n". The result ends in a line end even where
// the input does not, and empty input stays empty.
std::string pseudo_lines(const std::string& output) {
    std::string out;
    std::size_t start = 0;
    while (start < output.size()) {
        std::size_t lf = output.find('\n', start);
        // A last line without a line end runs to the end of the text; start then passes the size
        // and the loop stops.
        if (lf == std::string::npos) lf = output.size();
        out += pseudo(output.substr(start, lf - start)) + "\n";
        start = lf + 1;
    }
    return out;
}

// For each case this scans the source, applies the findings, writes a pseudo catalog next to the
// generated module, and runs the original, the generated module in English, and the generated
// module in the pseudo language. It returns void because the fatal assertions and the skip return
// from it. They leave only this function and not the calling test, so callers keep it as their
// last step.
void expect_runs_translated(const std::vector<RunCase>& cases) {
    namespace fs = std::filesystem;
    using lingwell::testing::quoted;
    using lingwell::testing::run;
    std::vector<std::string> pythons;
    // An empty path means that this interpreter is not available. Each one found runs all the
    // cases, so the generated code has to work on both.
    if (std::string p38 = lingwell::testing::python38(); !p38.empty()) pythons.push_back(p38);
    if (lingwell::testing::python_runs("python3")) pythons.push_back("python3");
    if (pythons.empty()) GTEST_SKIP() << "no CPython";
    for (const RunCase& c : cases) {
        SCOPED_TRACE(c.name);
        lingwell::testing::TempDir tmp;
        const fs::path original = tmp.path() / "src" / "m.py";
        lingwell::testing::write_file(original, c.source);
        // The spans come from the real scanner and not from hand-written numbers, so the scanner
        // and the splicing are tested together.
        auto scan = lingwell::scanner::scan_python_file(original, original.parent_path());
        ASSERT_FALSE(scan.findings.empty());
        const std::size_t block_end = c.source.find(BOOTSTRAP_END_MARKER);
        const auto block_lines = block_end == std::string::npos
                                     ? 0
                                     : std::count(c.source.begin(), c.source.begin() + static_cast<long>(block_end), '\n');
        lingwell::Language xx{"xx", "Pseudo"};
        for (StringFinding& f : scan.findings) {
            // The older block's own literals must stay as they are: wrapping 'locale' would call _
            // before the block has bound it.
            f.enabled = f.line > block_lines;
            // Whatever the scanner proposes as a plural is accepted, so these cases go through _n
            // without any user choice.
            f.is_plural = !f.plural_replacement.empty();
            xx.translations.insert_or_assign(f.text, pseudo(f.text));
            // The singular form comes first and the plural second, both marked in the same way, so
            // either one chosen at run time yields a wrapped line.
            if (f.is_plural)
                xx.plural_translations.insert_or_assign(f.text, std::vector<std::string>{pseudo(f.text), pseudo(f.plural_text)});
        }
        const std::string generated = apply_replacements_to_text(scan.source_text, scan.findings);
        const fs::path out = tmp.path() / "out";
        lingwell::testing::write_file(out / "m.py", generated);
        // The catalog goes under the module's own folder, which is where the block of a module at
        // the top level looks for it.
        lingwell::catalogs::write_mo(out / "locale" / "xx" / "LC_MESSAGES" / "messages.mo",
                                     lingwell::catalogs::catalog_for_language(
                                         xx, lingwell::catalogs::unique_enabled_strings(scan.findings),
                                         lingwell::catalogs::unique_plural_pairs(scan.findings)));
        // Python's gettext picks languages from these variables, so one left over from the
        // developer's shell could translate the English run. Switching off bytecode keeps the runs
        // from leaving cache folders behind.
        const std::string env = "env -u LANGUAGE -u LC_ALL -u LC_MESSAGES -u LINGWELL_LANG LANG=C.UTF-8 "
                                "PYTHONDONTWRITEBYTECODE=1 ";
        for (const std::string& python : pythons) {
            SCOPED_TRACE(python);
            // Error output is merged in, so a traceback or a warning shows up as a difference too.
            auto before = run(env + python + " " + quoted(original) + " 2>&1");
            // Fatal, because the comparisons below mean nothing if the original itself does not
            // run.
            ASSERT_EQ(before.status, 0) << before.output;
            auto english = run(env + python + " " + quoted(out / "m.py") + " 2>&1");
            EXPECT_EQ(english.status, 0) << generated;
            EXPECT_EQ(english.output, before.output) << generated;
            // The setting stands after the options that unset the variable, and env applies it
            // last, so this run alone sees a language.
            auto translated = run(env + "LINGWELL_LANG=xx " + python + " " + quoted(out / "m.py") + " 2>&1");
            EXPECT_EQ(translated.status, 0) << generated;
            // Expecting a mark on every line also catches a call that falls back to the English
            // text without failing.
            EXPECT_EQ(translated.output, pseudo_lines(before.output)) << generated;
        }
    }
}

// In Python a name bound anywhere in a function is local to the whole function, even above the
// binding. A plain _('...') there would call a loop value or a module, or fail as unbound, so the
// generated call has to reach the translation through an alias. The same goes for _n in plural
// calls, and for inner functions that see the outer function's _.
TEST(ApplyReplacements, CallsReachTheTranslationWhereTheNameIsHidden) {
    // Some rows guard finer rules. Class body names are visible to the body but not to its
    // methods, so the label and the method text resolve _ differently. A walrus in a comprehension
    // binds in the enclosing function, while a comprehension target stays inside it. When the
    // module already uses the alias name, another has to be found. Python also rejects a global
    // statement for a name used or bound earlier in the same scope, which matters both for text
    // printed above global _ and for a module-level global os below a block that imports os.
    expect_runs_translated({
        {"tuple unpacked into _", "def read(line):\n    _, _, zipcode = line.split('/', 2)\n"
                                  "    print('Zip code read')\n    return zipcode\n\nread('a/b/c')\n"},
        {"for i, _ in enumerate", "def rows():\n    for i, _ in enumerate('ab'):\n        print('Row done')\n\nrows()\n"},
        {"with ... as _", "def opened():\n    with open(__file__) as _:\n        print('File opened')\n\nopened()\n"},
        {"except ... as _", "def recover():\n    try:\n        raise ValueError()\n    except ValueError as _:\n"
                            "        pass\n    print('Recovered from it')\n\nrecover()\n"},
        {"parameter named _", "def shown(_):\n    print('Parameter hides it')\n\nshown(1)\n"},
        {"keyword-only and star parameters", "def shown(*_, **kw):\n    print('Star parameter hides it')\n\nshown(1)\n"},
        {"import ... as _", "def imported():\n    import os as _\n    print('Module imported here')\n\nimported()\n"},
        {"walrus", "def walrus():\n    if (_ := 3):\n        print('Walrus has bound it')\n\nwalrus()\n"},
        {"walrus in a comprehension binds in the function",
         "def walrus():\n    [(_ := x) for x in range(2)]\n    print('Comprehension walrus')\n\nwalrus()\n"},
        {"del _", "def deleted():\n    print('Deleted further down')\n    if False:\n        del _\n\ndeleted()\n"},
        {"bare annotation", "def annotated():\n    _: int\n    print('Annotated only here')\n\nannotated()\n"},
        {"closure over the function's _", "def outer():\n    for _ in range(1):\n        pass\n"
                                          "    def inner():\n        print('Inner sees the loop')\n    inner()\n\nouter()\n"},
        {"nonlocal _", "def outer():\n    _ = None\n    def inner():\n        nonlocal _\n"
                       "        print('Nonlocal text here')\n    inner()\n\nouter()\n"},
        {"class body binding _", "class Kind:\n    _ = 5\n    label = 'Class label text'\n\n"
                                 "    def show(self):\n        print('Method text here')\n\nprint(Kind.label)\nKind().show()\n"},
        {"class in a function", "def make():\n    class Kind:\n        for _ in range(1):\n            pass\n"
                                "        label = 'Nested class label'\n    print(Kind.label)\n\nmake()\n"},
        {"method named _", "class Kind:\n    def _(self):\n        pass\n    title = 'Method came first'\n\nprint(Kind.title)\n"},
        {"comprehension target", "print([('Comprehension text', _)[0] for _ in range(1)][0])\n"},
        {"lambda parameter", "print((lambda _: 'Lambda text here')(0))\n"},
        {"global _ rebound in a function", "def loop():\n    global _\n    for _ in range(2):\n        pass\n\n"
                                           "def later():\n    print('After the global loop')\n\nloop()\nlater()\n"},
        {"module-level loop over _", "for _ in range(2):\n    pass\nprint('After the module loop')\n"},
        {"module-level unpacking into _", "_, b = 1, 2\n\ndef show():\n    print('After the unpacking')\n\nshow()\n"},
        {"f-string field reading the local _", "def fields():\n    for _ in ['x']:\n        print(f'Field {_} here')\n\nfields()\n"},
        {"plural with _n hidden", "def copied():\n    count = 1\n    for _n in range(1):\n        pass\n"
                                  "    print(f'Copied {count} file')\n\ncopied()\n"},
        {"plural with _ and _n hidden", "def copied(_, _n):\n    count = 1\n    print(f'Copied {count} file')\n"
                                        "    print('Done with it')\n\ncopied(1, 2)\n"},
        {"alias name taken by the module", "_lingwell_gettext = 'mine'\n\ndef read():\n    for _ in range(1):\n"
                                           "        print('Name already taken')\n\nread()\n"},
        {"module-level global _", "global _\nprint('Declared global here')\n"},
        {"text before the function's global _", "def setup():\n    print('Setting it up now')\n    global _\n"
                                                "    if False:\n        _ = None\n\nsetup()\nprint('Set up at last')\n"},
        {"text before the class body's global _", "class Kind:\n    label = 'Class label first'\n    global _\n\n"
                                                  "print(Kind.label)\n"},
        {"module-level global of a block name", "global os, value\nimport os\nvalue = 1\nprint('Declared global os')\n"},
    });
}

// A module that already holds a marked block from an earlier run, without the alias or `_n`:
// the block gains what the new calls need and works whatever form its bindings take.
TEST(ApplyReplacements, OlderBlocksGainWorkingBindings) {
    const std::string b(BOOTSTRAP_BEGIN_MARKER), e(BOOTSTRAP_END_MARKER);
    // The shared start of the older block. It reads LINGWELL_LANG, without which the pseudo run
    // could not select its catalog.
    const std::string head = b + "\nimport gettext\nimport os\n_locale_dir = os.path.join(os.path.dirname(__file__), "
                                 "'locale')\n_languages = [os.environ['LINGWELL_LANG']] if "
                                 "os.environ.get('LINGWELL_LANG') else None\n";
    // With the fallback a missing catalog yields the original text and no exception, which the
    // English run depends on.
    const std::string open = "gettext.translation('messages', localedir=_locale_dir, languages=_languages, fallback=True)";
    // The three texts need three different things: the loop over _ needs the alias, the count
    // needs _n, which the older block lacks, and the last line needs the plain _ at module level.
    const std::string body = "\ndef read():\n    count = 1\n    for _ in range(1):\n        print('Read in a loop')\n"
                             "    print(f'Copied {count} file')\n\nread()\nprint('At module level')\n";
    // Each row binds the translation object in another way, and the added lines have to find it or
    // open their own. The bare annotation is the trap: _translation: object names the variable
    // without giving it a value, so reading it would fail.
    expect_runs_translated({
        {"plain binding", head + "_lingwell_translation = " + open + "\n_ = _lingwell_translation.gettext\n" + e + "\n" + body},
        {"binding inside an if", head + "if True:\n    _lingwell_translation = " + open +
                                     "\n_ = _lingwell_translation.gettext\n" + e + "\n" + body},
        {"annotated binding", head + "_lingwell_translation: object = " + open + "\n_ = _lingwell_translation.gettext\n" +
                                  e + "\n" + body},
        {"tuple target", head + "_lingwell_translation, _x = " + open + ", 1\n_ = _lingwell_translation.gettext\n" + e +
                             "\n" + body},
        {"bare annotation beside the binding", head + "_translation: object\n_lingwell_translation = " + open +
                                                   "\n_ = _lingwell_translation.gettext\n" + e + "\n" + body},
        {"the new name", head + "_translation = " + open + "\n_ = _translation.gettext\n" + e + "\n" + body},
    });
}

// Only the calls that carry a message literal are renamed: the code's other uses of the names
// (a field's expression, a call of the program's own `_` on a variable) keep their meaning.
TEST(ApplyReplacements, OnlyMessageCallsTakeTheAlias) {
    struct Case {
        const char* name;
        std::string code, expected;
    };
    // What decides is the first argument: a string or f-string literal marks a message call, while
    // _(label) keeps the program's own function. In the format row only the call itself changes;
    // the field {_} and the keyword argument _=_ still refer to the local variable. The row
    // without its closing parenthesis shows that renaming must not depend on code that parses,
    // since users can edit a replacement freely.
    const Case cases[] = {
        {"single form", "_('Open')", "G('Open')"},
        {"plural form", "_n('a file', 'files', count)", "N('a file', 'files', count)"},
        {"format argument reading the local _", "_('Field {_}').format(_=_)", "G('Field {_}').format(_=_)"},
        {"call on a variable", "_(label) + _('Text')", "_(label) + G('Text')"},
        {"f-string argument", "_(f'{x}')", "G(f'{x}')"},
        {"edited over two lines", "_('a') +\\\n_n('b', 'c', n)", "G('a') +\\\nN('b', 'c', n)"},
        {"attribute named _", "obj._('Text')", "obj._('Text')"},
        {"edited into code that does not parse", "_('Open'", "G('Open'"},
        {"a literal alone", "'Open'", "'Open'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(rename_translation_calls(c.code, "G", "N"), c.expected);
    }
    // An empty plural name means there is no alias for it, so _n calls keep their name while _ is
    // still renamed.
    EXPECT_EQ(rename_translation_calls("_('a') + _n('b', 'c', n)", "G", ""), "G('a') + _n('b', 'c', n)");
}

// Module-level `global` statements lose the names the block and the calls now bind or read
// before them; in functions and class bodies the declarations mean something and stay.
TEST(ApplyReplacements, ModuleLevelGlobalsDropTheBlocksNames) {
    struct Case {
        const char* name;
        std::string text, expected;
    };
    // A statement that loses its only name becomes pass, because an if body may not be left empty;
    // with other names left it just gets shorter, and a continued one is joined onto one line. A
    // text that does not parse comes back unchanged, since without its structure a module-level
    // statement cannot be told from one inside a function.
    const Case cases[] = {
        {"the only name", "global _\nx = 1\n", "pass\nx = 1\n"},
        {"among others", "global a, _, b\n", "global a, b\n"},
        {"inside an if", "if c:\n    global _\n", "if c:\n    pass\n"},
        {"beside another statement", "global _; x = 1\n", "pass; x = 1\n"},
        {"continued over two lines", "global a, \\\n _\nx = 1\n", "global a\nx = 1\n"},
        {"in a function", "def f():\n    global _\n", "def f():\n    global _\n"},
        {"in a class body", "class K:\n    global _\n", "class K:\n    global _\n"},
        {"other names only", "global a\n", "global a\n"},
        {"a text that does not parse", "global _\nif\n", "global _\nif\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The same two names are dropped in every row; a name outside the set, such as a, has to
        // survive.
        EXPECT_EQ(drop_module_global_names(c.text, {"_", "os"}), c.expected);
    }
}

}  // namespace
