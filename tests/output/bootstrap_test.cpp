// The bootstrap block: its exact text, and which pieces a module receives for what it
// already defines (pieces always come with every piece they read).
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "output/output.hpp"
#include "pyast/pyast.hpp"
#include "test_support.hpp"

using namespace lingwell::output;

namespace {

// The full block with `_n`, as typed from the block's line tables.
const std::string& full_block_fixture() {
    // A static local, so the file is read on the first call and later callers share the same
    // string; a caller that wants to edit the text must copy it first.
    static const std::string text =
        lingwell::testing::read_file(LINGWELL_SOURCE_DIR "/tests/output/fixtures/full_block_plural.txt");
    return text;
}

// The fixture cut into its pieces: A (imports), B, C, D1 ... D6.
std::vector<std::string> fixture_pieces() {
    // Splits at each line feed and drops it. Text after the last line feed would not become a
    // line, which is harmless because the block ends in one.
    std::vector<std::string> lines;
    std::string line;
    for (char c : full_block_fixture()) {
        if (c == '\n') {
            lines.push_back(line);
            line.clear();
        } else {
            line += c;
        }
    }
    auto join = [&](std::size_t from, std::size_t to) {
        std::string out;
        for (std::size_t i = from; i < to; ++i) out += lines[i] + "\n";
        return out;
    };
    // A: 5 lines, B: 13, C: 27, then the six single lines (the final empty line is the ending).
    std::vector<std::string> pieces{join(0, 5), join(5, 18), join(18, 45)};
    for (std::size_t i = 45; i < 51; ++i) pieces.push_back(lines[i] + "\n");
    return pieces;
}

// The expected block for a list of piece names ("B C D1 ..."); A is always there.
std::string expected_block(const std::string& names) {
    // Runs parallel to the vector from fixture_pieces, index for index. The output follows the
    // order of this list, whatever the order of the names in the argument.
    static const std::vector<std::string> keys{"A", "B", "C", "D1", "D2", "D3", "D4", "D5", "D6"};
    std::vector<std::string> pieces = fixture_pieces();
    // The spaces on both sides let the search below match whole names, also at the start and the
    // end of the list. An empty argument gives " A  ", which still selects the imports.
    std::string wanted = " A " + names + " ";
    std::string joined;
    for (std::size_t i = 0; i < keys.size(); ++i)
        if (wanted.find(" " + keys[i] + " ") != std::string::npos) joined += pieces[i];
    while (!joined.empty() && (joined.back() == '\n' || joined.back() == ' ')) joined.pop_back();
    // Whichever piece comes last, its own trailing blanks are cut and the block closes with
    // exactly one empty line. For A alone this leaves the four import lines and an empty line.
    return joined + "\n\n";
}

// A module that defines every piece except the `_` binding.
const std::string kAllButUnderscore =
    "def _normalise_language(v):\n    return v\n"
    "def _get_language():\n    return None\n"
    "_locale_dir = 'locale'\n_lang = None\n_languages = None\n"
    "_translation = gettext.translation('messages', fallback=True)\n";

TEST(GettextBootstrap, FullBlockIsExactlyTheTabledText) {
    std::string full_plural = full_block_fixture();
    std::string full_single = full_plural;
    // With one argument, erase removes everything from the `_n` line to the end, so the empty line
    // that closes the block goes too.
    full_single.erase(full_single.find("_n = _translation.ngettext\n"));
    // Drops the line feed that ended the `_` line and appends two, which gives the shortened block
    // its closing empty line back.
    full_single = full_single.substr(0, full_single.size() - 1) + "\n\n";
    EXPECT_EQ(gettext_bootstrap(true), full_plural);
    EXPECT_EQ(gettext_bootstrap(false), full_single);
    EXPECT_EQ(gettext_bootstrap_for_text("", true), full_plural);
    EXPECT_EQ(gettext_bootstrap_for_text("", false), full_single);
    // Text that does not parse tells nothing about its bindings, so it must get the same full
    // block as an empty module instead of an error. The match statement belongs here because this
    // parser does not accept it.
    for (const char* broken : {"def (:\n", "x = (\n", "if True:\nprint(1)\n", "match x:\n case 1: pass\n"}) {
        SCOPED_TRACE(broken);
        EXPECT_EQ(gettext_bootstrap_for_text(broken, true), full_plural);
        EXPECT_EQ(gettext_bootstrap_for_text(broken, false), full_single);
    }
}

TEST(GettextBootstrap, PiecesFollowWhatTheModuleProvides) {
    // One module and the pieces it should receive. The list in `pieces` is already closed under
    // what each piece reads, so a single missing binding can ask for many names.
    struct Case {
        const char* name;
        std::string source;
        bool plural;
        std::string pieces;  // besides A
    };
    // Still lacks `_n`, so with plural set it asks for D6. D6 reads the translation of D4 and
    // pulls in D1 to D4 with B and C, although this module defines them; D5 stays out because
    // nothing else reads `_`.
    const std::string all = kAllButUnderscore + "_ = _translation.gettext\n";
    const Case cases[] = {
        {"empty module", "", false, "B C D1 D2 D3 D4 D5"},
        {"empty module, plural", "", true, "B C D1 D2 D3 D4 D5 D6"},
        {"provides everything", all, false, ""},
        {"provides everything, plural, _n assigned", all + "_n = _translation.ngettext\n", true, ""},
        // Only a module-level binding sets the module's `_` or `_n`.
        {"_n assigned inside a function", all + "def f():\n    _n = 1\n", true, "B C D1 D2 D3 D4 D6"},
        {"_n only as a function: D6 and what it reads", all + "def _n(a, b, c):\n    return a\n", true,
         "B C D1 D2 D3 D4 D6"},
        {"no _n needed without plural", all, false, ""},
        {"_ from an attribute gettext of a call", kAllButUnderscore + "_ = make().gettext\n", false, ""},
        {"_ from a call of a gettext attribute", kAllButUnderscore + "_ = catalog.gettext('x')\n", false, ""},
        {"_ from the bare name ngettext", kAllButUnderscore + "_ = ngettext\n", false, ""},
        {"_ imported as gettext's alias", kAllButUnderscore + "from gettext import gettext as _\n", false, ""},
        {"_ imported relatively", kAllButUnderscore + "from .gettext import pgettext as _\n", false, ""},
        {"_ bound inside a method", kAllButUnderscore + "class A:\n    def f(self):\n        _ = self.t.gettext\n",
         false, "B C D1 D2 D3 D4 D5"},
        {"_ bound in a class body", kAllButUnderscore + "class A:\n    _ = t.gettext\n", false, "B C D1 D2 D3 D4 D5"},
        {"_ bound under if at module level", kAllButUnderscore + "if x:\n    _ = t.gettext\n", false, ""},
        {"_ in a tuple with gettext value", kAllButUnderscore + "_, y = t.gettext\n", false, ""},
        // Each of these leaves `_` unbound: D5 comes with everything it reads.
        {"_ as throwaway of a plain call", kAllButUnderscore + "_, x = f()\n", false, "B C D1 D2 D3 D4 D5"},
        {"_ imported under its own name", kAllButUnderscore + "from gettext import _\n", false, "B C D1 D2 D3 D4 D5"},
        {"_ by annotated assignment", kAllButUnderscore + "_: object = t.gettext\n", false, "B C D1 D2 D3 D4 D5"},
        {"_ as a function", kAllButUnderscore + "def _(s):\n    return s\n", false, "B C D1 D2 D3 D4 D5"},
        {"_ as a lambda", kAllButUnderscore + "_ = lambda s: s\n", false, "B C D1 D2 D3 D4 D5"},
        {"gettext module imported as _", kAllButUnderscore + "import gettext as _\n", false, "B C D1 D2 D3 D4 D5"},
        {"_ from a plain function call", kAllButUnderscore + "_ = install('x')\n", false, "B C D1 D2 D3 D4 D5"},
        // Definitions the block's own lines would read but may not reach.
        {"_lingwell_translation instead of _translation",
         "_lingwell_translation = gettext.translation('messages', fallback=True)\n", false, "B C D1 D2 D3 D4 D5"},
        {"_lingwell_translation with _ bound", "_lingwell_translation = 1\n_ = _lingwell_translation.gettext\n"
         "def _normalise_language(v):\n    return v\ndef _get_language():\n    return None\n"
         "_locale_dir = 1\n_lang = 1\n_languages = 1\n", false, ""},
        {"_translation only as an attribute", "class A:\n    def f(self):\n        self._translation = 1\n"
         "_ = t.gettext\n", false, "B C D1 D2 D3 D4"},
        {"_locale_dir only inside a function", "def f():\n    _locale_dir = 'x'\n", false, "B C D1 D2 D3 D4 D5"},
        {"_lang alone", "_lang = 'de'\n", false, "B C D1 D2 D3 D4 D5"},
        {"method _get_language counts", "class A:\n    def _get_language(self):\n        pass\n"
         "def _normalise_language(v):\n    return v\n_locale_dir = 1\n_lang = 1\n_languages = 1\n"
         "_translation = 1\n_ = _translation.gettext\n", false, ""},
        {"async function counts", "async def _normalise_language(v):\n    return v\n", false, "B C D1 D2 D3 D4 D5"},
        {"unused resolver functions are still emitted", "_locale_dir = 1\n_lang = 1\n_languages = 1\n"
         "_translation = 1\n_ = _translation.gettext\n", false, "B C"},
        {"augmented assignment counts", "_languages = []\n_languages += ['de']\n_lang = 1\n_locale_dir = 1\n"
         "_translation = 1\n_ = _translation.gettext\ndef _get_language(): pass\n"
         "def _normalise_language(v): pass\n", false, ""},
        {"annotation without value counts", "_locale_dir: str\n_lang = 1\n_languages = 1\n_translation = 1\n"
         "_ = _translation.gettext\ndef _get_language(): pass\ndef _normalise_language(v): pass\n", false, ""},
        {"loop and with targets do not count",
         "for _lang in []: pass\nwith a as _languages: pass\n_locale_dir = 1\n_translation = 1\n"
         "_ = _translation.gettext\ndef _get_language(): pass\ndef _normalise_language(v): pass\n",
         false, "B C D2 D3"},
    };
    // The last row, traced: a loop target does not provide `_lang` and a with target does not
    // provide `_languages`, so D2 and D3 are missing. D2 reads C and C reads B, which gives "B C
    // D2 D3"; D1, D4 and D5 stay out because the module assigns those names itself.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(gettext_bootstrap_for_text(c.source, c.plural), expected_block(c.pieces));
    }
}

