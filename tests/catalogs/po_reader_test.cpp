// The PO readers and the PO compile, on hand-made blocks and on PO files written by GNU tools.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "catalogs/catalogs.hpp"
#include "test_support.hpp"

namespace lingwell::catalogs {
namespace {

using namespace catalogs_test;

// Feeds PO text to the readers and the compile and compares what comes out with exact
// expectations. One reader gives the messages an MO file will hold, where a plural entry is keyed
// by its singular and plural text joined with a NUL, as the helper below builds it; another gives
// the singular entries for an import. The compile tests write a PO file into a scratch folder,
// compile it, and let Python's gettext read the MO where python3 is found. The last test uses
// catalogs written by GNU tools and measures the result against msgfmt.
std::string nul(std::string a, std::string b) { return a + std::string(1, '\0') + b; }

// Ends with a blank line, because entries are split at blank lines: text appended to it starts a
// new entry instead of running on into the header.
const std::string kHeaderBlock =
    "msgid \"\"\nmsgstr \"\"\n\"Language: de\\n\"\n\"Content-Type: text/plain; charset=UTF-8\\n\"\n\n";

TEST(ParsePoCatalog, EntriesOfEveryKind) {
    struct Case {
        std::string name, po;
        std::vector<std::pair<std::string, std::string>> expected;
    };
    const std::string header = "Language: de\nContent-Type: text/plain; charset=UTF-8\n";
    // Some rules seen side by side: an untranslated singular is stored as its own msgid, while a
    // plural entry with an empty form is dropped. Forms are taken from index 0 up to the first
    // missing one, so [0] and [2] give only "a". Without a blank line a repeated keyword adds to
    // the earlier text, so A/1 and B/2 become "AB" with "12". A context is put before the msgid
    // with the byte 4, and even an empty context makes a key different from having none.
    const Case cases[] = {
        {"header only", kHeaderBlock, {{"", header}}},
        {"untranslated singular takes its msgid", "msgid \"A\"\nmsgstr \"\"\n", {{"A", "A"}}},
        {"no msgstr line: nothing", "msgid \"A\"\n", {}},
        {"continuation lines joined", "msgid \"\"\n\"Long \"\n\"text\"\nmsgstr \"\"\n\"Lang\"\n",
         {{"Long text", "Lang"}}},
        {"escapes of GNU tools", "msgid \"a\\tb\\r\"\nmsgstr \"\\303\\244\\x41\"\n", {{"a\tb\r", "äA"}}},
        {"three plural forms", "msgid \"f\"\nmsgid_plural \"fs\"\nmsgstr[0] \"a\"\nmsgstr[1] \"b\"\nmsgstr[2] \"c\"\n",
         {{nul("f", "fs"), "a" + std::string(1, '\0') + "b" + std::string(1, '\0') + "c"}}},
        {"forms end at the first gap", "msgid \"f\"\nmsgid_plural \"fs\"\nmsgstr[0] \"a\"\nmsgstr[2] \"c\"\n",
         {{nul("f", "fs"), "a"}}},
        {"no msgstr[0]: nothing", "msgid \"f\"\nmsgid_plural \"fs\"\nmsgstr[1] \"b\"\n", {}},
        {"all forms empty: nothing", "msgid \"f\"\nmsgid_plural \"fs\"\nmsgstr[0] \"\"\nmsgstr[1] \"\"\n", {}},
        // gettext then falls back to the English pair, not to an empty or English form
        {"an entry with an empty form is left out", "msgid \"f\"\nmsgid_plural \"fs\"\nmsgstr[0] \"\"\nmsgstr[1] \"b\"\n\n"
         "msgid \"g\"\nmsgid_plural \"gs\"\nmsgstr[0] \"a\"\nmsgstr[1] \"\"\n\n"
         "msgid \"h\"\nmsgid_plural \"hs\"\nmsgstr[0] \"c\"\nmsgstr[1] \"d\"\n",
         {{nul("h", "hs"), nul("c", "d")}}},
        {"fuzzy compiled, obsolete dropped", "#, fuzzy\nmsgid \"A\"\nmsgstr \"B\"\n\n#~ msgid \"O\"\n#~ msgstr \"P\"\n",
         {{"A", "B"}}},
        {"contexts get their own keys", "msgctxt \"menu\"\nmsgid \"Open\"\nmsgstr \"Öffnen\"\n\n"
         "msgid \"Open\"\nmsgstr \"Offen\"\n\nmsgctxt \"\"\nmsgid \"Open\"\nmsgstr \"leer\"\n",
         {{"menu\x04Open", "Öffnen"}, {"Open", "Offen"}, {"\x04Open", "leer"}}},
        {"no msgid line never becomes the header", kHeaderBlock + "msgstr \"Stray\"\n", {{"", header}}},
        {"a later block wins", "msgid \"A\"\nmsgstr \"1\"\n\n  \t\nmsgid \"A\"\nmsgstr \"2\"\n", {{"A", "2"}}},
        {"blocks need a blank line", "msgid \"A\"\nmsgstr \"1\"\nmsgid \"B\"\nmsgstr \"2\"\n", {{"AB", "12"}}},
        {"indented lines are read", "  msgid \"A\"\n\tmsgstr \"B\"  \n", {{"A", "B"}}},
        {"msgstr[x] counts as msgstr[0]", "msgid \"f\"\nmsgid_plural \"fs\"\nmsgstr[x] \"a\"\n", {{nul("f", "fs"), "a"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MessageCatalog catalog = parse_po_catalog_text(c.po);
        // Copied to a vector so that the order is compared as well. Entries keep the order of the
        // file: the contexts case expects "menu\x04Open" first and "\x04Open" last, which sorted
        // keys would not give.
        std::vector<std::pair<std::string, std::string>> got(catalog.begin(), catalog.end());
        EXPECT_EQ(got, c.expected);
    }
}

// A block of very many indexed forms (a damaged or hostile file) is read in one linear pass, in
// index order, whatever order the lines stand in.
TEST(ParsePoCatalog, ManyIndexedFormsInAnyOrder) {
    constexpr int kForms = 50000;
    std::string po = "msgid \"f\"\nmsgid_plural \"fs\"\n";
    // Written from the highest index down, so a reader that took the lines as they stand would put
    // v49999 first.
    for (int i = kForms - 1; i >= 0; --i) po += "msgstr[" + std::to_string(i) + "] \"v" + std::to_string(i) + "\"\n";
    MessageCatalog catalog = parse_po_catalog_text(po);
    ASSERT_EQ(catalog.size(), 1u);
    const std::string& value = catalog.begin()->second;
    // 50000 forms are joined by 49999 NULs, with none after the last.
    EXPECT_EQ(std::count(value.begin(), value.end(), '\0'), kForms - 1);
    // The length 6 is needed because the literal contains NULs; without it the string would end
    // after "v0" and the check would prove less.
    EXPECT_TRUE(value.starts_with(std::string("v0\0v1\0", 6)));
    EXPECT_TRUE(value.ends_with("v49999"));
    // The editor's reader parses the same text on its own path and keeps the forms as a list, so
    // index 12345 must hold "v12345".
    auto entries = po_parse_editor_entries(po);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].plural_values.size(), static_cast<std::size_t>(kForms));
    EXPECT_EQ(entries[0].plural_values[12345], "v12345");
}

TEST(ParsePo, ImportReadsSingularEntries) {
    // The import differs from the compile on purpose here: "Empty" stays an empty string instead
    // of becoming its msgid, and the plural entry is not returned. An entry without a msgstr line
    // and an obsolete one are skipped, and a fuzzy one is taken. The second "Save" replaces the
    // value but keeps the first one's place.
    const std::string po = kHeaderBlock +
                           "msgid \"Save\"\nmsgstr \"Speichern\"\n\n"
                           "msgid \"\"\n\"Wrapped \"\n\"id\"\nmsgstr \"\"\n\"Umbrochen\"\n\n"
                           "msgid \"Empty\"\nmsgstr \"\"\n\n"
                           "msgid \"No msgstr\"\n\n"
                           "msgid \"f\"\nmsgid_plural \"fs\"\nmsgstr[0] \"a\"\n\n"
                           "#, fuzzy\nmsgid \"Fuzzy\"\nmsgstr \"Unscharf\"\n\n"
                           "#~ msgid \"Old\"\n#~ msgstr \"Alt\"\n\n"
                           "msgid \"Save\"\nmsgstr \"Sichern\"\n";
    auto got = parse_po_text(po);
    std::vector<std::pair<std::string, std::string>> items(got.begin(), got.end());
    EXPECT_EQ(items, (std::vector<std::pair<std::string, std::string>>{
                         {"Save", "Sichern"}, {"Wrapped id", "Umbrochen"}, {"Empty", ""}, {"Fuzzy", "Unscharf"}}));
    // The header's empty msgid is not handed out as a translation.
    EXPECT_TRUE(parse_po_text(kHeaderBlock).empty());
}

class CompilePo : public ScratchDir {};

TEST_F(CompilePo, HeaderAlwaysDeclaresUtf8) {
    struct Case {
        std::string name, po, header;
    };
    // The charset is rewritten whatever was declared. "Charset=ISO-8859-1; x=y" becomes
    // "charset=UTF-8" and loses the parameter after it, while the field name keeps its spelling
    // and the following line stays. A header that ends without a line feed, like "Language: de",
    // gets one before the Content-Type line is added, or the two fields would run together.
    const Case cases[] = {
        {"no header", "msgid \"A\"\nmsgstr \"B\"\n", "Content-Type: text/plain; charset=UTF-8\n"},
        {"empty header", "msgid \"\"\nmsgstr \"\"\n\nmsgid \"A\"\nmsgstr \"B\"\n",
         "Content-Type: text/plain; charset=UTF-8\n"},
        {"template charset", "msgid \"\"\nmsgstr \"Language: \\nContent-Type: text/plain; charset=CHARSET\\n\"\n",
         "Language: \nContent-Type: text/plain; charset=UTF-8\n"},
        {"other charset replaced", "msgid \"\"\nmsgstr \"content-type: text/plain; Charset=ISO-8859-1; x=y\\nA: b\"\n",
         "content-type: text/plain; charset=UTF-8\nA: b"},
        {"no charset parameter", "msgid \"\"\nmsgstr \"Content-Type: text/plain\\n\"\n",
         "Content-Type: text/plain; charset=UTF-8\n"},
        {"no Content-Type line", "msgid \"\"\nmsgstr \"Language: de\"\n",
         "Language: de\nContent-Type: text/plain; charset=UTF-8\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::path po = dir_ / "x.pot";
        write_bytes(po, c.po);
        fs::path mo = compile_po_file(po);
        // Without a given target the MO lands beside the PO, with the extension replaced.
        EXPECT_EQ(mo, dir_ / "x.mo");
        // Without python3 the case still checks that the compile succeeds and returns the right
        // path.
        if (python3()) {
            auto answer = python_lookup(mo, lingwell::json::parse(R"J([["charset"], ["header"]])J"));
            EXPECT_EQ(answer, (lingwell::json::Array{"UTF-8", c.header}));
        }
    }
}

// Catalogs that a compile used to accept although the MO could not be loaded (or, for the
// bare keyword, msgfmt refuses): each fails, names its line, and leaves no MO behind.
TEST_F(CompilePo, BadEntriesFailWithTheirLine) {
    struct Case {
        std::string name, po;
        std::vector<std::string> said;  // parts of the message
    };
    const std::string header = "msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=UTF-8\\n\"\n\n";
    const Case cases[] = {
        {"translation not UTF-8", header + "msgid \"a\"\nmsgstr \"\\377\\376x\"\n", {"line 5", "msgstr", "UTF-8"}},
        {"not UTF-8 on a continuation line", header + "# c\nmsgid \"a\"\nmsgstr \"\"\n\"\\303\"\n",
         {"line 6", "msgstr"}},
        {"plural form not UTF-8", header + "msgid \"f\"\nmsgid_plural \"fs\"\nmsgstr[0] \"x\"\nmsgstr[1] \"\\xff\"\n",
         {"line 7", "msgstr[1]"}},
        {"msgid not UTF-8", "msgid \"\\200\"\nmsgstr \"b\"\n", {"line 1", "msgid"}},
        {"bare msgid", "msgid\nmsgstr \"x\"\n\nmsgid \"a\"\nmsgstr \"b\"\n", {"line 1", "syntax error", "msgid"}},
        {"bare msgstr later", header + "msgid \"a\"\nmsgstr\n", {"line 5", "syntax error", "msgstr"}},
        {"bare plural form", header + "msgid \"f\"\nmsgid_plural \"fs\"\nmsgstr[0]\n", {"line 6", "msgstr[0]"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path po = dir_ / "bad.po";
        write_bytes(po, c.po);
        try {
            compile_po_file(po);
            // Reached only if nothing was thrown. It records a failure without ending the loop, so
            // the other cases still run.
            ADD_FAILURE() << "compiled";
        } catch (const Error& e) {
            const std::string what = e.what();
            EXPECT_NE(what.find(po.string()), std::string::npos) << what;
            for (const std::string& part : c.said) EXPECT_NE(what.find(part), std::string::npos) << part << " in " << what;
        }
        // The cases share one file name, so an MO left by any of them would also show up here in
        // the next.
        EXPECT_FALSE(fs::exists(dir_ / "bad.mo"));
        // True for names that begin with "bare". Only these are put to msgfmt as well, and only if
        // it is installed.
        if (c.name.rfind("bare", 0) == 0 && have_tool("msgfmt")) {
            EXPECT_NE(msgfmt_check(po).status, 0) << "msgfmt refuses it as well";
        }
    }
    // A character split over two escapes on two lines is whole once joined.
    write_bytes(dir_ / "split.po", header + "msgid \"a\"\nmsgstr \"\\303\"\n\"\\251\"\n");
    // The bytes C3 and A9 are each invalid alone and form "é" together, so UTF-8 must be checked
    // on the joined text and not line by line.
    const fs::path split = compile_po_file(dir_ / "split.po");
    if (python3()) {
        EXPECT_EQ(python_lookup(split, lingwell::json::parse(R"J([["gettext", "a"]])J")), lingwell::json::Array{"\xC3\xA9"});
    }
}

// A header with a second Content-Type (a template's CHARSET one) keeps one only, the first: a
// later one would win in Python's gettext, which cannot load charset=CHARSET.
TEST_F(CompilePo, HeaderKeepsOneContentType) {
    const fs::path po = dir_ / "two.po";
    // The second field is spelled in lower case, so the duplicate has to be recognised whatever
    // its case.
    write_bytes(po, "msgid \"\"\nmsgstr \"\"\n\"Content-Type: text/plain; charset=UTF-8\\n\"\n"
                    "\"Language: de\\n\"\n\"content-type: text/plain; charset=CHARSET\\n\"\n\n"
                    "msgid \"Save\"\nmsgstr \"Speichern\"\n");
    const fs::path mo = compile_po_file(po);
    const MessageCatalog compiled = parse_po_catalog(po);
    ASSERT_TRUE(compiled.contains(""));
    if (python3()) {
        auto answer = python_lookup(mo, lingwell::json::parse(R"J([["charset"], ["header"], ["gettext", "Save"]])J"));
        // Only the later Content-Type is gone; the first keeps its place before the Language line.
        EXPECT_EQ(answer, (lingwell::json::Array{"UTF-8", "Content-Type: text/plain; charset=UTF-8\nLanguage: de\n",
                                                 "Speichern"}));
    }
}

TEST_F(CompilePo, TargetPathAndFailures) {
    write_bytes(dir_ / "messages", "msgid \"A\"\nmsgstr \"B\"\n");
    // A name without an extension gets .mo added.
    EXPECT_EQ(compile_po_file(dir_ / "messages"), dir_ / "messages.mo");
    // A given target is used as it is, whatever its extension, and its missing folder is created.
    EXPECT_EQ(compile_po_file(dir_ / "messages", dir_ / "sub" / "given.bin"), dir_ / "sub" / "given.bin");
    EXPECT_TRUE(fs::exists(dir_ / "sub" / "given.bin"));

    // Here the file itself holds the byte FF, where the cases above wrote such bytes as PO
    // escapes.
    write_bytes(dir_ / "bad.po", "msgid \"\xff\"\nmsgstr \"\"\n");
    EXPECT_THROW(compile_po_file(dir_ / "bad.po"), Error);
    EXPECT_FALSE(fs::exists(dir_ / "bad.mo"));
    EXPECT_THROW(compile_po_file(dir_ / "missing.po"), Error);
    // A folder in place of a file is an error and not an empty catalog.
    EXPECT_THROW(parse_po(dir_), Error);
}

TEST_F(CompilePo, CrLfFilesReadLikeLf) {
    // Mixes CRLF and lone CR line ends. The blank line between the entries is itself a CRLF, so if
    // it were not seen as blank, A and C would merge into one entry.
    write_bytes(dir_ / "crlf.po", "msgid \"A\"\r\nmsgstr \"B\"\r\n\r\nmsgid \"C\"\rmsgstr \"D\"\r");
    auto got = parse_po(dir_ / "crlf.po");
    EXPECT_EQ(got.at("A"), "B");
    EXPECT_EQ(got.at("C"), "D");
}

// Real files: a catalog msgmerge updated (wrapped strings, \t escapes, contexts, plurals, a fuzzy
// entry with its previous msgid, an obsolete entry) and two xgettext templates, one with
// charset=CHARSET.
TEST_F(CompilePo, GnuWrittenFilesCompileLikeMsgfmt) {
    REQUIRE_GETTEXT_TOOLS();
    for (std::string name : {"de.po", "template.pot", "charset_template.pot"}) {
        SCOPED_TRACE(name);
        fs::path src = fixture("gnu/" + name);
        // xgettext's placeholder plural rule (nplurals=INTEGER) is refused by msgfmt --check and
        // by Python alike, so the compile refuses it, naming its line.
        if (name == "template.pot") {
            try {
                // The target is given so that the MO goes to the scratch folder and not beside the
                // fixture.
                compile_po_file(src, dir_ / (name + ".mo"));
                ADD_FAILURE() << "compiled";
            } catch (const Error& e) {
                EXPECT_NE(std::string(e.what()).find("line 19: Python's gettext cannot read the plural rule \"EXPRESSION\""),
                          std::string::npos) << e.what();
            }
            EXPECT_FALSE(fs::exists(dir_ / (name + ".mo")));
            EXPECT_NE(msgfmt_check(src).status, 0);
            // No MO exists for this one, so the reading checks below do not apply.
            continue;
        }
        fs::path mo = compile_po_file(src, dir_ / (name + ".mo"));
        // An independent reader: msgunfmt fails on an MO file whose structure is broken.
        RunResult ours = msgunfmt(mo);
        ASSERT_EQ(ours.status, 0) << ours.out;
        auto py = python_lookup(mo, lingwell::json::parse(R"J([["charset"]])J"));
        EXPECT_EQ(py, lingwell::json::parse(R"J(["UTF-8"])J"));
    }

    // For the translated catalog, msgfmt --use-fuzzy compiles the same messages.
    fs::path mo = compile_po_file(fixture("gnu/de.po"), dir_ / "de.mo");
    fs::path gnu = dir_ / "gnu.mo";
    // Our compile takes fuzzy entries, so msgfmt needs --use-fuzzy to give the same set.
    ASSERT_EQ(run("msgfmt --use-fuzzy -o " + shell_quote(gnu.string()) + " " +
                  shell_quote(fixture("gnu/de.po").string())).status, 0);
    // msgfmt leaves the untranslated entry out; we compile it to itself.
    RunResult ours = msgunfmt(mo), theirs = msgunfmt(gnu);
    std::string extra = "msgid \"Replacement text\"\nmsgstr \"Replacement text\"\n\n";
    std::string ours_text = ours.out;
    auto at = ours_text.find(extra);
    // Ends the test when the entry is absent, as erase at npos would throw.
    ASSERT_NE(at, std::string::npos) << ours_text;
    ours_text.erase(at, extra.size());
    // msgfmt drops the template's creation date from the header (for reproducible builds).
    std::string date = "\"POT-Creation-Date: 2026-12-21 05:21+0000\\n\"\n";
    at = ours_text.find(date);
    ASSERT_NE(at, std::string::npos) << ours_text;
    ours_text.erase(at, date.size());
    // Once the two known differences are cut out, the texts must match exactly, order of entries
    // included.
    EXPECT_EQ(ours_text, theirs.out);

    // "Open" is asked for under two contexts and without one, as three separate entries. "To be
    // removed later" is the obsolete entry, so the look-up returns the question itself, without
    // the "DE: " that marks a translation.
    auto answers = python_lookup(mo, lingwell::json::parse(R"J([
        ["gettext","Open a file"], ["gettext","Column\tseparated\tby tabs"],
        ["gettext","A rather long message that GNU tools wrap over several lines because it is much longer than seventy-nine columns, with a second sentence for good measure."],
        ["pgettext","menu","Open"], ["pgettext","verb","Open"], ["gettext","Open"],
        ["ngettext","One file","{n} files",1], ["ngettext","One file","{n} files",2],
        ["gettext","To be removed later"], ["gettext","Grüße aus Köln"]])J"));
    EXPECT_EQ(answers, lingwell::json::parse(R"J([
        "DE: Open file", "DE: Column\tseparated\tby tabs",
        "DE: A rather long message that GNU tools wrap over several lines because it is much longer than seventy-nine columns, with a second sentence for good measure.",
        "DE: Open", "DE: Open", "DE: Open", "DE: One file", "DE: {n} files",
        "To be removed later", "DE: Grüße aus Köln"])J"));

    // The import of the same file.
    auto imported = parse_po(fixture("gnu/de.po"));
    EXPECT_EQ(imported.at("Column\tseparated\tby tabs"), "DE: Column\tseparated\tby tabs");
    EXPECT_EQ(imported.at("Line one\nLine two\n"), "DE: Line one\nDE: Line two\n");
    EXPECT_EQ(imported.at("Quote \"this\" and back\\slash"), "DE: Quote \"this\" and back\\slash");
    // The import reports the untranslated entry as empty, although the MO compiled from the same
    // file holds the msgid as its translation.
    EXPECT_EQ(imported.at("Replacement text"), "");
    EXPECT_FALSE(imported.contains("To be removed later"));
    // A plural entry, which this import of singular texts leaves out.
    EXPECT_FALSE(imported.contains("One file"));
}

}  // namespace
}  // namespace lingwell::catalogs
