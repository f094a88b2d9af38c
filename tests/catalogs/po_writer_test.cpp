// The POT/PO writers and the message mapping: entry text, distinct texts and pairs, reference
// comments, the language header, and how stored translations become MO values.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "catalogs/catalogs.hpp"

namespace lingwell::catalogs {
namespace {

// Compares whole strings, so a change in order, spacing or blank lines of the written catalogs
// fails a test. The tests climb from one entry (po_entry) through the lists of distinct texts and
// reference comments to complete files (pot_text, po_text) and the key and value pairs of
// catalog_for_language. Their input comes from the two builders below, whose findings count as
// enabled until a test switches one off. No state is shared between tests, so they may run in any
// order.
StringFinding finding(std::int64_t id, std::string file, std::string text, std::int64_t line) {
    return StringFinding{id, std::move(file), std::move(text), line, 0, line, 5, "_(...)"};
}

// The id doubles as the line number and the file is fixed, so plural(4, ...) turns up as p.py:4 in
// the expected references.
StringFinding plural(std::int64_t id, std::string text, std::string plural_text) {
    StringFinding f = finding(id, "p.py", std::move(text), id);
    f.is_plural = true;
    f.plural_text = std::move(plural_text);
    return f;
}

// Once a plural text is given as the fourth argument, the second argument is not used: "ignored"
// appears nowhere in the output. Two msgstr lines are written whatever the number of forms, so of
// three forms the third is lost, and a single form leaves msgstr[1] empty.
TEST(PoEntry, SingularAndPluralForms) {
    EXPECT_EQ(po_entry("File", "Datei", {"a.py:3", "b.py:9 | menu"}),
              "#. a.py:3\n#. b.py:9 | menu\nmsgid \"File\"\nmsgstr \"Datei\"\n\n");
    EXPECT_EQ(po_entry("One", "ignored", {}, "Many", {"Eins", "Viele", "Dritte"}),
              "msgid \"One\"\nmsgid_plural \"Many\"\nmsgstr[0] \"Eins\"\nmsgstr[1] \"Viele\"\n\n");
    EXPECT_EQ(po_entry("One", "", {}, "Many", {"Eins"}),
              "msgid \"One\"\nmsgid_plural \"Many\"\nmsgstr[0] \"Eins\"\nmsgstr[1] \"\"\n\n");
    // An empty msgid marks the header entry of a PO file. The line feed in its value is written as
    // an escape, which keeps the msgstr on one line.
    EXPECT_EQ(po_entry("", "Content-Type: text/plain; charset=UTF-8\n"),
              "msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=UTF-8\\n\"\n\n");
}

// A raw line end would close the comment, and the rest of the note would then be read as PO
// syntax. CR LF counts as one line end: "two\r\nthree" gives one blank, not two.
TEST(PoEntry, CommentLineEndsBecomeBlanks) {
    EXPECT_EQ(po_entry("x", "", {"a.py:1 | line one\nline two\r\nthree\rfour"}),
              "#. a.py:1 | line one line two three four\nmsgid \"x\"\nmsgstr \"\"\n\n");
}

TEST(DistinctTexts, FirstAppearanceAndEnabledOnly) {
    std::vector<StringFinding> fs = {finding(1, "a.py", "B", 1), finding(2, "a.py", "A", 2),
                                     finding(3, "a.py", "B", 3), finding(4, "a.py", "C", 4),
                                     finding(5, "a.py", "", 5)};
    // This is the sole finding with "C", so the text vanishes from the list. "B" occurs twice and
    // keeps its first place. The empty text stays in this list, although pot_text writes no entry
    // for it.
    fs[3].enabled = false;
    EXPECT_EQ(unique_enabled_strings(fs), (std::vector<std::string>{"B", "A", ""}));

    // Both halves make a pair distinct: "One" with "Many" counts once, "One" with "Lots" counts
    // again. A finding with an empty plural text yields no pair.
    std::vector<StringFinding> ps = {plural(1, "One", "Many"), plural(2, "One", "Many"),
                                     plural(3, "One", "Lots"), plural(4, "Two", ""),
                                     plural(5, "Off", "Offs")};
    ps[4].enabled = false;
    EXPECT_EQ(unique_plural_pairs(ps),
              (PluralPairs{{"One", "Many"}, {"One", "Lots"}}));
}

TEST(ReferenceComments, EveryCarrierInOrderAtMostFive) {
    std::vector<StringFinding> fs;
    for (int i = 1; i <= 7; ++i) fs.push_back(finding(i, "m.py", "Save", i * 10));
    fs[0].context = "button";
    fs[0].note = "short";
    fs[1].enabled = false;
    fs[2].note = "only a note";
    fs.push_back(finding(8, "m.py", "Other", 1));
    const std::vector<std::string> expected = {"m.py:10 | button | short", "m.py:20",
                                               "m.py:30 | only a note", "m.py:40", "m.py:50"};
    EXPECT_EQ(comments_for_string(fs, "Save"), expected);
    // The map built in one pass has to agree with the lookup of a single text, limit included.
    auto all = comments_by_string(fs);
    EXPECT_EQ(all.at("Save"), expected);
    EXPECT_EQ(all.at("Other"), std::vector<std::string>{"m.py:1"});
    EXPECT_TRUE(comments_for_string(fs, "Missing").empty());
}

TEST(PotText, DeduplicatesPrefersPluralAndSkipsEmptyTexts) {
    std::vector<StringFinding> fs = {finding(1, "a.py", "Save", 3), finding(2, "b.py", "Save", 4),
                                     finding(3, "a.py", "", 5),     plural(4, "One", "Many"),
                                     finding(5, "a.py", "One", 6),  plural(6, "One", "Lots")};
    // An enabled finding keeps "Save" in the template, and the disabled one then still adds its
    // reference b.py:4.
    fs[1].enabled = false;
    // A msgid may occur once in a PO file, so the three findings of "One" merge into one entry
    // with all their references. Of the two plural texts the later one wins: "Lots" from id 6, not
    // "Many" from id 4. The empty text gets no entry, because msgid "" belongs to the header.
    EXPECT_EQ(pot_text(fs),
              "msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=UTF-8\\n\"\n\n"
              "#. a.py:3\n#. b.py:4\nmsgid \"Save\"\nmsgstr \"\"\n\n"
              "#. p.py:4\n#. a.py:6\n#. p.py:6\nmsgid \"One\"\nmsgid_plural \"Lots\"\n"
              "msgstr[0] \"\"\nmsgstr[1] \"\"\n\n");
}

TEST(PoText, LanguageHeaderAndStoredTranslations) {
    std::vector<StringFinding> fs = {finding(1, "a.py", "Save", 3), finding(2, "a.py", "Quit", 4),
                                     plural(3, "One", "Many"), plural(4, "Apple", "Apples"),
                                     plural(5, "Pear", "Pears")};
    // "One" has its singular translated only: an incomplete plural entry is written untranslated.
    Language de{"pt-BR", "Portuguese", {{"Save", "Salvar"}, {"One", "Um"}}, {}};
    // One form more than the language's rule has; the third is dropped. The empty list stored for
    // "Pear" reads like no translation and gives two empty msgstr lines.
    de.plural_translations.insert_or_assign("Apple", {"Maçã", "Maçãs", "extra"});
    de.plural_translations.insert_or_assign("Pear", {});
    // The header spells pt-BR as pt_BR and takes the rule n > 1, under which zero uses the
    // singular form. The German catalog in the next test has n != 1, where zero uses the plural.
    EXPECT_EQ(po_text(de, fs),
              "msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=UTF-8\\nLanguage: pt_BR\\n"
              "Plural-Forms: nplurals=2; plural=(n > 1);\\n\"\n\n"
              "#. a.py:3\nmsgid \"Save\"\nmsgstr \"Salvar\"\n\n"
              "#. a.py:4\nmsgid \"Quit\"\nmsgstr \"\"\n\n"
              "#. p.py:3\nmsgid \"One\"\nmsgid_plural \"Many\"\nmsgstr[0] \"\"\nmsgstr[1] \"\"\n\n"
              "#. p.py:4\nmsgid \"Apple\"\nmsgid_plural \"Apples\"\nmsgstr[0] \"Maçã\"\n"
              "msgstr[1] \"Maçãs\"\n\n"
              "#. p.py:5\nmsgid \"Pear\"\nmsgid_plural \"Pears\"\nmsgstr[0] \"\"\nmsgstr[1] \"\"\n\n");
}

TEST(CatalogForLanguage, ValuesOfEveryKindOfEntry) {
    Language lang{"de", "German", {{"Save", "Speichern"}, {"Quit", ""}, {"One", "Eins"}}, {}};
    lang.plural_translations.insert_or_assign("Apple", {"Apfel", "Äpfel", "Drei"});
    lang.plural_translations.insert_or_assign("Pear", {"Birne"});
    lang.plural_translations.insert_or_assign("Plum", {});
    lang.plural_translations.insert_or_assign("Fig", {"", ""});
    lang.plural_translations.insert_or_assign("Kiwi", {"", "Kiwis (de)"});
    lang.plural_translations.insert_or_assign("Lime", {"Limette", ""});
    std::vector<std::string> strings = {"Save", "Quit", "Open", "", "One", "Apple", "Pear",
                                        "Plum", "Fig", "Kiwi", "Lime", "Two"};
    PluralPairs pairs = {{"One", "Many"}, {"Apple", "Apples"}, {"Pear", "Pears"},
                         {"Plum", "Plums"}, {"Fig", "Figs"},   {"Kiwi", "Kiwis"},
                         {"Lime", "Limes"}, {"Two", "Twos"},   {"Two", "Pairs"}};
    MessageCatalog c = catalog_for_language(lang, strings, pairs);

    // In an MO file a plural message has the key singular, NUL, plural, and its forms are joined
    // by NUL as well. The byte is built with std::string(1, '\0') because appending the literal
    // "\0" would add nothing.
    auto key = [](std::string s, std::string p) { return s + std::string(1, '\0') + p; };
    auto val = [](std::string a, std::string b) { return a + std::string(1, '\0') + b; };
    struct Case {
        std::string key, value;
    };
    // "Kiwi" has only its second form translated, so the singular falls back to the text and not
    // to "Kiwis (de)". "Lime" has only its first, which serves the singular although the pair gets
    // no key.
    const Case cases[] = {
        {"", "Content-Type: text/plain; charset=UTF-8\nLanguage: de\n"
             "Plural-Forms: nplurals=2; plural=(n != 1);\n"},
        {"Save", "Speichern"},
        {"Quit", "Quit"},  // an empty translation falls back to the text
        {"Open", "Open"},
        {key("Apple", "Apples"), val("Apfel", "Äpfel")},  // forms beyond the rule's two dropped
        // A plural entry without every form translated has no pair key: gettext then falls back
        // to the English pair, not to one translated form and one English.
        // Each singular is a key of its own with the first translated form, for `_()` lookups;
        // a stored plain translation comes first.
        {"One", "Eins"},
        {"Apple", "Apfel"},
        {"Pear", "Birne"},
        {"Plum", "Plum"},
        {"Fig", "Fig"},
        {"Kiwi", "Kiwi"},
        {"Lime", "Limette"},
        {"Two", "Two"},
    };
    for (const auto& cs : cases) {
        SCOPED_TRACE(cs.key);
        const std::string* v = c.find(cs.key);
        // Ends the test on a missing key, since the next line dereferences the pointer.
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(*v, cs.value);
    }
    // Thirteen keys: the header, the eleven non-empty texts and the one complete pair. Without
    // this count an extra key would go unnoticed.
    EXPECT_EQ(c.size(), std::size(cases));
    // "Two" stands in the list with two plural texts and no translation, so neither of its pair
    // keys may exist.
    for (const auto& [singular, plural] : pairs)
        if (singular != "Apple") {
            EXPECT_FALSE(c.contains(key(singular, plural))) << singular;
        }
}

TEST(LanguageFolderName, ChecksAndMapsCodes) {
    struct Case {
        std::string code;
        std::string folder;  // empty: rejected
    };
    // The rejected codes are those that would change a path or hide in it: empty, dot names,
    // separators, a drive colon, control characters (U+0085 among them) and a byte that is not
    // UTF-8. The NUL case needs its explicit length, as a plain literal would end at "a".
    const Case cases[] = {
        {"de", "de"},       {"pt-BR", "pt_BR"},  {"pt_BR", "pt_BR"}, {"sr@latin", "sr@latin"},
        {"", ""},           {".", ""},           {"..", ""},         {"../x", ""},
        {"a/b", ""},        {"a\\b", ""},        {"C:", ""},         {std::string("a\0b", 3), ""},
        {"de\n", ""},       {"de\x7f", ""},      {"de\xc2\x85", ""}, {"\xff", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        if (c.folder.empty()) {
            try {
                language_folder_name(c.code);
                ADD_FAILURE() << "accepted";
            } catch (const Error& e) {
                EXPECT_NE(std::string(e.what()).find("language code"), std::string::npos) << e.what();
            }
        } else {
            EXPECT_EQ(language_folder_name(c.code), c.folder);
        }
    }
}

}  // namespace
}  // namespace lingwell::catalogs