// Every combination of provided pieces, with and without plural: the block holds exactly the
// missing pieces closed under what they read, and the module then runs with working `_`/`_n`.
TEST(GettextBootstrap, EveryCombinationOfProvidedPieces) {
    // What a module may provide, in an order that runs after the block.
    const char* providers[8] = {
        "def _normalise_language(v):\n    return v\n",
        "def _get_language():\n    return None\n",
        "_locale_dir = 'locale'\n",
        "_lang = None\n",
        "_languages = None\n",
        "_translation = gettext.NullTranslations()\n",
        "_ = _translation.gettext\n",
        "_n = _translation.ngettext\n",
    };
    // May be empty. The comparison of the block texts below needs no interpreter, so the skip
    // waits until the loop is done.
    std::string python = lingwell::testing::python_for_checks();
    lingwell::testing::TempDir dir;
    // The folder comes as an argument, never pasted into the source: a Windows path is no
    // Python literal, and the bridge to this machine's CPython translates arguments only.
    std::string script = "import os, runpy, sys\nfolder = sys.argv[1]\nsys.argv = ['m']\nbad = []\n";
    // Numbers the modules m0.py to m511.py. As plural runs false, then true, a name in the report
    // leads back to its case: m5.py is mask 2 with plural.
    int count = 0;
    // Each of the eight bits stands for one provider, and a set bit means that the module contains
    // it. Mask 0 is an empty module, mask 255 provides everything.
    for (unsigned mask = 0; mask < 256; ++mask) {
        for (bool plural : {false, true}) {
            SCOPED_TRACE("mask " + std::to_string(mask) + (plural ? " plural" : ""));
            std::string module;
            for (int i = 0; i < 8; ++i)
                if (mask & (1u << i)) module += providers[i];
            // Here true means that the piece is missing and has to be emitted, the reverse of the
            // bit. D6 is wanted only with plural, whatever bit 7 says.
            bool b = !(mask & 1), c = !(mask & 2), d1 = !(mask & 4), d2 = !(mask & 8), d3 = !(mask & 16),
                 d4 = !(mask & 32), d5 = !(mask & 64), d6 = plural && !(mask & 128);
            // Closes the set under what the pieces read, going from the last reader back to the
            // first, so one pass is enough; in another order a piece switched on late would not
            // pull in its own sources. Mask 191 without plural lacks only `_`: D5 sets D4, D4 sets
            // D1 and D3, then follow D2, C and B. Mask 251 lacks only `_locale_dir`, and since D1
            // reads no other piece it comes alone.
            if (d5 || d6) d4 = true;
            if (d4) d1 = d3 = true;
            if (d3) d2 = true;
            if (d2) c = true;
            if (c) b = true;
            // Each name is followed by a space, also the last; expected_block pads the list
            // anyway, so the extra space does no harm.
            std::string names;
            const std::pair<bool, const char*> keys[] = {{b, "B"},   {c, "C"},   {d1, "D1"}, {d2, "D2"},
                                                         {d3, "D3"}, {d4, "D4"}, {d5, "D5"}, {d6, "D6"}};
            for (const auto& [on, key] : keys)
                if (on) names += std::string(key) + " ";
            std::string block = gettext_bootstrap_for_text(module, plural);
            // A wrong block ends the test at once, before any generated module is run.
            ASSERT_EQ(block, expected_block(names));
            std::string file = "m" + std::to_string(count++) + ".py";
            // The providers use gettext without importing it. That works because every block, even
            // for mask 255, starts with the imports.
            lingwell::testing::write_file(dir.path() / file, insert_gettext_bootstrap(module, block));
            // Each module runs in a try of its own, so one that fails is noted in `bad` and the
            // rest still run. run_path returns the module's globals, from which `_` and `_n` are
            // taken whether the block or the module bound them.
            script += "try:\n g = runpy.run_path(os.path.join(folder, '" + file + "'))\n"
                      " assert g['_']('Hi') == 'Hi'\n";
            // With no catalog in the folder ngettext returns one of its own arguments, and for a
            // count of 2 that is the second.
            if (plural) script += " assert g['_n']('a', 'b', 2) == 'b'\n";
            script += "except Exception as e:\n bad.append('" + file + " ' + repr(e))\n";
        }
    }
    // Only the run of the modules is skipped; by now all 512 blocks have been compared.
    if (python.empty()) GTEST_SKIP() << "no CPython to run the generated modules";
    script += "print('\\n'.join(bad))\nsys.exit(1 if bad else 0)\n";
    lingwell::testing::write_file(dir.path() / "run_all.py", script);
    // The folder is the script's first argument. The script reads it and then sets sys.argv to
    // ['m'], so the language lookup in the blocks finds no stray argument.
    auto r = lingwell::testing::run(python + " " + lingwell::testing::quoted(dir.path() / "run_all.py") + " " +
                                    lingwell::testing::quoted(dir.path()) + " 2>&1");
    EXPECT_EQ(r.status, 0) << r.output;
}

