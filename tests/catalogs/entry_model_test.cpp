// The catalog editor's entry model: reading PO text into entries and writing it back, on our
// own output and on files written by GNU tools, and the language guessed from a path.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "catalogs/catalogs.hpp"
#include "test_support.hpp"
#include "text/utf8.hpp"

namespace lingwell::catalogs {
namespace {

using namespace catalogs_test;
using Entries = std::vector<POEditorEntry>;

TEST(EditorEntries, OurOwnCatalogRoundTrips) {
    std::vector<StringFinding> fs = {
        {1, "a.py", "Save \"all\"\\n\n", 3, 0, 3, 5, "_(...)"},
        {2, "a.py", "One", 4, 0, 4, 5, "_(...)", true, "ctx", "", true, "Many"},
    };
    Language de{"de", "German", {{"Save \"all\"\\n\n", "Alles \"sichern\"\n"}}, {}};
    de.plural_translations.insert_or_assign("One", {"Eins", "Viele"});
    std::string text = po_text(de, fs);
    Entries entries = po_parse_editor_entries(text);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0], (POEditorEntry{"", language_header_text("de")}));
    EXPECT_EQ(entries[1], (POEditorEntry{"Save \"all\"\\n\n", "Alles \"sichern\"\n", {"#. a.py:3"}}));
    EXPECT_EQ(entries[2], (POEditorEntry{"One", "", {"#. a.py:4 | ctx"}, "Many", {"Eins", "Viele"}}));
    // Written back: the same text, ending with one line feed instead of a blank line.
    EXPECT_EQ(po_entries_to_text(entries) + "\n", text);
}

