// The rules of GNU gettext that a catalog is held to before it is written: the format marks
// xgettext gives (checked against xgettext itself), what msgfmt --check refuses (checked against
// msgfmt), and the plural rules Python's gettext cannot load (checked against gettext.c2py).
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "catalogs/catalogs.hpp"
#include "catalogs/plural_forms.hpp"
#include "catalogs/python_format.hpp"
#include "test_support.hpp"
#include "text/json.hpp"

namespace lingwell::catalogs {
namespace {

using namespace catalogs_test;

// Compares the catalog checks with the outside tools that judge the same input. The tables hold
// inputs without expected results: a test renders them as a Python source, a PO file or a JSON
// list, runs the tool on it and asks the function under test about the same input. Where the tool
// is missing, such a test is skipped. Other tests use fixed texts to pin down the wording, the
// line numbers and the editor's round trip. Working folders carry the process id, so that test
// processes running side by side do not share one.
std::string flags_text(const std::vector<PythonFormat>& flags) {
    std::string out;
    for (PythonFormat f : flags) out += (out.empty() ? "" : ", ") + std::string(format_flag_word(f));
    return out;
}

// A Python string literal of a text (the texts below hold no quote or backslash of their own
// but line feeds).
std::string py_literal(const std::string& text) {
    std::string out = "\"";
    // A line feed becomes the two characters backslash and n, because a plain Python string
    // literal may not run over a line end.
    for (char c : text) out += c == '\n' ? std::string("\\n") : std::string(1, c);
    return out + "\"";
}

// An empty plural means the text is marked with _(); otherwise the pair goes through ngettext.
struct FlagCase {
    std::string msgid, plural;
};

// A new row needs only its texts, since xgettext supplies the expected marks at run time. The
// texts must stay free of quotation marks and backslashes, which py_literal does not escape.
const FlagCase kFlagCases[] = {
    {"Used: %0.02f mm", ""}, {"%.3f", ""}, {"not %.200s", ""}, {"%.10f and %.00s", ""}, {"%5d items", ""},
    {"%-10s|", ""}, {"%g and %x", ""},
    {"100%", ""}, {"100%%", ""}, {"50% off", ""}, {"{0}", ""}, {"{}", ""}, {"{} and {}", ""},
    {"{name:>10}", ""}, {"{0!r}", ""}, {"{name}", ""}, {"{{name}}", ""}, {"{a.b}", ""}, {"{a[0]}", ""},
    {"{0.attr[key]!s:{width}}", ""}, {"%(name)s", ""}, {"%(name)5.2f", ""}, {"%s and {name}", ""},
    {"Use { and }", ""}, {"{ name}", ""}, {"{a-b}", ""}, {"%(a)s %s", ""}, {"%*d", ""}, {"%(a)*d", ""},
    {"%ld %hd %Lf", ""}, {"%a", ""}, {"%F", ""}, {"%lld", ""}, {"%#x %+d % d %0-5d", ""}, {"%", ""},
    {"%s%", ""}, {"{:d}", ""}, {"{0:{1}}", ""}, {"{a:{b}{c}}", ""}, {"{a}}", ""}, {"{{a}", ""},
    {"%(a)s %(a)d", ""}, {"%(a).0s %(a)d", ""}, {"%(a(b))s", ""}, {"{a.}", ""}, {"{0[0][1].x}", ""},
    {"{a:}", ""}, {"{name:x<10,.2f}", ""}, {"no placeholders", ""}, {"line\nfeed %s\n", ""},
    {"%d file", "%d files"}, {"one file", "%d files"}, {"%d file", "100% files"}, {"100% file", "%d files"},
    {"one", "{n} files"}, {"{n} file", "%d files"}, {"file", "files"}, {"{} file", "{n} files"},
};

// The marks of every case are those xgettext gives the same texts in a Python source.
TEST(FormatFlags, AgreeWithXgettext) {
    if (!have_tool("xgettext")) GTEST_SKIP() << "xgettext is not installed";
    const fs::path dir = fs::temp_directory_path() / ("lingwell-flags-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::string source;
    // One call stands on each source line: the row "%d file", "%d files" becomes ngettext("%d
    // file", "%d files", n).
    for (const FlagCase& c : kFlagCases)
        source += c.plural.empty() ? "_(" + py_literal(c.msgid) + ")\n"
                                   : "ngettext(" + py_literal(c.msgid) + ", " + py_literal(c.plural) + ", n)\n";
    write_bytes(dir / "s.py", source);
    // Without the header entry the output holds only entries of the table, and --no-wrap keeps
    // long lines from being broken for width. A text with an inner line feed can still be spread
    // over continuation lines, which the loop below joins.
    RunResult r = run("xgettext --no-wrap --no-location --omit-header -o - " + shell_quote((dir / "s.py").string()));
    // The folder goes before the assertion, which leaves the test at once when it fails.
    fs::remove_all(dir);
    ASSERT_EQ(r.status, 0) << r.out;
    // Each entry's "#, " line, by its msgid as xgettext writes it.
    std::map<std::string, std::string> theirs;
    // Holds the marks of the entry being read. In PO text the flag line comes before its msgid, so
    // the marks must wait here until the msgid is complete.
    std::string flags;
    std::istringstream lines(r.out);
    std::optional<std::string> msgid;  // while its continuation lines are read
    for (std::string line; std::getline(lines, line);) {
        // A quoted line extends the msgid only while one is open. The quoted lines of a
        // msgid_plural or msgstr come after the reset below and are not added.
        if (msgid && line.rfind("\"", 0) == 0) {
            *msgid += po_quoted_value(line);
            continue;
        }
        // The first line that is no continuation completes the msgid, and the entry is stored
        // before this same line can change the flags. An entry's msgstr or msgid_plural line does
        // this, so nothing is left pending after the loop.
        if (msgid) theirs[*msgid] = flags;
        msgid.reset();
        if (line.rfind("#, ", 0) == 0) flags = line.substr(3);
        if (line.rfind("msgid \"", 0) == 0) msgid = po_quoted_value(line);
        // Clears the marks once the entry's msgid_plural or msgstr is reached, so that a following
        // entry without a flag line does not inherit them. "msgid " with its space does not match
        // msgid_plural.
        if (line.rfind("msgid ", 0) != 0 && line.rfind("#", 0) != 0 && !line.empty()) flags.clear();
    }
    for (const FlagCase& c : kFlagCases) {
        SCOPED_TRACE(c.msgid + " / " + c.plural);
        // Checked first because operator[] below would add a missing msgid with empty marks, and a
        // text that should have none would then pass.
        ASSERT_TRUE(theirs.count(c.msgid));
        EXPECT_EQ(flags_text(format_flags_for(c.msgid, c.plural)), theirs[c.msgid]);
    }
}

// One entry and the plural rule of its header. An empty flag leaves out the flag line; an empty
// plural makes a plain entry of which only forms[0] is used, so forms must not be empty then. The
// default rule asks for two forms.
struct CheckCase {
    std::string flag, msgid, plural;
    std::vector<std::string> forms;
    std::string plural_forms = "nplurals=2; plural=(n != 1);";
};

// msgfmt --check's verdict on single entries and on plural rules; ours must agree on each.
const CheckCase kCheckCases[] = {
    {"python-format", "Used: %0.02f mm", "", {"Verbraucht: mm"}},
    {"python-format", "Used: %0.02f mm", "", {"Verbraucht: %.1f mm"}},
    {"python-format", "%s %d", "", {"%d %s"}},
    {"python-format", "%s", "", {"%r"}},
    {"python-format", "%s", "", {"%c"}},
    {"python-format", "%d", "", {"%x"}},
    {"python-format", "%(a)s", "", {"%(a)d"}},
    {"python-format", "%(a)s %(b)s", "", {"%(b)s %(a)s"}},
    {"python-format", "%(a)s %(b)s", "", {"%(a)s"}},
    {"python-format", "%(a)s", "", {"%(a)s %(c)s"}},
    {"python-format", "%(a)s", "", {"%s"}},
    {"python-format", "%s", "", {"%(a)s"}},
    {"python-format", "%.0s", "", {"%d"}},
    {"python-format", "50%% off", "", {"50 % Rabatt"}},
    {"python-format", "50%% off", "", {"50 %% Rabatt"}},
    {"python-format", "x", "", {"%s"}},
    {"python-format", "%*d", "", {"%d %d"}},
    {"python-brace-format", "{name:>10}", "", {"{name}"}},
    {"python-brace-format", "{a} {b}", "", {"{b} {a}"}},
    {"python-brace-format", "{a}", "", {"{a} {b}"}},
    {"python-brace-format", "{a}", "", {"x"}},
    {"python-brace-format", "{a}", "", {"{a"}},
    {"python-brace-format", "{}", "", {"x"}},
    {"python-format, python-brace-format", "%s {a}", "", {"{a} %s"}},
    {"python-format, python-brace-format", "%s {a}", "", {"%s"}},
    {"fuzzy, python-format", "%s", "", {"x"}},
    {"no-python-format", "%s", "", {"x"}},
    {"", "Done\n", "", {"Fertig"}},
    {"", "\nDone", "", {"\nFertig"}},
    {"", "Done", "", {"\nFertig"}},
    {"python-format", "%d file", "%d files", {"eine Datei", "%d Dateien"}},
    {"python-format", "%(n)d file", "%(n)d files", {"eine Datei", "%(n)d Dateien"}},
    {"python-format", "%(n)d file", "%(n)d files", {"%(n)d Datei", "Dateien"}},
    {"python-format", "%(n)d file", "%(n)d files", {"Datei", "%(n)d Dateien"}, "nplurals=2; plural=(n%10!=1);"},
    {"python-format", "%(n)d file", "%(n)d files", {"%(n)d Datei %(x)s", "%(n)d Dateien"}},
    {"python-brace-format", "{n} file", "{n} files", {"eine Datei", "{n} Dateien"}},
    {"python-brace-format", "{n} file", "{n} files", {"{n} {x} Datei", "{n} Dateien"}},
    {"python-brace-format", "{n} file", "{n} files", {"{n} Datei", "Dateien"}},
    {"python-brace-format", "{n} file", "{n} files", {"{n} ファイル"}, "nplurals=1; plural=0;"},
    {"python-brace-format", "{n} file", "{n} files", {"ファイル"}, "nplurals=1; plural=0;"},
    {"", "Done\n", "Done\n", {"Fertig\n", ""}},
    {"", "Done\n", "Done\n", {"Fertig\n", "Alle fertig\n"}},
    {"", "Done\n", "All done", {"Fertig\n", "Alle fertig"}},
    {"", "Done\n", "All done", {"", "x"}},
    {"", "file", "files", {"Datei", ""}},
    {"", "file", "files", {"Datei", "Dateien"}, "nplurals=3; plural=(n==1 ? 0 : n==2 ? 1 : 2);"},
    {"", "file", "files", {"Datei", "Dateien"}, "nplurals=1; plural=0;"},
    {"", "file", "files", {"Datei", "Dateien"}, "nplurals=2; plural=(n/0);"},
    {"", "file", "files", {"Datei", "Dateien"}, "nplurals=2; plural=(n-5);"},
    {"", "file", "files", {"Datei", "Dateien"}, "nplurals=2; plural=n>1?2:0;"},
    {"", "file", "files", {"Datei", "Dateien"}, "nplurals=2; plural=(n != 1;"},
    {"", "file", "files", {"Datei", "Dateien"}, "nplurals=2"},
    {"", "file", "files", {"Datei", "Dateien"}, "nplurals=2; plural=~n;"},
    {"", "file", "files", {"Datei", "Dateien"}, "nplurals=2; plural=n%10==1&&n%100!=11?0:1;"},
};

// Builds a whole catalog for one case, header first, because the charset and the plural rule that
// the entry is judged by stand there. With a plural, the forms are numbered from 0 in their order,
// so {"Datei", "Dateien"} becomes msgstr[0] and msgstr[1].
std::string po_of(const CheckCase& c) {
    std::string po = "msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=UTF-8\\nPlural-Forms: " +
                     po_escape(c.plural_forms) + "\\n\"\n\n";
    if (!c.flag.empty()) po += "#, " + c.flag + "\n";
    po += "msgid \"" + po_escape(c.msgid) + "\"\n";
    if (c.plural.empty()) return po + "msgstr \"" + po_escape(c.forms[0]) + "\"\n";
    po += "msgid_plural \"" + po_escape(c.plural) + "\"\n";
    for (std::size_t i = 0; i < c.forms.size(); ++i)
        po += "msgstr[" + std::to_string(i) + "] \"" + po_escape(c.forms[i]) + "\"\n";
    return po;
}

TEST(CatalogCheck, RefusesWhatMsgfmtCheckRefuses) {
    REQUIRE_GETTEXT_TOOLS();
    const fs::path dir = fs::temp_directory_path() / ("lingwell-check-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    for (const CheckCase& c : kCheckCases) {
        const std::string po = po_of(c);
        SCOPED_TRACE(po);
        write_bytes(dir / "c.po", po);
        // Only the verdicts are compared, not the messages: a nonzero exit status of msgfmt must
        // go with at least one problem of ours, and status 0 with none.
        const bool refused = msgfmt_check(dir / "c.po").status != 0;
        const std::vector<CatalogProblem> problems = check_po_text(po);
        EXPECT_EQ(!problems.empty(), refused) << describe_problems(problems);
        // Line numbers count from 1, so 0 would mean a problem without a place.
        for (const CatalogProblem& p : problems) EXPECT_GT(p.line, 0u) << p.reason;
    }
    fs::remove_all(dir);
}

// A problem names the entry and its line; the header's rule is named at its own line.
TEST(CatalogCheck, NamesTheEntryAndItsLine) {
    const std::string po =
        "msgid \"\"\nmsgstr \"\"\n\"Content-Type: text/plain; charset=UTF-8\\n\"\n"
        "\"Plural-Forms: nplurals=2; plural=(n != 1;\\n\"\n\n"
        "#, python-format\nmsgid \"Used: %0.02f mm\"\nmsgstr \"Verbraucht: mm\"\n\n"
        "msgid \"Done\\n\"\nmsgstr \"Fertig\"\n\nmsgid \"Open\"\nmsgstr \"Öffnen\"\n\nmsgid \"Open\"\nmsgstr \"Auf\"\n";
    const std::vector<CatalogProblem> problems = check_po_text(po);
    // Has to be an assertion that stops the test, since the four problems are indexed below.
    ASSERT_EQ(problems.size(), 4u) << describe_problems(problems);
    EXPECT_EQ(problems[0].line, 4u);
    EXPECT_NE(problems[0].reason.find("unbalanced parenthesis"), std::string::npos) << problems[0].reason;
    EXPECT_EQ(problems[1].line, 7u);
    EXPECT_EQ(problems[1].msgid, "Used: %0.02f mm");
    EXPECT_EQ(problems[1].reason,
              "the translation has another number of unnamed placeholders (python-format)");
    EXPECT_EQ(problems[2].line, 10u);
    EXPECT_EQ(problems[2].reason, "the translation and the text differ in a trailing line feed");
    EXPECT_EQ(problems[3].line, 16u);
    EXPECT_EQ(problems[3].reason, "the same text has an entry at line 13 already");
    // With a limit of 1 the first problem is written out and the other three are only counted.
    EXPECT_EQ(describe_problems(problems, 1).substr(0, 9), "line 4: P");
    EXPECT_NE(describe_problems(problems, 1).find("... and 3 more."), std::string::npos);
}

// Python's gettext.c2py is the oracle: an expression it refuses is refused, for the same reason,
// and one it takes is taken.
TEST(PluralRule, PythonRefusesWhatC2pyRefuses) {
    auto py = python3();
    if (!py) GTEST_SKIP() << "no python3";
    // Several rules sit at a boundary: 20 nested parentheses next to 21, a text of 1002 characters
    // that is mostly spaces, long chains of conditions and comparisons, and a digit outside ASCII.
    // Others use operators of Python or C that a plural rule may not contain.
    std::vector<std::string> rules = {
        "(n != 1)", "n != 1", "(n != 1", "n != 1)", "0", "n", "(n > 1)", "n%10==1 && n%100!=11 ? 0 : 1",
        "(n%10==1 && n%100!=11 ? 0 : n%10>=2 && n%10<=4 && (n%100<10 || n%100>=20) ? 1 : 2)",
        "(n==1) ? 0 : (n>=2 && n<=4) ? 1 : 2", "n==0 ? 0 : n==1 ? 1 : n==2 ? 2 : n%100>=3 && n%100<=10 ? 3 : 4",
        "!n", "!!n", "n ? 1 : 0", "n > 1 > 0", "1 < n < 3", "a", "n + ", "EXPRESSION", "n & 1", "n | 1",
        "-n", "~n", "n = 1", "n === 1", "n == 1 ? 0", "n ? : 1", "2n", "n2", "1.5", "n\t!= 1", "n\n!= 1",
        "0x1", "n ** 2", "n // 2", "n >> 1", "()", "(", "", " ", "n != 1;", "n (1)", "nn", "n ? 1 : n ? 2 : 3",
        "n == 1 ? n == 2 ? 0 : 1 : 2", "007", "n != ١",
        std::string(20, '(') + "n" + std::string(20, ')'), std::string(21, '(') + "n" + std::string(21, ')'),
        std::string(300, '(') + "n" + std::string(300, ')'), std::string(1001, ' ') + "n",
        "n==1 ? 0 : n==2 ? 1 : n==3 ? 2 : n==4 ? 3 : n==5 ? 4 : n==6 ? 5 : n==7 ? 6 : n==8 ? 7 : n==9 ? 8 : "
        "n==10 ? 9 : n==11 ? 10 : n==12 ? 11 : n==13 ? 12 : n==14 ? 13 : n==15 ? 14 : n==16 ? 15 : n==17 ? 16 : "
        "n==18 ? 17 : n==19 ? 18 : n==20 ? 19 : n==21 ? 20 : 21",
        "n<1<2<3<4<5<6<7<8<9<10<11<12<13<14<15<16<17<18<19<20<21<22",
    };
    json::Array list;
    for (const auto& r : rules) list.push_back(r);
    const fs::path dir = fs::temp_directory_path() / ("lingwell-c2py-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    // A JSON file carries line feeds, brackets and empty rules without any shell quoting. With
    // pure ASCII output, Python reads the same text whatever encoding open() picks by default.
    write_bytes(dir / "rules.json", json::dump(json::Value(list), {.indent = -1, .ensure_ascii = true}));
    // Prints one verdict per rule, in the order given: null if c2py takes it, else the text of its
    // ValueError. Any other exception ends the script, which the status check below reports.
    write_bytes(dir / "c2py.py",
                "import gettext, json, sys\nout = []\nfor r in json.load(open(sys.argv[1])):\n"
                "    try:\n        gettext.c2py(r)\n        out.append(None)\n"
                "    except ValueError as e:\n        out.append(str(e))\nprint(json.dumps(out))\n");
    RunResult r = run(*py + " " + shell_quote((dir / "c2py.py").string()) + " " + shell_quote((dir / "rules.json").string()));
    fs::remove_all(dir);
    ASSERT_EQ(r.status, 0) << r.out;
    const json::Value verdicts = json::parse(r.out);
    // The verdicts are matched to the rules by index alone, so their number must agree first.
    ASSERT_EQ(verdicts.as_array().size(), rules.size());
    for (std::size_t i = 0; i < rules.size(); ++i) {
        SCOPED_TRACE(rules[i].substr(0, 120));
        const json::Value& theirs = verdicts.as_array()[i];
        const std::optional<std::string> ours = python_plural_error(rules[i]);
        // The message after << is evaluated only when the expectation fails, and then ours holds a
        // value, so reading it is valid. In the other branch value_or turns a wrongly accepted
        // rule into a readable mismatch.
        if (theirs.is_null())
            EXPECT_FALSE(ours) << *ours;
        else
            EXPECT_EQ(ours.value_or("(accepted)"), theirs.as_string());
    }
}

// A rule Python cannot load fails the compile, naming the Plural-Forms line, and writes no MO.
TEST(PluralRule, CompileRefusesARuleAtItsLine) {
    const fs::path dir = fs::temp_directory_path() / ("lingwell-rule-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    // Three kinds of refusal: a missing parenthesis, nesting 300 deep and an operator that is not
    // supported. All must be reported with the same opening words and the same line.
    for (const std::string& rule : std::vector<std::string>{"(n != 1", std::string(300, '(') + "n != 1" + std::string(300, ')'), "n & 1"}) {
        SCOPED_TRACE(rule.substr(0, 40));
        write_bytes(dir / "r.po", "msgid \"\"\nmsgstr \"\"\n\"Content-Type: text/plain; charset=UTF-8\\n\"\n"
                                  "\"Plural-Forms: nplurals=2; plural=" + rule + ";\\n\"\n\n"
                                  "msgid \"Open\"\nmsgstr \"Öffnen\"\n");
        try {
            compile_po_file(dir / "r.po");
            // Reached only if the compile returned without throwing.
            ADD_FAILURE() << "compiled";
        } catch (const Error& e) {
            EXPECT_NE(std::string(e.what()).find("line 4: Python's gettext cannot read the plural rule"),
                      std::string::npos) << e.what();
        }
        // Each round uses the same file name, so an MO left behind by one rule would also fail the
        // rounds after it.
        EXPECT_FALSE(fs::exists(dir / "r.mo"));
    }
    fs::remove_all(dir);
}

}  // namespace
}  // namespace lingwell::catalogs

namespace lingwell::catalogs {
namespace {

// The marks the writers give stand on one flag line with any other flag, and the catalog
// editor reads and writes them back unchanged; a fuzzy mark beside them keeps the entry out of
// the check, as msgfmt keeps it out.
TEST(FormatFlags, OneFlagLineThatTheEditorKeeps) {
    // The singular holds a percent placeholder and the plural a brace one, so the entry needs both
    // marks although neither text has both.
    StringFinding f{1, "a.py", "%d file", 1, 0, 1, 5, "_(...)"};
    f.is_plural = true;
    f.plural_text = "{n} files";
    const std::string pot = pot_text({f});
    EXPECT_NE(pot.find("#. a.py:1\n#, python-format, python-brace-format\nmsgid \"%d file\""), std::string::npos) << pot;
    std::vector<POEditorEntry> entries = po_parse_editor_entries(pot);
    // The header is entry 0, so the finding is entry 1; its comments are the place at index 0 and
    // the flag line at index 1.
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[1].comments, (std::vector<std::string>{"#. a.py:1", "#, python-format, python-brace-format"}));
    // The editor's text ends with one line feed where the template ends with a blank line, hence
    // the one added here.
    EXPECT_EQ(po_entries_to_text(entries) + "\n", pot);
    entries[1].comments[1] = "#, fuzzy, python-format, python-brace-format";
    // Both forms drop their placeholders, so the check would refuse them if the entry were not
    // fuzzy.
    entries[1].plural_values = {"x", "y"};
    EXPECT_TRUE(check_po_text(po_entries_to_text(entries)).empty());
    // The same forms without the fuzzy mark must be refused, which shows that the mark alone made
    // the check above pass.
    entries[1].comments[1] = "#, python-format, python-brace-format";
    EXPECT_FALSE(check_po_text(po_entries_to_text(entries)).empty());
}

}  // namespace
}  // namespace lingwell::catalogs
