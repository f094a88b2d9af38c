// Regular expressions in Python syntax checked against CPython's re: the patterns the program
// uses, and the places where PCRE2's dialect differs from Python's.
#include "text/regex.hpp"

#include <gtest/gtest.h>
#include <unicode/uchar.h>

#include <cstring>
#include <thread>

#include "python_oracle.hpp"
#include "text/json.hpp"
#include "text/unicode.hpp"
#include "text/utf8.hpp"

namespace lingwell::text {
namespace {

using lingwell::testing::fixture;
using lingwell::testing::have_python;
using lingwell::testing::run_python;
namespace js = lingwell::json;

// One row of the oracle table. Text is UTF-8, and a row may leave out the last member, as most do,
// and then replaces with "_".
struct Case {
    std::string pattern;
    std::string flags;  // letters of Python's flags: I M S X A
    std::string subject;
    std::string replacement = "_";
};

// The `$` also matches just before a final line feed, as in Python, so "file.py\n" is found while
// "notes.txt " with its trailing space is not.
constexpr const char* extension_pattern =
    "\\.(py|json|txt|wav|mp3|png|jpg|jpeg|gif|db|sqlite|ini|cfg|toml|yaml|yml|html|css|js|exe|dll)$";

// The order matters, since the oracle's answers are paired with these rows by index. Some literals
// are split, as in "\xC3\xBC" "ber", because a hex escape takes in every hex digit after it:
// unsplit, the "be" would be read as part of the escape.
const std::vector<Case> cases = {
    // Patterns the program uses.
    {"[^a-zA-Z0-9_.-]+", "", "\xC3\x84rger \xC3\xBC" "ber/path with  spaces..x"},
    {"[A-Za-z_][A-Za-z0-9_]*", "", "snake_case"},
    {"[A-Za-z_][A-Za-z0-9_]*", "", "9abc"},
    {"[A-Za-z_][A-Za-z0-9_]*", "", "\xC3\xA9_x"},
    {"[A-Z_][A-Z0-9_]*", "", "JSON"},
    {"[A-Z_][A-Z0-9_]*", "", "Max"},
    {extension_pattern, "I", "config.json"},
    {extension_pattern, "I", "Setup.EXE"},
    {extension_pattern, "I", "notes.txt "},
    {extension_pattern, "I", "file.py\n"},
    {extension_pattern, "I", "Report.pdf"},
    {"^[a-zA-Z_]\\w*$", "", "_\xC3\xA9t\xC3\xA9"},
    {"^[a-zA-Z_]\\w*$", "", "\xC3\xA9t\xC3\xA9"},
    {"^[a-zA-Z_]\\w*$", "", "x\n"},
    {"^[a-zA-Z_]\\w*$", "", "x\xD9\xA3\xC2\xBD"},
    {"\\bfile\\b", "I", "Deleted {count} File", "files"},
    {"\\bfile\\b", "I", "{count} file(s) profile file_x FILE", "files"},
    {"\\bfile\\b", "I", "Datei file\xC3\xA9 \xC3\xA9" "file file", "files"},
    {"\\bitem\\b", "I", "{count} Item in items", "items"},
    {"\\{[a-zA-Z_][a-zA-Z0-9_]*\\}", "", "{name} {_c2} {{x}} {0} {name!r} {v:>3} {\xC3\xA9}"},
    {"%\\([a-zA-Z_][a-zA-Z0-9_]*\\)[sdifr]", "", "%(count)d %(n)5d %(x)S %%(y)s %(a)r"},
    {"%[sdifr]", "", "%s %d %%s %5d %.2f %x %S %r %i"},
    {"#.*coding[:=]\\s*[-\\w.]+", "", "# -*- coding: utf-8 -*-"},
    {"#.*coding[:=]\\s*[-\\w.]+", "", "#!/usr/bin/env python # vim: fileencoding=latin-1"},
    {"#.*coding[:=]\\s*[-\\w.]+", "", "x = 1  # coding: utf8"},
    {"#.*coding[:=]\\s*[-\\w.]+", "", "# coding:\x1c\xC3\xA9nc"},
    {"\\n\\s*\\n", "", "a\n\nb\n \t\n\nc\n\x1c\nd\n\xC2\xA0\ne\n"},
    {"\"(.*)\"", "", "msgid \"a \\\"b\\\" c\"  "},
    {"\\{.*\\}", "S", "Here: {\"a\": 1}\nmore {\"b\":\n 2} end"},
    {"\\{.*\\}", "", "Here: {\"a\": 1}\nmore {\"b\":\n 2} end"},
    // Python's dialect where PCRE2's differs.
    {"a\\Z", "", "a\n"},
    {"a$", "", "a\n"},
    {"a$", "M", "a\nb\na"},
    {"\\s+", "", "a\x1c\x1d b\xE1\xA0\x8E" "c\xC2\xA0" "d\xE3\x80\x80" "e\xE2\x80\xA8" "f\x0b" "g\xC2\x85h"},
    {"\\S+", "", "a\x1c\x1d b\xE1\xA0\x8E" "c\xC2\xA0" "d\xE3\x80\x80" "e"},
    {"[\\s,]+", "", "a, b\x1c,c\xE1\xA0\x8E"},
    {"\\s+", "A", "a\x1c b\xC2\xA0" "c\td"},
    {"\\u00e9|\\U0001F600", "", "x\xC3\xA9\xF0\x9F\x98\x80"},
    {"[\\u00e0-\\u00ff]+", "", "abc\xC3\xA0\xC3\xA9z"},
    {"a{,2}", "", "aaaaa"},
    {"x*", "", "abxd", "-"},
    {"", "", "abc", "-"},
    {"(?:ab)*", "", "ababxab", "-"},
    {"\\w+", "", "h\xC3\xA9llo w\xC3\xB6rld_1 \xD9\xA3 \xE4\xB8\xAD\xE6\x96\x87 \xC2\xBD \xE2\x85\xAB"},
    {"\\w+", "A", "h\xC3\xA9llo w\xC3\xB6rld_1"},
    {"\\d+", "", "12 \xD9\xA3\xD9\xA4 \xC2\xB2 \xC2\xBD"},
    {"(?i)stra\xC3\x9F" "e", "", "STRASSE Stra\xC3\x9F" "e STRA\xC3\x9F" "E"},
    {"\xC3\x89", "I", "\xC3\xA9 \xC3\x89"},
    {"k", "I", "K \xE2\x84\xAA"},
    {"^\\w", "M", "a\nb\n c"},
    {"a.c", "", "a\nc abc a\xC3\xA9" "c"},
    {"a.c", "S", "a\nc abc"},
    {"(?P<word>\\w+)-(?P<num>\\d+)?", "", "ab- cd-12"},
    {"(a)|(b)", "", "b"},
    {"\\b\xC3\xA9", "", "caf\xC3\xA9 \xC3\xA9t\xC3\xA9"},
    {"a b # comment\n c", "X", "abc"},
    {"(?x) a b # comment", "", "abc"},
    {"(?a)\\w+", "", "h\xC3\xA9llo"},
    {"(?au)x", "", "x"},
    {"(?ai)\\w+", "", "AB\xC3\xA9"},
    {"(?u)\\w+", "", "h\xC3\xA9llo"},
    {"[\\s\\S]+", "", "a\n\xE1\xA0\x8E\x1c b"},
    {"[^\\S]+", "", "a\n\xE1\xA0\x8E\x1c b"},
    {"[a\\S]+", "", " a\xE1\xA0\x8E\x1c b"},
    {"[^a\\S]+", "", "a \x1c\ta\xE1\xA0\x8E"},
    {"[\\S]", "", " \xE1\xA0\x8E"},
    {"[[:alpha:]\\S]+", "", "ab1 c"},
    {"[]\\S]+", "", "] ]x"},
    {"[\\]\\S]+", "", " ]x"},
    {"[^]]+", "", "ab]c"},
    {"[\\]a]+", "", "]a]b"},
    {"[]a]+", "", "]a]b"},
    {"[^]a]+", "", "]a]bcd"},
    {"\\v", "", "a\x0b" "b\x0c" "c"},
    {"(?<=\xC3\xA9)x", "", "\xC3\xA9x ax"},
    {"\\Bb", "", "ab b"},
    {"(\\w)(\\w)?", "", "abc"},
    {"\\n", "", "a\nb\r\nc"},
    // Invalid in both.
    {"(", "", ""},
    {"[a", "", ""},
    {"a{2,1}", "", ""},
    {"(?P<n>a)(?P<n>b)", "", ""},
    {"\\", "", ""},
};

// Gives the spans of a match in the shape the oracle answers with: a list of [start, end], the
// whole match first, then its groups. Match counts bytes and Python counts code points, so the
// offsets are converted: for `(?<=é)x` on "éx ax" the match is bytes 2 to 3 and the result [[1,
// 2]].
js::Value spans_of(const Match& m, std::string_view subject) {
    js::Array groups;
    for (std::size_t g = 0; g <= m.group_count(); ++g) {
        if (!m.matched(g)) {
            // Python's span() is (-1, -1) for a group that took no part: `(a)|(b)` on "b" gives
            // [[0, 1], [-1, -1], [0, 1]]. Keeping the pair in place holds the later groups at
            // their numbers.
            groups.emplace_back(js::Array{js::Value(-1), js::Value(-1)});
            continue;
        }
        groups.emplace_back(js::Array{
            js::Value(static_cast<std::int64_t>(code_point_index(subject, m.start(g)))),
            js::Value(static_cast<std::int64_t>(code_point_index(subject, m.end(g))))});
    }
    return js::Value(std::move(groups));
}

// No match becomes JSON null, which stays distinct from an empty match such as [[0, 0]].
js::Value spans_of(const std::optional<Match>& m, std::string_view subject) {
    return m ? spans_of(*m, subject) : js::Value(nullptr);
}

// Joins the letters into one set of options, so "" gives none. A letter without a case here adds
// nothing and raises no error, so a new flag in the table needs its own case.
RegexOptions options_of(const std::string& flags) {
    RegexOptions o = RegexOptions::none;
    for (char c : flags) {
        switch (c) {
            case 'I': o = o | RegexOptions::ignore_case; break;
            case 'M': o = o | RegexOptions::multiline; break;
            case 'S': o = o | RegexOptions::dotall; break;
            case 'X': o = o | RegexOptions::verbose; break;
            case 'A': o = o | RegexOptions::ascii; break;
            default: break;
        }
    }
    return o;
}

js::Value strings_of(const std::vector<std::string>& v) {
    js::Array a;
    for (const auto& s : v) a.emplace_back(s);
    return js::Value(std::move(a));
}

// Sends the whole table to one python3 process and then compares row by row, so the interpreter
// starts once for the comparison and not once per pattern.
TEST(RegexOracle, BehavesAsCPythonRe) {
    if (!have_python()) GTEST_SKIP() << "python3 not found";
    js::Array request;
    for (const Case& c : cases)
        request.emplace_back(js::Array{js::Value(c.pattern), js::Value(c.flags), js::Value(c.subject),
                                       js::Value(c.replacement)});
    // The request travels as JSON on standard input, one [pattern, flags, subject, replacement]
    // per row, which spares the patterns any shell quoting. "regex" only names the scratch folder.
    js::Value answers = js::parse(run_python(fixture("regex_oracle.py"), "", js::dump(js::Value(std::move(request))),
                                             "regex"));
    // This has to be an ASSERT: the loop indexes the answers by row number and would read past the
    // end of a shorter list.
    ASSERT_EQ(answers.as_array().size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        const js::Object& want = answers.as_array()[i].as_object();
        SCOPED_TRACE("pattern " + js::quote(c.pattern, true) + " flags " + c.flags + " subject " +
                     js::quote(c.subject, true));
        // Python refused the pattern, so the constructor must throw as well. Nothing is left to
        // compare then, as there is no Regex to search with.
        if (want.contains("error")) {
            EXPECT_THROW(Regex(c.pattern, options_of(c.flags)), RegexError) << want.at("error").as_string();
            continue;
        }
        Regex re(c.pattern, options_of(c.flags));
        EXPECT_EQ(spans_of(re.search(c.subject), c.subject), want.at("search"));
        EXPECT_EQ(spans_of(re.match(c.subject), c.subject), want.at("match"));
        EXPECT_EQ(spans_of(re.fullmatch(c.subject), c.subject), want.at("fullmatch"));
        // contains() has no answer of its own from the oracle; it must agree with whether search
        // found anything.
        EXPECT_EQ(re.contains(c.subject), !want.at("search").is_null());
        js::Array all;
        for (const Match& m : re.find_all(c.subject)) all.push_back(spans_of(m, c.subject));
        EXPECT_EQ(js::Value(std::move(all)), want.at("finditer"));
        EXPECT_EQ(re.sub(c.subject, c.replacement), want.at("sub").as_string());
        // The third argument limits the number of replacements: `a{,2}` on "aaaaa" takes the first
        // "aa" and leaves "_aaa". The same limit on split below cuts once.
        EXPECT_EQ(re.sub(c.subject, c.replacement, 1), want.at("sub1").as_string());
        EXPECT_EQ(strings_of(re.split(c.subject)), want.at("split"));
        EXPECT_EQ(strings_of(re.split(c.subject, 1)), want.at("split1"));
        // Escaping is tried on the subject and not on the pattern, which brings in control
        // characters and text beyond ASCII.
        EXPECT_EQ(regex_escape(c.subject), want.at("escape").as_string());
    }
}

// Where PCRE2's own reading of a pattern differs from Python's; holds without a python3 too.
TEST(Regex, PythonDialect) {
    // Hides the Case above within this test. The texts are plain C strings, so a subject here
    // cannot hold a NUL byte.
    struct Case {
        const char* pattern;
        const char* subject;
        bool found;
    };
    const Case cases[] = {
        {"^\\s$", "\x1c", true},             // Python white space, not PCRE2's
        {"^\\s$", "\xE1\xA0\x8E", false},    // U+180E is no white space to Python
        {"^\\S$", "\xE1\xA0\x8E", true},
        {"a\\Z", "a\n", false},              // \Z is the very end, as PCRE2's \z
        {"a$", "a\n", true},
        {"^\\v$", "\n", false},              // \v is only the vertical tab
        {"^\\v$", "\x0b", true},
        {"^a{,2}$", "aa", true},              // {,n} is a quantifier
        {"^a{,2}$", "a{,2}", false},
        {"^\\u00e9$", "\xC3\xA9", true},
        {"^\\U0001f600$", "\xF0\x9F\x98\x80", true},
        {"^\\w+$", "\xC3\xA9t\xC3\xA9\xD9\xA3_", true},
        {"^\\d$", "\xD9\xA3", true},
        {"^.$", "\xF0\x9F\x98\x80", true},   // one code point, not one byte
        {"^.$", "\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        // contains() searches anywhere in the subject, which is why most patterns carry their own
        // ^ and $.
        EXPECT_EQ(Regex(c.pattern).contains(c.subject), c.found);
    }
    EXPECT_TRUE(Regex("\\.(py|json)$", RegexOptions::ignore_case).contains("Setup.JSON"));
    EXPECT_TRUE(Regex("\\{.*\\}", RegexOptions::dotall).contains("{\n}"));
    // Without dotall "." stops at a line feed, so the same text that matched one line above is not
    // found.
    EXPECT_FALSE(Regex("\\{.*\\}").contains("{\n}"));
}

// Python's \w is str.isalnum() or "_", \d is str.isdecimal(), \s is str.isspace(); those are
// checked against CPython in unicode_test, so here every code point is checked against them.
TEST(Regex, ClassesAgreeWithStrMethodsOnEveryCodePoint) {
    const Regex word("\\w");
    const Regex digit("\\d");
    const Regex space("\\s");
    // A one-character text has a word boundary exactly when that character is a word character, so
    // searching for \b checks that it uses the same class as \w.
    const Regex boundary("\\b");
    // PCRE2 10.42 carries Unicode 14 tables; characters added later are left out.
    const UVersionInfo pcre2_unicode = {14, 0, 0, 0};
    int mismatches = 0;
    for (char32_t c = 0; c <= 0x10FFFF; ++c) {
        // Surrogates have no valid UTF-8 form and so cannot be a subject. The second range is
        // passed over without asking ICU.
        if ((c >= 0xD800 && c <= 0xDFFF) || (c > 0x323AF && c < 0xE0000)) continue;
        if (u_charType(static_cast<UChar32>(c)) == U_UNASSIGNED) continue;
        UVersionInfo age;
        u_charAge(static_cast<UChar32>(c), age);
        if (std::memcmp(age, pcre2_unicode, sizeof age) > 0) continue;
        std::string s;
        append_utf8(s, c);
        const bool is_word = is_alnum(c) || c == '_';
        if (word.fullmatch(s).has_value() != is_word || digit.fullmatch(s).has_value() != is_decimal(c) ||
            space.fullmatch(s).has_value() != is_space(c) || boundary.contains(s) != is_word) {
            // Reports the first ten code points by name and just counts the rest, so a wrong class
            // does not flood the output; the final check fails on any count above zero.
            if (++mismatches <= 10) ADD_FAILURE() << "U+" << std::hex << static_cast<unsigned>(c);
        }
    }
    EXPECT_EQ(mismatches, 0);
}

// In "x ab-" the "x" is followed by a space and not by "-", so the match starts at byte 2. The
// optional second group takes no part: reading it gives npos and empty text, while a name or
// number the pattern lacks throws.
TEST(Regex, GroupsByNameAndNumber) {
    Regex re("(?P<word>\\w+)-(?P<num>\\d+)?");
    auto m = re.search("x ab-");
    ASSERT_TRUE(m);
    EXPECT_EQ(m->group(), "ab-");
    EXPECT_EQ(m->group("word"), "ab");
    EXPECT_EQ(m->start("word"), 2u);
    EXPECT_FALSE(m->matched("num"));
    EXPECT_EQ(m->start(2), Match::npos);
    EXPECT_EQ(m->group(2), "");
    EXPECT_EQ(m->group_count(), 2u);
    EXPECT_THROW(m->group("nope"), RegexError);
    EXPECT_THROW(m->group(3), RegexError);
}

TEST(Regex, SubWithFunctionSeesEachMatch) {
    Regex re("\\bfile\\b", RegexOptions::ignore_case);
    std::string out = re.sub("File, FILE and profile", [](const Match& m) { return "<" + std::string(m.group()) + ">"; });
    EXPECT_EQ(out, "<File>, <FILE> and profile");
    int visits = 0;
    // Returning false ends the walk: the first visit returns 1 < 2, the second 2 < 2, and the
    // third "file" is not visited.
    re.for_each_match("file file file", [&visits](const Match&) { return ++visits < 2; });
    EXPECT_EQ(visits, 2);
}

TEST(Regex, PatternsOfEveryGroupCountInTurnAndInsideEachOther) {
    // One thread matches patterns of few and of many groups in any order, and a callback
    // matches again while the outer match is still read: each match keeps its own groups.
    const Regex few("(a)(x)?");
    std::string many_pattern, subject;
    // Builds twenty one-letter groups, a to t, and the twenty bytes they match; the optional (z)
    // added below is group 21 and stays unmatched.
    for (char c = 'a'; c <= 't'; ++c) {
        many_pattern += std::string("(") + c + ")";
        subject += c;
    }
    const Regex many(many_pattern + "(z)?");
    // The second round runs the small pattern again after the large one has been used.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        auto m = few.search("ab");
        ASSERT_TRUE(m);
        EXPECT_EQ(m->group(1), "a");
        EXPECT_FALSE(m->matched(2));
        auto big = many.search(subject);
        ASSERT_TRUE(big);
        EXPECT_EQ(big->group_count(), 21u);
        EXPECT_EQ(big->group(20), "t");
        EXPECT_FALSE(big->matched(21));
        EXPECT_FALSE(few.search("b"));
    }
    // The outer match is read again after the inner search. The second copy of the subject starts
    // at 21, twenty bytes and the "-" further on, hence "ta0-ta21".
    const std::string out = many.sub(subject + "-" + subject, [&](const Match& outer) {
        auto inner = few.search(outer.group());
        return std::string(outer.group(20)) + (inner ? std::string(inner->group(1)) : "?") +
               std::to_string(outer.start(1));
    });
    EXPECT_EQ(out, "ta0-ta21");
}

TEST(Regex, SearchFromAPositionSeesTheTextBefore) {
    Regex word("\\bab");
    EXPECT_FALSE(word.search("xab", 1));  // \b looks back at "x"
    Regex caret("^a");
    // A start position does not move the beginning of the text: ^ still means offset 0.
    EXPECT_FALSE(caret.search("ba", 1));
    // match() is anchored at the given position, so "a" is found at 1. A position beyond the end,
    // as in the next line, gives no match and does not throw.
    EXPECT_TRUE(Regex("a").match("ba", 1));
    EXPECT_FALSE(Regex("a").match("ba", 5));
}

TEST(Regex, LongSubjects) {
    // A model reply or a catalog of several megabytes: no stack limit, no quadratic rescans.
    std::string reply = "Sure! " + std::string(2'000'000, 'x') + "{\"a\":\n \"b\"}" + std::string(1000, '\n') + "}";
    auto m = Regex("\\{.*\\}", RegexOptions::dotall).search(reply);
    ASSERT_TRUE(m);
    // "Sure! " is 6 bytes and the filler 2,000,000, which puts the brace at 2,000,006. The greedy
    // `.*` runs on to the last "}", the final byte of the reply.
    EXPECT_EQ(m->start(), 2'000'006u);
    EXPECT_EQ(m->end(), reply.size());

    std::string po;
    for (int i = 0; i < 50'000; ++i) po += "msgid \"m" + std::to_string(i) + "\"\nmsgstr \"\"\n\n  \n";
    // Each entry ends in one blank stretch that matches as a single separator. The 50,000th stands
    // at the very end and leaves an empty last piece, which makes 50,001.
    EXPECT_EQ(Regex("\\n\\s*\\n").split(po).size(), 50'001u);
    // The subject has no "c", so the repeated group must give up as a plain "no match" even after
    // 100,000 repetitions.
    EXPECT_EQ(Regex("(a|b)*c").search(std::string(100'000, 'a')), std::nullopt);
}

TEST(Regex, InvalidPatternIsALingwellError) {
    // Catching the base class Error shows that callers need not know RegexError; the message must
    // quote the pattern.
    try {
        Regex bad("(unclosed");
        FAIL();
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find("(unclosed"), std::string::npos);
    }
}

TEST(Regex, InvalidUtf8SubjectDoesNotFail) {
    Regex re("b+");
    // 0xFF never occurs in UTF-8, and ED A0 80 would encode a surrogate. The offsets still count
    // the subject's own bytes: "a" and 0xFF come first, so "bb" is 2 to 4.
    auto m = re.search("a\xFF" "bb\xED\xA0\x80");
    ASSERT_TRUE(m);
    EXPECT_EQ(m->start(), 2u);
    EXPECT_EQ(m->end(), 4u);
}

TEST(Regex, OnePatternSharedByThreads) {
    const Regex re("(?P<k>[a-z]+)=(?P<v>\\d+)");
    std::string text;
    for (int i = 0; i < 2000; ++i) text += "key" + std::string(1, static_cast<char>('a' + i % 26)) + "=" + std::to_string(i) + "; ";
    std::vector<std::thread> threads;
    std::vector<std::size_t> counts(6);
    for (std::size_t t = 0; t < counts.size(); ++t) {
        // `t` is captured by value because the loop goes on changing it. Each thread writes only
        // its own element of `counts`, which is sized beforehand, so no lock is needed.
        threads.emplace_back([&, t] {
            for (int round = 0; round < 5; ++round) {
                std::size_t n = 0;
                re.for_each_match(text, [&n](const Match& m) {
                    n += !m.group("v").empty();
                    return true;
                });
                // match() and fullmatch() compile their variants on first use, from any thread.
                n += re.match("ab=1") ? 1 : 0;
                n += re.fullmatch("ab=1x") ? 1 : 0;
                counts[t] = n;
            }
        });
    }
    for (auto& th : threads) th.join();
    // The text gives 2,000 matches with a non-empty "v"; match("ab=1") adds one, and
    // fullmatch("ab=1x") adds nothing because of the trailing "x".
    for (std::size_t n : counts) EXPECT_EQ(n, 2001u);
}

}  // namespace
}  // namespace lingwell::text