// The language option leaves sys.argv in both spellings; every module's block, run after the
// first has taken it out, still resolves the same language.
TEST(GettextBootstrap, LanguageOptionIsTakenOutOfTheArguments) {
    std::string python = lingwell::testing::python_for_checks();
    if (python.empty()) GTEST_SKIP() << "no CPython to run the generated modules";
    lingwell::testing::TempDir dir;
    // The same source is written twice because the second module has to run its own block after
    // the first has already changed sys.argv.
    const std::string module = "x = 1\n";
    lingwell::testing::write_file(dir.path() / "a.py", insert_gettext_bootstrap(module, gettext_bootstrap_for_text(module)));
    lingwell::testing::write_file(dir.path() / "b.py", insert_gettext_bootstrap(module, gettext_bootstrap_for_text(module)));
    // Both modules run in one interpreter, a.py before b.py, as the modules of one program would.
    // Deleting sys._lingwell_lang_option between the rows makes each row start like a new process.
    // The first row has no option, and its result becomes `plain`, so the expected output does not
    // depend on the language settings of the machine.
    lingwell::testing::write_file(
        dir.path() / "run.py",
        "import runpy, sys\n"
        "plain = None\n"
        "for argv, rest in ((['p'], ['p']), (['p', '--lang', 'de_DE.UTF-8', '-v'], ['p', '-v']),\n"
        "                   (['p', 'x', '--lang=fr'], ['p', 'x']), (['p', '--lang'], ['p', '--lang']),\n"
        "                   (['p', '--language', 'de'], ['p', '--language', 'de'])):\n"
        "    sys.argv = list(argv)\n"
        "    if hasattr(sys, '_lingwell_lang_option'): del sys._lingwell_lang_option\n"
        "    a = runpy.run_path(sys.path[0] + '/a.py')['_lang']\n"
        "    b = runpy.run_path(sys.path[0] + '/b.py')['_lang']\n"
        "    plain = a if plain is None else plain\n"
        "    print(sys.argv == rest, a == b, 'plain' if a == plain else a)\n");
    auto r = lingwell::testing::run(python + " " + lingwell::testing::quoted(dir.path() / "run.py") + " 2>&1");
    EXPECT_EQ(r.status, 0) << r.output;
    // One line per row: the arguments left over are right, both modules agree, and the language.
    // "de_DE.UTF-8" loses its encoding and becomes de_DE. A `--lang` without a value stays in the
    // arguments and selects nothing, and `--language` is not taken for `--lang`.
    EXPECT_EQ(r.output, "True True plain\nTrue True de_DE\nTrue True fr\nTrue True plain\nTrue True plain\n");
}

