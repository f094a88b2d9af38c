// Python str semantics checked against CPython: every code point of the planes in use, and a
// table of strings chosen for the rules that differ between libraries (final sigma, special
// casings, Python's own white space and line ends).
#include "text/unicode.hpp"

#include <gtest/gtest.h>
#include <unicode/uchar.h>

#include <cstring>

#include "python_oracle.hpp"
#include "text/json.hpp"

namespace lingwell::text {
namespace {

using lingwell::testing::fixture;
using lingwell::testing::have_python;
using lingwell::testing::run_python;
namespace js = lingwell::json;

// Checks the library's string functions against a running CPython, which serves as the source of
// expected values. The suite set-up packs the samples, the argument tables and the code point
// ranges into one JSON request, runs a Python script on it once and keeps the parsed reply in a
// static pointer that the fixture's tests read. Answers carry no keys of their own: each is
// matched to its input by position, so the tables in the set-up and in the tests must agree in
// content and order. The plain tests at the end have fixed expectations and run without Python.
const std::vector<std::string> sample_strings = {
    "", "   ", "a", "A", "Hello World", "hello World", "Hello world", "HELLO", "hello", "ABC123", "abc_",
    "\xCE\x91\xCE\xA3",                      // ΑΣ: final sigma
    "\xCE\x91\xCE\xA3 \xCE\x91",             // ΑΣ Α
    "\xCE\x91\xCE\xA3\xCE\x91",              // ΑΣΑ
    "'\xCE\x91\xCE\xA3'",                    // 'ΑΣ'
    "\xCE\x91\xCE\xA3\xCC\x81",              // ΑΣ + combining acute (case-ignorable)
    "\xCE\xA3", "\xCF\x82",                  // Σ ς
    "\xC4\xB0stanbul",                       // İstanbul
    "\xC3\x9F", "\xEF\xAC\x83", "\xC7\x85", "\xC7\x85ungla", "\xC7\x87", "\xC5\x89", "\xCE\x90",
    "\xEF\xAC\x80", "\xE1\xBE\x88", "\xE1\xBA\x9E",
    "e\xCC\x81", "\xF0\x9F\x98\x80", "\xF0\x90\x90\x80",  // é decomposed, emoji, Deseret capital
    "\xD9\xA1\xD9\xA2\xD9\xA3", "\xC2\xB2", "\xE2\x85\xAB", "\xE4\xB8\x80\xE4\xBA\x8C\xE4\xB8\x89",
    "\xC2\xBD", "\xE2\x91\xA0",
    "  \t\n x y\xE3\x80\x80z\x1c\x1f\xC2\x85\xC2\xA0\xE1\xA0\x8E\xE2\x80\x8B ",
    "\xE1\xA0\x8E", "\xE2\x80\x8B", "\x1c\x1d\x1e\x1f", "\xC2\xA0x\xC2\xA0",
    " \t\xC2\xA0 \xE3\x80\x80x y\x1f \xC2\x85\n\xE2\x80\xA9 ", "\x0b\xC3\xA9\x0c",  // spaces of both kinds around
    "a\r\nb\rc\nd\x0b" "e\x0c" "f\x1cg\xE2\x80\xA8h\xE2\x80\xA9i\xC2\x85j",
    "line\n", "\n\n", "\r\n", "x\r", "  lead", "trail  ", "  one  two   three  ",
    "OK", "APPLY", "Save as...", "\xC3\x84rger", "\xC3\xA9!", "MAX_VALUE", "\xE2\x84\xAA",
    "\xE1\xBC\x88\xCE\x99", "\xCE\x86\xCE\xA3\xCE\xA3", "x\xCE\xA3y", "\xCE\xA3\xCE\xA3",
};

js::Value strings_array(const std::vector<std::string>& v) {
    js::Array a;
    for (const auto& s : v) a.emplace_back(s);
    return js::Value(std::move(a));
}

// Puts the pieces of a split into the same JSON form as the reply, so that one EXPECT_EQ covers
// their number, order and text.
js::Value views_array(const std::vector<std::string_view>& v) {
    js::Array a;
    for (auto s : v) a.emplace_back(s);
    return js::Value(std::move(a));
}

class UnicodeOracle : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Leaving here keeps answers_ null, which SetUp turns into a skip of each test.
        if (!have_python()) return;
        js::Object req;
        req["strings"] = strings_array(sample_strings);
        js::Array strips;
        // The second string is a set of characters, not a prefix: "._a_b_." with "._" becomes
        // "a_b". The last pair shares its lead byte C3, so stripping by bytes would also eat the
        // first byte of the é that has to stay.
        for (auto [s, c] : std::vector<std::pair<const char*, const char*>>{
                 {"xxhixx", "x"}, {"._a_b_.", "._"}, {"\xC3\xA9" "abc\xC3\xA9", "\xC3\xA9"},
                 {"abc", ""}, {"  a  ", " "}, {"\xF0\x9F\x98\x80x\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
                 {"aaa", "a"}, {"\xC3\xA9\xC3\xA8", "\xC3\xA8"}}) {
            strips.emplace_back(js::Array{js::Value(s), js::Value(c)});
        }
        req["strip"] = js::Value(std::move(strips));
        js::Array splits;
        // The number is the most splits to make, and -1 means no limit: "a:b::c" gives "a", "b",
        // "", "c" with -1, but "a", "b::c" with 1. An empty string with a separator still gives
        // one empty piece.
        for (auto [s, sep, n] : std::vector<std::tuple<const char*, const char*, int>>{
                 {"a:b::c", ":", -1}, {"a:b::c", ":", 1}, {"de_DE.UTF-8", ".", 1}, {"", ":", -1},
                 {"::", ":", -1}, {"a  b", " ", -1}, {"x@y@z", "@", 0}, {"ab", "ab", -1},
                 {"a\xC3\xA9" "b\xC3\xA9" "c", "\xC3\xA9", -1}}) {
            splits.emplace_back(js::Array{js::Value(s), js::Value(sep), js::Value(n)});
        }
        // These go into the same array, after the nine cases with a separator; a null separator
        // asks for Python's white space split. There, runs count as one separator and the rest
        // keeps its tail: "  a b  c " with limit 1 gives "a" and "b  c ", and "   " gives no
        // pieces.
        for (auto [s, n] : std::vector<std::pair<const char*, int>>{
                 {"  a b  c ", 0}, {"  a b  c ", 1}, {"  a b  c ", 2}, {"a b", 5}, {"   ", 1}}) {
            splits.emplace_back(js::Array{js::Value(s), js::Value(nullptr), js::Value(n)});
        }
        req["split"] = js::Value(std::move(splits));
        js::Array replaces;
        // An empty search string matches before each code point and at the end: "ab" with "-"
        // becomes "-a-b-", or "-a-b" with limit 2. With é and è the matches must not fall between
        // the two bytes of a letter.
        for (auto [s, a, b, n] : std::vector<std::tuple<const char*, const char*, const char*, int>>{
                 {"a-b-c", "-", "_", -1}, {"a-b-c", "-", "_", 1}, {"ab", "", "-", -1}, {"ab", "", "-", 2},
                 {"\xC3\xA9\xC3\xA8", "", "|", -1}, {"", "", "x", -1}, {"aaa", "aa", "b", -1},
                 {"abc", "x", "y", -1}, {"abc", "b", "", 0}}) {
            replaces.emplace_back(js::Array{js::Value(s), js::Value(a), js::Value(b), js::Value(n)});
        }
        req["replace"] = js::Value(std::move(replaces));
        // Planes 0 to 3 and the tag and variation-selector block: every script in use.
        req["ranges"] = js::Value(js::Array{js::Value(js::Array{js::Value(0), js::Value(0x323AF)}),
                                            js::Value(js::Array{js::Value(0xE0000), js::Value(0xE01EF)})});
        std::string out = run_python(fixture("unicode_oracle.py"), "", js::dump(js::Value(std::move(req))),
                                     "unicode");
        answers_ = new js::Value(js::parse(out));
    }
    // Also runs when Python was not found; deleting a null pointer does nothing.
    static void TearDownTestSuite() {
        delete answers_;
        answers_ = nullptr;
    }
    // A skip in SetUp keeps the test body from running, so answers() can dereference the pointer
    // without a check.
    void SetUp() override {
        if (!answers_) GTEST_SKIP() << "python3 not found";
    }
    static const js::Object& answers() { return answers_->as_object(); }