TEST(EditorEntries, BlocksOfEveryShape) {
    struct Case {
        std::string name, po;
        Entries expected;
        std::string written;  // empty: not checked
    };
    const Case cases[] = {
        {"empty text", " \n\t\n", {}, "\n"},
        {"header on continuation lines",
         "msgid \"\"\nmsgstr \"\"\n\"A: b\\n\"\n\"C: d\\n\"\n",
         {{"", "A: b\nC: d\n"}},
         "msgid \"\"\nmsgstr \"A: b\\nC: d\\n\"\n"},
        {"three forms kept, a gap ends them",
         "msgid \"f\"\nmsgid_plural \"fs\"\nmsgstr[0] \"a\"\nmsgstr[1] \"b\"\nmsgstr[2] \"c\"\n\n"
         "msgid \"g\"\nmsgid_plural \"gs\"\nmsgstr[0] \"a\"\nmsgstr[2] \"c\"\n\n"
         "msgid \"h\"\nmsgid_plural \"hs\"\n",
         {{"f", "", {}, "fs", {"a", "b", "c"}}, {"g", "", {}, "gs", {"a"}}, {"h", "", {}, "hs", {}}},
         "msgid \"f\"\nmsgid_plural \"fs\"\nmsgstr[0] \"a\"\nmsgstr[1] \"b\"\nmsgstr[2] \"c\"\n\n"
         "msgid \"g\"\nmsgid_plural \"gs\"\nmsgstr[0] \"a\"\n\n"
         "msgid \"h\"\nmsgid_plural \"hs\"\nmsgstr[0] \"\"\nmsgstr[1] \"\"\n"},
        {"fuzzy flag kept, comments after msgid moved before it, without their indentation",
         "#, fuzzy\nmsgid \"A\"\n  # late \nmsgstr \"B\"\n",
         {{"A", "B", {"#, fuzzy", "# late"}}},
         "#, fuzzy\n# late\nmsgid \"A\"\nmsgstr \"B\"\n"},
        {"obsolete lines mark and vanish",
         "msgid \"A\"\nmsgstr \"B\"\n#~ msgid \"Old\"\n\n#~ msgid \"X\"\n#~ msgstr \"Y\"\n",
         {{"A", "B", {}, "", {}, true}},
         "msgid \"A\"\nmsgstr \"B\"\n"},
        {"context kept and written first",
         "msgid \"Open\"\nmsgctxt \"menu\"\n\"bar\"\nmsgstr \"Öffnen\"\n",
         {{"Open", "Öffnen", {}, "", {}, false, "menubar"}},
         "msgctxt \"menubar\"\nmsgid \"Open\"\nmsgstr \"Öffnen\"\n"},
        {"no msgstr line, and msgstr[N] alone",
         "msgid \"A\"\n\nmsgstr[0] \"x\"\n\nfoo bar\n",
         {{"A"}},
         "msgid \"A\"\nmsgstr \"\"\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Entries got = po_parse_editor_entries(c.po);
        EXPECT_EQ(got, c.expected);
        if (!c.written.empty()) {
            EXPECT_EQ(po_entries_to_text(got), c.written);
        }
    }
}

TEST(EditorEntries, OnlyOneEntryKeepsTheEmptyMsgid) {
    const std::string po =
        "# Translation of demo\n# Copyright\n\n"
        "#, fuzzy\nmsgid \"\"\nmsgstr \"Content-Type: text/plain; charset=UTF-8\\n\"\n\n"
        "msgid \"A\"\nmsgstr \"B\"\n\n"
        "# stray\nmsgstr \"Second header\"\n\n"
        "# only a comment\n";
    Entries entries = po_parse_editor_entries(po);
    ASSERT_EQ(entries.size(), 5u);
    EXPECT_EQ(po_entries_to_text(entries),
              "# Translation of demo\n# Copyright\n\n"
              "#, fuzzy\nmsgid \"\"\nmsgstr \"Content-Type: text/plain; charset=UTF-8\\n\"\n\n"
              "msgid \"A\"\nmsgstr \"B\"\n\n"
              "# stray\n\n"
              "# only a comment\n");
    // Without a header text, the first entry without msgid is the header.
    EXPECT_EQ(po_entries_to_text({{"", "", {"# c"}}, {"", "", {"# d"}}, {"", ""}}),
              "# c\nmsgid \"\"\nmsgstr \"\"\n\n# d\n");
    EXPECT_EQ(po_entries_to_text({}), "\n");
    // A plural entry without msgid is a second empty msgid too (msgfmt calls it a duplicate of
    // the header); an entry with a context and no msgid has a key of its own and stays.
    Entries odd = po_parse_editor_entries(
        "msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=UTF-8\\n\"\n\n"
        "# lost plural\nmsgid \"\"\nmsgid_plural \"p\"\nmsgstr[0] \"x\"\n\n"
        "msgctxt \"m\"\nmsgid \"\"\nmsgstr \"y\"\n");
    ASSERT_EQ(odd.size(), 3u);
    EXPECT_EQ(po_entries_to_text(odd),
              "msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=UTF-8\\n\"\n\n"
              "# lost plural\n\n"
              "msgctxt \"m\"\nmsgid \"\"\nmsgstr \"y\"\n");
    EXPECT_EQ(po_entries_to_text({{"", "", {}, "p", {"x"}}, {"", "H: 1\n"}}),
              "msgid \"\"\nmsgstr \"H: 1\\n\"\n");
}

// Writing what was read and reading it again gives the same text: a second save of a file
// the editor wrote changes nothing.
TEST(EditorEntries, ASecondRoundTripChangesNothing) {
    const std::string texts[] = {
        std::string("\n\0\n\n #", 6),        // an indented comment on the first line
        "#\n\x1d\n# last\x1d\n",                // white space after the last comment
        "# c\nmsgid \"\"\nmsgid_plural \"p\"\nmsgstr[0] \"x\"\n",  // only a plural header
        "msgid \"\"\nmsgid_plural \"p\"\n\n# c\n",  // a bare plural header, then a comment
        "msgid \"\"\nmsgid_plural \"p\"\n\n# c\n\nmsgid \"\"\nmsgstr \"\"\n",
        "# a\nmsgid \"\"\nmsgid_plural \"p\"\n\nmsgid \"\"\nmsgstr \"\"\n",
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        const std::string once = po_entries_to_text(po_parse_editor_entries(text));
        EXPECT_EQ(po_entries_to_text(po_parse_editor_entries(once)), once);
    }
    // A plural entry without msgid that is the only candidate becomes the header, forms dropped.
    EXPECT_EQ(po_entries_to_text(po_parse_editor_entries(texts[2])), "# c\nmsgid \"\"\nmsgstr \"\"\n");
}

// A text that is not UTF-8 once its escapes are read keeps its escapes when written back, so
// the file stays UTF-8 text (the compile then names the line), and round trips stay stable.
TEST(EditorEntries, UndecodableBytesKeepTheirEscapes) {
    const std::string cases[] = {
        "msgid \"a\"\nmsgstr \"\\377\\376x\"\n\nmsgid \"\\303\"\nmsgstr \"\\303\\251 \\355\\240\\200\"\n",
        "# c\nmsgid \"\"\nmsgstr \"\\200\"\n\nmsgid \"f\"\nmsgid_plural \"fs\"\nmsgstr[0] \"\\xff\"\n",
    };
    for (const std::string& po : cases) {
        SCOPED_TRACE(po);
        const std::string once = po_entries_to_text(po_parse_editor_entries(po));
        EXPECT_EQ(po_entries_to_text(po_parse_editor_entries(once)), once);
        EXPECT_TRUE(text::is_valid_utf8(once)) << once;
    }
    const Entries bad = po_parse_editor_entries("msgid \"a\"\nmsgstr \"\\377\\376x\"\n");
    ASSERT_EQ(bad.size(), 1u);
    EXPECT_EQ(bad[0].msgstr, "\xFF\xFEx");
    EXPECT_EQ(po_entries_to_text(bad), "msgid \"a\"\nmsgstr \"\\377\\376x\"\n");
}

class EditorGnuFiles : public ScratchDir {};

// GNU-written files survive the editor: the text written back compiles (msgfmt --check) to the
// same messages as the original, obsolete entries aside, and reads back to the same entries.
TEST_F(EditorGnuFiles, RoundTripKeepsEveryMessage) {
    REQUIRE_GETTEXT_TOOLS();
    for (std::string name : {"de.po", "template.pot", "charset_template.pot"}) {
        SCOPED_TRACE(name);
        fs::path src = fixture("gnu/" + name);
        Entries entries = po_parse_editor_entries(read_po_text(src));
        std::string written = po_entries_to_text(entries);
        EXPECT_EQ(po_parse_editor_entries(written), entries);
        fs::path out = dir_ / name;
        write_bytes(out, written);
        // msgfmt --check judges both alike (it refuses xgettext's placeholder plural rule).
        RunResult check = msgfmt_check(out);
        EXPECT_EQ(check.status, msgfmt_check(src).status) << check.out;
        if (name == "de.po") {
            EXPECT_EQ(check.status, 0) << check.out;
        }
        EXPECT_EQ(parse_po_catalog(out), parse_po_catalog(src));

        // msgattrib normalises both files the same way, obsolete entries dropped.
        RunResult a = run("msgattrib --no-wrap --no-obsolete --no-location " + shell_quote(src.string()));
        RunResult b = run("msgattrib --no-wrap --no-obsolete --no-location " + shell_quote(out.string()));
        ASSERT_EQ(a.status, 0) << a.out;
        ASSERT_EQ(b.status, 0) << b.out;
        EXPECT_EQ(a.out, b.out);
    }
    Entries de = po_parse_editor_entries(read_po_text(fixture("gnu/de.po")));
    auto find = [&](const std::string& id, const std::string& ctx) -> const POEditorEntry* {
        for (const auto& e : de)
            if (e.msgid == id && e.msgctxt == ctx) return &e;
        return nullptr;
    };
    ASSERT_NE(find("Open", "menu"), nullptr);
    ASSERT_NE(find("Open", "verb"), nullptr);
    ASSERT_NE(find("Open", ""), nullptr);
    const POEditorEntry* fuzzy = find("Open a file", "");
    ASSERT_NE(fuzzy, nullptr);
    EXPECT_EQ(fuzzy->comments, (std::vector<std::string>{"#. The first menu entry.", "#: app_v2.py:8",
                                                          "#, fuzzy", "#| msgid \"Open file\""}));
    EXPECT_EQ(find("To be removed later", ""), nullptr);  // a block of "#~" lines vanishes
}

TEST(GuessLanguage, FromTheCatalogsPlace) {
    struct Case {
        std::string path, code, name;
    };
    const Case cases[] = {
        {"/p/locale/de/LC_MESSAGES/messages.po", "de", "German"},
        {"/p/locale/pt_BR/LC_MESSAGES/messages.po", "pt_BR", "Portuguese Brazil"},
        {"/p/fr/messages.po", "fr", "French"},
        {"/p/locale/messages.po", "target", "Target language"},
        {"/p/LC_MESSAGES/messages.po", "p", "p"},
        {"/p/locale/LC_MESSAGES/x/messages.po", "locale", "locale"},
        {"/p/xx-custom/messages.po", "xx-custom", "xx-custom"},
        {"/p/lc_messages/messages.po", "lc_messages", "lc_messages"},
        {"/LC_MESSAGES/messages.po", "target", "Target language"},  // never the root
        {"/messages.po", "target", "Target language"},
        {"messages.po", "target", "Target language"},
        {"LC_MESSAGES/messages.po", "target", "Target language"},
        {"de/LC_MESSAGES/messages.po", "de", "German"},
        {"../messages.po", "target", "Target language"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(guess_language_from_po_path(c.path), std::make_pair(c.code, c.name));
    }
}

}  // namespace
}  // namespace lingwell::catalogs