// A module of a program that installs its own translation: a text the block's catalog leaves
// untranslated goes to the program's builtin `_`; without that evidence `_` is the plain line.
TEST(GettextBootstrap, ProgramsOwnInstalledTranslationStaysTheFallback) {
    const std::string installs = "import gettext\ngettext.install('own')\nprint(_('Hello'))\n";
    const std::string uses_builtin = "print(_('Hello'))\n";
    // Two kinds of evidence: a call of gettext.install, and a use of `_` that the module itself
    // never binds. For either, `_` has to be a function that can ask the builtin, not the bound
    // method of the block's catalog.
    for (const std::string& source : {installs, uses_builtin}) {
        SCOPED_TRACE(source);
        const std::string block = gettext_bootstrap_for_text(source);
        EXPECT_EQ(block.find("_ = _translation.gettext\n"), std::string::npos);
        EXPECT_NE(block.find("def _(message):\n"), std::string::npos);
    }
    // The counterexamples: `_` bound from a gettext attribute, `_` imported from another module,
    // and no use of `_` at all. None of them leaves a lookup that could reach a builtin `_`, so no
    // function is written.
    for (const std::string source : {"_ = t.gettext\nprint(_('Hello'))\n", "from own import _\nprint(_('Hello'))\n",
                                     "print('Hello')\n"}) {
        SCOPED_TRACE(source);
        EXPECT_EQ(gettext_bootstrap_for_text(source).find("def _(message):"), std::string::npos);
    }
    std::string python = lingwell::testing::python_for_checks();
    if (python.empty()) GTEST_SKIP() << "no CPython to run the generated modules";
    lingwell::testing::TempDir dir;
    // Installs a `_` that marks its results with "own:". The block's `_` is a global of the module
    // and hides that builtin, so the mark can appear only if the block's function passes the text
    // on.
    const std::string program =
        "import builtins, gettext\n"
        "class Own(gettext.NullTranslations):\n"
        "    def gettext(self, message):\n"
        "        return 'own:' + message\n"
        "Own().install()\n"
        "print(_('Hello'))\n";
    lingwell::testing::write_file(dir.path() / "m.py", insert_gettext_bootstrap(program, gettext_bootstrap_for_text(program)));
    // Asks for German although the folder holds no catalog, so "Hello" is untranslated for the
    // block.
    auto r = lingwell::testing::run("cd " + lingwell::testing::quoted(dir.path()) + " && " + python + " m.py --lang de 2>&1");
    EXPECT_EQ(r.status, 0) << r.output;
    // With the plain `_` line the output would be "Hello" without the mark.
    EXPECT_EQ(r.output, "own:Hello\n");
}