    static js::Value* answers_;
};
js::Value* UnicodeOracle::answers_ = nullptr;

TEST_F(UnicodeOracle, StringMethodsAsCPython) {
    const js::Array& results = answers().at("strings").as_array();
    // ASSERT rather than EXPECT, because the loop indexes results by the sample's position and
    // must not start when the counts differ.
    ASSERT_EQ(results.size(), sample_strings.size());
    for (std::size_t i = 0; i < sample_strings.size(); ++i) {
        const std::string& s = sample_strings[i];
        const js::Object& r = results[i].as_object();
        // Adds the sample to each failure message in this pass; the source line alone would not
        // tell which string failed.
        SCOPED_TRACE(js::quote(s, true));
        EXPECT_EQ(lower(s), r.at("lower").as_string());
        EXPECT_EQ(upper(s), r.at("upper").as_string());
        EXPECT_EQ(casefold(s), r.at("casefold").as_string());
        EXPECT_EQ(isspace(s), r.at("isspace").as_bool());
        EXPECT_EQ(isalpha(s), r.at("isalpha").as_bool());
        EXPECT_EQ(isdecimal(s), r.at("isdecimal").as_bool());
        EXPECT_EQ(isdigit(s), r.at("isdigit").as_bool());
        EXPECT_EQ(isnumeric(s), r.at("isnumeric").as_bool());
        EXPECT_EQ(isalnum(s), r.at("isalnum").as_bool());
        EXPECT_EQ(isupper(s), r.at("isupper").as_bool());
        EXPECT_EQ(islower(s), r.at("islower").as_bool());
        EXPECT_EQ(istitle(s), r.at("istitle").as_bool());
        EXPECT_EQ(isascii(s), r.at("isascii").as_bool());
        EXPECT_EQ(strip(s), r.at("strip").as_string());
        EXPECT_EQ(lstrip(s), r.at("lstrip").as_string());
        EXPECT_EQ(rstrip(s), r.at("rstrip").as_string());
        EXPECT_EQ(views_array(split(s)), r.at("split"));
        EXPECT_EQ(views_array(split(s, 1)), r.at("split1"));
        EXPECT_EQ(views_array(splitlines(s)), r.at("splitlines"));
        EXPECT_EQ(views_array(splitlines(s, true)), r.at("splitlines_keep"));
        // Length is in code points, not bytes or visible characters: the emoji sample counts 1 for
        // its four bytes, and e with a combining acute counts 2.
        EXPECT_EQ(static_cast<std::int64_t>(length(s)), r.at("len").as_int());
    }
}

TEST_F(UnicodeOracle, StripSplitReplaceWithArgumentsAsCPython) {
    // The requests are rebuilt here in the order SetUpTestSuite sent them.
    const js::Array& strips = answers().at("strip").as_array();
    const std::vector<std::pair<const char*, const char*>> strip_cases = {
        {"xxhixx", "x"}, {"._a_b_.", "._"}, {"\xC3\xA9" "abc\xC3\xA9", "\xC3\xA9"},
        {"abc", ""}, {"  a  ", " "}, {"\xF0\x9F\x98\x80x\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
        {"aaa", "a"}, {"\xC3\xA9\xC3\xA8", "\xC3\xA8"}};
    ASSERT_EQ(strips.size(), strip_cases.size());
    for (std::size_t i = 0; i < strip_cases.size(); ++i) {
        auto [s, c] = strip_cases[i];
        SCOPED_TRACE(s);
        // Each row holds the results of strip, lstrip and rstrip in that order: "hi", "hixx" and
        // "xxhi" for the first case.
        const js::Array& r = strips[i].as_array();
        EXPECT_EQ(strip(s, c), r[0].as_string());
        EXPECT_EQ(lstrip(s, c), r[1].as_string());
        EXPECT_EQ(rstrip(s, c), r[2].as_string());
    }
    const js::Array& splits = answers().at("split").as_array();
    const std::vector<std::tuple<const char*, const char*, int>> sep_cases = {
        {"a:b::c", ":", -1}, {"a:b::c", ":", 1}, {"de_DE.UTF-8", ".", 1}, {"", ":", -1},
        {"::", ":", -1}, {"a  b", " ", -1}, {"x@y@z", "@", 0}, {"ab", "ab", -1},
        {"a\xC3\xA9" "b\xC3\xA9" "c", "\xC3\xA9", -1}};
    const std::vector<std::pair<const char*, int>> ws_cases = {
        {"  a b  c ", 0}, {"  a b  c ", 1}, {"  a b  c ", 2}, {"a b", 5}, {"   ", 1}};
    ASSERT_EQ(splits.size(), sep_cases.size() + ws_cases.size());
    // Runs on through both loops, since the reply is one array: cases with a separator use 0 to 8,
    // white space cases 9 to 13.
    std::size_t k = 0;
    for (auto [s, sep, n] : sep_cases) {
        SCOPED_TRACE(std::string(s) + " / " + sep);
        EXPECT_EQ(views_array(split(s, sep, n)), splits[k++]);
    }
    for (auto [s, n] : ws_cases) {
        SCOPED_TRACE(std::string(s) + " / " + std::to_string(n));
        EXPECT_EQ(views_array(split(s, n)), splits[k++]);
    }
    const js::Array& replaces = answers().at("replace").as_array();
    const std::vector<std::tuple<const char*, const char*, const char*, int>> replace_cases = {
        {"a-b-c", "-", "_", -1}, {"a-b-c", "-", "_", 1}, {"ab", "", "-", -1}, {"ab", "", "-", 2},
        {"\xC3\xA9\xC3\xA8", "", "|", -1}, {"", "", "x", -1}, {"aaa", "aa", "b", -1},
        {"abc", "x", "y", -1}, {"abc", "b", "", 0}};
    ASSERT_EQ(replaces.size(), replace_cases.size());
    for (std::size_t i = 0; i < replace_cases.size(); ++i) {
        auto [s, a, b, n] = replace_cases[i];
        SCOPED_TRACE(std::string(s) + " / " + a + " / " + std::to_string(n));
        EXPECT_EQ(replace(s, a, b, n), replaces[i].as_string());
    }
}

// Modifier letters that Unicode 15.0 gave the Lowercase property; a CPython on an older
// database still calls them not lower case.
bool became_lowercase_in_unicode_15(char32_t c) {
    return c == 0x10FC || (c >= 0xA7F2 && c <= 0xA7F4) || c == 0xAB69;
}

// Takes lower case hex digits only: 'c' gives 99 - 97 + 10 = 12, while 'A' would give a negative
// number.
int hex_nibble(char c) { return c <= '9' ? c - '0' : c - 'a' + 10; }

// Every code point the two databases both know, property by property, with its case mappings.
TEST_F(UnicodeOracle, EveryCodePointAsCPython) {
    std::string version = answers().at("unidata_version").as_string();
    UVersionInfo python_version{};
    // Fills the version bytes with the major number first, so memcmp orders versions correctly:
    // 15.0 becomes 15, 0, 0, 0 and sorts before 15, 1, 0, 0.
    u_versionFromString(python_version, version.c_str());
    // Four hex digits for each code point, without separators. The first two hold eight
    // properties, the last two istitle in bit 0 and "assigned" in bit 1. For 'a' (97) the text at
    // offset 388 is "a202": isalpha 2, isalnum 32 and islower 128 add up to a2.
    const std::string& flags = answers().at("flags").as_string();
    // Must equal the ranges sent in the request. The flags of both are joined end to end, so
    // U+E0000 has index 0x323B0, not its own value.
    const std::pair<char32_t, char32_t> ranges[] = {{0, 0x323AF}, {0xE0000, 0xE01EF}};
    std::size_t index = 0;
    int compared = 0;
    int mismatches = 0;
    for (auto [first, last] : ranges) {
        // The index advances in the loop header so that each continue below still moves on to the
        // next four digits.
        for (char32_t c = first; c <= last; ++c, ++index) {
            int a = hex_nibble(flags[4 * index]) * 16 + hex_nibble(flags[4 * index + 1]);
            int b = hex_nibble(flags[4 * index + 2]) * 16 + hex_nibble(flags[4 * index + 3]);
            if (!(b & 2)) continue;  // unassigned in CPython's database
            UVersionInfo age;
            u_charAge(static_cast<UChar32>(c), age);
            if (std::memcmp(age, python_version, sizeof age) > 0) continue;  // newer than CPython's
            std::string s;
            append_utf8(s, c);
            // The order here is the bit order of the flags, and names follows the same order.
            const bool ours[] = {isspace(s), isalpha(s), isdecimal(s), isdigit(s),
                                 isnumeric(s), isalnum(s), isupper(s), islower(s), istitle(s)};
            const char* names[] = {"isspace", "isalpha", "isdecimal", "isdigit", "isnumeric",
                                   "isalnum", "isupper", "islower", "istitle"};
            for (int bit = 0; bit < 9; ++bit) {
                bool theirs = bit < 8 ? (a >> bit) & 1 : b & 1;
                if (bit == 7 && became_lowercase_in_unicode_15(c) && python_version[0] < 15) continue;
                // The counter rises only on a difference and goes on past 20, so the output stays
                // short while the final check sees the full number.
                if (ours[bit] != theirs && ++mismatches <= 20) {
                    ADD_FAILURE() << names[bit] << " of U+" << std::hex << static_cast<unsigned>(c)
                                  << ": ours " << ours[bit] << ", CPython " << theirs;
                }
            }
            ++compared;
        }
    }
    // Without this floor, filters that skipped everything would leave zero mismatches and the test
    // would pass having compared nothing.
    EXPECT_GT(compared, 140000);
    EXPECT_EQ(mismatches, 0);

    int case_mismatches = 0;
    // Each row is the code point followed by its lower, upper and casefold text. A row counts as
    // one mismatch even if several of its mappings differ.
    for (const js::Value& m : answers().at("maps").as_array()) {
        const js::Array& row = m.as_array();
        auto c = static_cast<char32_t>(row[0].as_int());
        UVersionInfo age;
        u_charAge(static_cast<UChar32>(c), age);
        if (std::memcmp(age, python_version, sizeof age) > 0) continue;
        std::string s;
        append_utf8(s, c);
        if ((lower(s) != row[1].as_string() || upper(s) != row[2].as_string() ||
             casefold(s) != row[3].as_string()) &&
            ++case_mismatches <= 20) {
            ADD_FAILURE() << "case mapping of U+" << std::hex << static_cast<unsigned>(c);
        }
    }
    EXPECT_EQ(case_mismatches, 0);
}

TEST(Unicode, LoneSurrogatesSurviveCaseMapping) {
    // ED A0 80 is U+D800 in three-byte form, which strict UTF-8 does not allow. The literal is cut
    // before B because B is a hex digit and would be read as part of the \x80 escape.
    const std::string s = "a\xED\xA0\x80" "B";
    EXPECT_EQ(lower(s), "a\xED\xA0\x80" "b");
    EXPECT_EQ(upper(s), "A\xED\xA0\x80" "B");
    EXPECT_EQ(length(s), 3u);
}

// Only split rejects an empty argument; strip and replace accept one, as their tables above show.
TEST(Unicode, SplitWithEmptySeparatorThrows) { EXPECT_THROW(split("abc", ""), Error); }

TEST(Unicode, AnyAndAllChars) {
    EXPECT_FALSE(any_char("--...", is_alnum));
    EXPECT_TRUE(any_char("-\xC3\xA9-", is_alnum));
    // True for an empty string, since no character fails the test; Python's isalnum gives False
    // there.
    EXPECT_TRUE(all_chars("", is_alnum));
    EXPECT_FALSE(all_chars("ab ", is_alnum));
}

}  // namespace
}  // namespace lingwell::text
