// The plural rules per language: the look-up, agreement with GNU gettext's own table (msginit),
// and catalogs of languages with one, two, three forms that msgfmt --check and Python's
// gettext accept, picking the right form for each number. Then the PO import of plural forms.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "catalogs/catalogs.hpp"
#include "catalogs/plural_forms.hpp"
#include "model/tables.hpp"
#include "test_support.hpp"

namespace lingwell::catalogs {
namespace {

using namespace catalogs_test;

TEST(PluralForms, LookUpByCodeAndLanguage) {
    struct Case {
        std::string_view code;
        int count;
        std::string_view header;
    };
    const Case cases[] = {
        {"de", 2, "nplurals=2; plural=(n != 1);"},
        {"pt_BR", 2, "nplurals=2; plural=(n > 1);"},
        {"pt-br", 2, "nplurals=2; plural=(n > 1);"},
        {"PT_br", 2, "nplurals=2; plural=(n > 1);"},
        {"pt", 2, "nplurals=2; plural=(n != 1);"},
        {"pt_PT", 2, "nplurals=2; plural=(n != 1);"},
        {"fr_CA", 2, "nplurals=2; plural=(n > 1);"},
        {"zh_TW", 1, "nplurals=1; plural=0;"},
        {"ja", 1, "nplurals=1; plural=0;"},
        {"sr@latin", 3, ""},
        {"pl", 3, ""},
        {"ar", 6, ""},
        // Unknown: two forms with the English rule, as the export writes them.
        {"xx", 2, "nplurals=2; plural=(n != 1);"},
        {"", 2, "nplurals=2; plural=(n != 1);"},
        {"_BR", 2, "nplurals=2; plural=(n != 1);"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.code));
        EXPECT_EQ(plural_forms_count(c.code), c.count);
        if (!c.header.empty()) {
            EXPECT_EQ(plural_forms_header_value(c.code), c.header);
        }
    }
    EXPECT_FALSE(known_plural_rule("xx"));
    EXPECT_FALSE(known_plural_rule(""));
}

TEST(PluralForms, CommonLanguagesHaveTheirRules) {
    // Sources disagree on these (one form or two), so no rule is claimed for them.
    const std::vector<std::string_view> unsettled = {"hy", "ka", "kk", "fa"};
    for (const auto& choice : COMMON_LANGUAGE_CHOICES) {
        SCOPED_TRACE(std::string(choice.code));
        // Checked in both directions: a common language without a rule fails, and so does one of
        // the unsettled codes if it is given a rule.
        const bool expected = std::find(unsettled.begin(), unsettled.end(), choice.code) == unsettled.end();
        EXPECT_EQ(known_plural_rule(choice.code).has_value(), expected);
    }
}

// Every rule GNU gettext's msginit knows gives the same form as ours for every n up to 1000
// (both evaluated by Python's gettext), and the same number of forms.
class PluralFormsGnu : public ScratchDir {};

TEST_F(PluralFormsGnu, RulesAgreeWithMsginit) {
    if (!have_tool("msginit")) GTEST_SKIP() << "msginit is not installed";
    auto py = python3();
    if (!py) GTEST_SKIP() << "no python3";
    // msginit replaces the INTEGER and EXPRESSION placeholders with the rule it knows for the
    // language, and leaves them standing otherwise.
    write_bytes(dir_ / "t.pot",
                "msgid \"\"\nmsgstr \"\"\n\"Content-Type: text/plain; charset=UTF-8\\n\"\n"
                "\"Plural-Forms: nplurals=INTEGER; plural=EXPRESSION;\\n\"\n\n"
                "msgid \"a\"\nmsgid_plural \"b\"\nmsgstr[0] \"\"\nmsgstr[1] \"\"\n");
    std::vector<std::string> codes;
    for (const auto& choice : COMMON_LANGUAGE_CHOICES) codes.emplace_back(choice.code);
    for (const char* more : {"be", "eo", "fo", "nn"}) codes.emplace_back(more);
    json::Array pairs;
    for (const auto& code : codes) {
        // Codes for which we claim no rule would only compare the English fallback, so they are
        // left out.
        if (!known_plural_rule(code)) continue;
        // The result goes to standard output and messages are discarded, so that r.out holds
        // nothing but the PO text.
        RunResult r = run("msginit --no-translator --no-wrap -l " + code + " -i " + shell_quote((dir_ / "t.pot").string()) +
                          " -o - 2>/dev/null");
        const auto at = r.out.find("Plural-Forms: ");
        if (r.status != 0 || at == std::string::npos) continue;
        // "Plural-Forms: " is 14 characters long. The value runs up to the backslash and n written
        // out in the PO text, not up to a real line break.
        std::string gnu = r.out.substr(at + 14, r.out.find("\\n", at) - at - 14);
        if (gnu.find("INTEGER") != std::string::npos) continue;  // msginit has no rule either
        pairs.push_back(json::Array{code, plural_forms_header_value(code), gnu});
    }
    // Languages are skipped silently above, so without a minimum the comparison could pass on an
    // empty list.
    ASSERT_GE(pairs.size(), 20u) << "msginit knew too few rules to compare";
    write_bytes(dir_ / "pairs.json", json::dump(json::Value(std::move(pairs))));
    // The script compares what the rules do, not how they are spelled: it compiles both
    // expressions with gettext.c2py and evaluates them for 0 to 1000. Differently written but
    // equal rules pass, and each mismatch is printed with both headers.
    write_bytes(dir_ / "compare.py",
                "import gettext, json, re, sys\n"
                "def parse(h):\n"
                "    m = re.match(r'\\s*nplurals\\s*=\\s*(\\d+)\\s*;\\s*plural\\s*=\\s*(.*?);?\\s*$', h)\n"
                "    return int(m.group(1)), gettext.c2py(m.group(2))\n"
                "bad = []\n"
                "for code, ours, gnu in json.load(open(sys.argv[1])):\n"
                "    (n1, f1), (n2, f2) = parse(ours), parse(gnu)\n"
                "    if n1 != n2 or any(f1(n) != f2(n) for n in range(1001)):\n"
                "        bad.append((code, ours, gnu))\n"
                "print(json.dumps(bad))\n");
    RunResult r = run(*py + " " + shell_quote((dir_ / "compare.py").string()) + " " +
                      shell_quote((dir_ / "pairs.json").string()));
    ASSERT_EQ(r.status, 0) << r.out;
    // An empty JSON list means no mismatch; on failure the output names the languages and their
    // rules.
    EXPECT_EQ(r.out, "[]\n");
}

class PluralCatalogs : public ScratchDir {};

// Languages of one, two and three forms: every form written, msgfmt --check content, and
// Python's gettext choosing the stored form for each number.
TEST_F(PluralCatalogs, EveryFormOfTheRuleIsWrittenAndUsed) {
    REQUIRE_GETTEXT_TOOLS();
    auto py = python3();
    if (!py) GTEST_SKIP() << "no python3";
    StringFinding f{1, "app.py", "{n} file", 1, 0, 1, 10, "_(...)"};
    f.is_plural = true;
    f.plural_text = "{n} files";
    const std::vector<StringFinding> findings = {f, StringFinding{2, "app.py", "Open", 2, 0, 2, 6, "_(...)"}};
    struct Case {
        std::string code;
        std::vector<std::string> forms;
        std::vector<std::pair<int, std::string>> expected;  // n -> the form Python picks
    };
    const Case cases[] = {
        {"ja", {"{n} ファイル"}, {{1, "{n} ファイル"}, {5, "{n} ファイル"}}},
        {"de", {"{n} Datei", "{n} Dateien"}, {{1, "{n} Datei"}, {5, "{n} Dateien"}}},
        {"pl", {"{n} plik", "{n} pliki", "{n} plików"},
         {{1, "{n} plik"}, {3, "{n} pliki"}, {5, "{n} plików"}, {22, "{n} pliki"}, {25, "{n} plików"}}},
        // With a form left empty the entry is left out, as msgfmt leaves it out: gettext shows
        // the English pair rather than one Russian form and one English.
        {"ru", {"{n} файл", "", "{n} файлов"}, {{1, "{n} file"}, {3, "{n} files"}, {5, "{n} files"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        Language lang{c.code, c.code, {{"Open", "x"}}};
        lang.plural_translations.insert_or_assign("{n} file", c.forms);
        OrderedMap<Language> languages;
        languages.insert_or_assign(c.code, lang);
        const fs::path out = dir_ / c.code;
        export_gettext_catalogs(out, languages, unique_enabled_strings(findings), unique_plural_pairs(findings),
                                &findings);
        const fs::path po = out / "locale" / c.code / "LC_MESSAGES" / "messages.po";
        const std::string text = read_bytes(po);
        EXPECT_NE(text.find("Plural-Forms: " + plural_forms_header_value(c.code) + "\\n"), std::string::npos);
        for (std::size_t i = 0; i < c.forms.size(); ++i)
            EXPECT_NE(text.find("msgstr[" + std::to_string(i) + "] "), std::string::npos) << i;
        EXPECT_EQ(text.find("msgstr[" + std::to_string(c.forms.size()) + "] "), std::string::npos);
        RunResult check = msgfmt_check(po);
        EXPECT_EQ(check.status, 0) << check.out;
        std::string script = "import gettext, sys\nt = gettext.GNUTranslations(open(sys.argv[1], 'rb'))\n";
        for (const auto& [n, form] : c.expected) script += "print(t.ngettext('{n} file', '{n} files', " + std::to_string(n) + "))\n";
        write_bytes(dir_ / "pick.py", script);
        RunResult picked = run(*py + " " + shell_quote((dir_ / "pick.py").string()) + " " +
                               shell_quote((out / "locale" / c.code / "LC_MESSAGES" / "messages.mo").string()));
        std::string expected;
        for (const auto& [n, form] : c.expected) expected += form + "\n";
        EXPECT_EQ(picked.out, expected);
    }
}

TEST(POImport, TakesPluralFormsAndNeverEmptiesATranslation) {
    const POImport imported = parse_po_import_text(
        "msgid \"\"\nmsgstr \"Plural-Forms: nplurals=3; plural=0;\\n\"\n\n"
        "msgid \"Open\"\nmsgstr \"Öffnen\"\n\n"
        "msgid \"Close\"\nmsgstr \"\"\n\n"
        "#. a comment\nmsgid \"{n} file\"\nmsgid_plural \"{n} files\"\nmsgstr[0] \"{n} plik\"\n"
        "msgstr[1] \"{n} pliki\"\nmsgstr[2] \"{n} plik\"\n\"ów\"\n\n"
        "msgid \"{n} item\"\nmsgid_plural \"{n} items\"\nmsgstr[0] \"\"\nmsgstr[1] \" \"\n\n"
        "#~ msgid \"Old\"\n#~ msgstr \"Alt\"\n");
    EXPECT_EQ(imported.translations.size(), 2u);
    ASSERT_EQ(imported.plural_translations.size(), 2u);
    EXPECT_EQ(*imported.plural_translations.find("{n} file"),
              (std::vector<std::string>{"{n} plik", "{n} pliki", "{n} plików"}));

    Language pl{"pl", "Polish", {{"Close", "Zamknij"}, {"{n} item", "{n} element"}}};
    pl.plural_translations.insert_or_assign("{n} item", std::vector<std::string>{"{n} element", "a", "b"});
    EXPECT_EQ(po_import_taken_texts(imported), (std::vector<std::string>{"Open", "{n} file"}));
    EXPECT_EQ(merge_po_import(pl, imported), 2u);  // Open and {n} file; the blank ones are not taken
    EXPECT_EQ(*pl.translations.find("Open"), "Öffnen");
    EXPECT_EQ(*pl.translations.find("Close"), "Zamknij");
    EXPECT_EQ(*pl.translations.find("{n} file"), "{n} plik");
    EXPECT_EQ(pl.plural_translations.find("{n} file")->size(), 3u);
    EXPECT_EQ(*pl.plural_translations.find("{n} item"), (std::vector<std::string>{"{n} element", "a", "b"}));
    EXPECT_FALSE(pl.translations.find("Old"));
}

}  // namespace
}  // namespace lingwell::catalogs