TEST(GettextBootstrap, ModuleProvidingEverythingGetsTheImportsAlone) {
    std::string all = kAllButUnderscore + "_ = _translation.gettext\n";
    // The expected text is written out here instead of being cut from the fixture, so this case
    // also pins piece A on its own.
    EXPECT_EQ(gettext_bootstrap_for_text(all, false), "import gettext\nimport locale\nimport os\nimport sys\n\n");
}

TEST(GettextBootstrap, OtherGettextAliasStillGetsPlainImport) {
    std::string block = gettext_bootstrap_for_text("import gettext as gt\n", false);
    // rfind with position 0 can match only at the start, so this asks whether the block begins
    // with the plain import. `import gettext as gt` binds only gt, while the block's lines read
    // the name gettext.
    EXPECT_EQ(block.rfind("import gettext\n", 0), 0u);
    EXPECT_NE(block.find("_translation = gettext.translation('messages', localedir=_locale_dir"), std::string::npos);
}

TEST(GettextBootstrap, CatalogFolderLineClimbsToTheTopLocaleFolder) {
    // `depth` is the number of folders between the module and the top folder, and each adds one
    // '..'. Depth 0 looks for locale beside the module itself.
    struct Case {
        std::size_t depth;
        const char* line;
    };
    const Case cases[] = {
        {0, "_locale_dir = os.path.join(os.path.dirname(__file__), 'locale')"},
        {1, "_locale_dir = os.path.join(os.path.dirname(__file__), '..', 'locale')"},
        {3, "_locale_dir = os.path.join(os.path.dirname(__file__), '..', '..', '..', 'locale')"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.depth);
        EXPECT_EQ(locale_dir_line(c.depth), c.line);
        // The line feed added to the expected line makes the search match up to the line's end.
        // The block made for a module and the full block are both checked, since each takes the
        // depth as its own argument.
        EXPECT_NE(gettext_bootstrap_for_text("x = 1\n", false, c.depth).find(std::string(c.line) + "\n"),
                  std::string::npos);
        EXPECT_NE(gettext_bootstrap(false, c.depth).find(std::string(c.line) + "\n"), std::string::npos);
    }
}

TEST(GettextBootstrap, NulCharacterIsNotASyntaxError) {
    // The length 7 is given because a string built from the bare literal would stop at the NUL and
    // hold only "x = 1". Unlike the syntax errors above, which yield the full block, this input
    // has to throw.
    EXPECT_THROW(gettext_bootstrap_for_text(std::string("x = 1\0\n", 7), false), lingwell::Error);
}

}  // namespace

namespace {

TEST(PresenceChecks, LookAtEveryNode) {
    // The first two flags are the answers for the name "x", the third is for `_`; one source is
    // put to all three checks.
    struct Case {
        const char* source;
        bool func, assign, underscore;  // for the name "x" / "_"
    };
    // These checks look at any depth, so `_ = gettext` inside a function counts here, although a
    // `_` bound in a method does not spare a module the D5 piece. Names inside tuple and list
    // targets count as assigned; attributes, subscripts, starred names, loop and with targets,
    // imports and parameters do not.
    const Case cases[] = {
        {"def x(): pass\n", true, false, false},
        {"class A:\n    async def x(self): pass\n", true, false, false},
        {"x = 1\n", false, true, false},
        {"def f():\n    if a:\n        (y, [x]) = 1, [2]\n", false, true, false},
        {"x: int\n", false, true, false},
        {"x += 1\n", false, true, false},
        {"a.x = 1\nb[x] = 2\n*x, = [1]\n", false, false, false},
        {"for x in y: pass\nimport x\nwith a as x: pass\ndef f(x): pass\n", false, false, false},
        {"_ = t.gettext\n", false, false, true},
        {"def f():\n    _ = gettext\n", false, false, true},
        {"_ = gettext.gettext\n", false, false, true},
        {"_ = t.npgettext('c', 's', 'p')\n", false, false, true},
        {"from gettext import ngettext as _\n", false, false, true},
        {"from gettext import gettext\n", false, false, false},
        {"from mygettext import gettext as _\n", false, false, false},
        {"_ = _translation\n", false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        auto tree = lingwell::pyast::parse_module(c.source);
        EXPECT_EQ(has_function_def(tree, "x"), c.func);
        EXPECT_EQ(has_name_assignment(tree, "x"), c.assign);
        EXPECT_EQ(has_gettext_underscore_binding(tree), c.underscore);
    }
}

}  // namespace
