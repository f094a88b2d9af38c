// UTF-8 validity as Python's strict "utf-8" codec decides it, and the generalised form that
// keeps lone surrogates.
#include "text/utf8.hpp"

#include <gtest/gtest.h>

#include "text/error.hpp"

namespace lingwell::text {
namespace {

// Checks validation, conversion and stepping of UTF-8 against fixed byte strings. The table test
// ties the functions together: the surrogate-tolerant verdict decides whether decoding must
// round-trip through encoding or throw Error. The later tests relate byte offsets to code point
// counts and walk a string in both directions, with a position that each step call updates in
// place.
TEST(Utf8, ValidityAsPythonDecodes) {
    struct Case {
        std::string bytes;
        bool strict;       // bytes.decode("utf-8") succeeds
        bool surrogates;   // bytes.decode("utf-8", "surrogatepass") succeeds
        // Offset where the first sequence refused by the strict rules starts, not of the offending
        // byte inside it: "ab\xED\xA0\x80" gives 2, although \xED can begin a valid character.
        std::size_t first_bad;
    };
    constexpr auto none = std::string_view::npos;
    const Case cases[] = {
        {"", true, true, none},
        {"plain ascii", true, true, none},
        {"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", true, true, none},
        {"\xF4\x8F\xBF\xBF", true, true, none},                // U+10FFFF
        {"a\xF4\x90\x80\x80", false, false, 1},                // above U+10FFFF
        {"\xC0\xAF", false, false, 0},                         // overlong
        {"\xE0\x80\xAF", false, false, 0},                     // overlong
        {"\xF0\x80\x80\xAF", false, false, 0},                 // overlong
        {"ab\xED\xA0\x80", false, true, 2},                    // U+D800
        {"\xED\xBF\xBF", false, true, 0},                      // U+DFFF
        {"\xED\x9F\xBF", true, true, none},                    // U+D7FF
        {"\xC3", false, false, 0},                             // truncated
        {"\xE2\x82", false, false, 0},
        {"x\x80", false, false, 1},                            // lone continuation
        {"\xFF", false, false, 0},
        {"abcdefgh\xC3\xA9" "abcdefgh\xFE", false, false, 18}, // past the ASCII fast path
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.bytes));
        EXPECT_EQ(is_valid_utf8(c.bytes), c.strict);
        EXPECT_EQ(is_valid_utf8(c.bytes, true), c.surrogates);
        EXPECT_EQ(first_invalid_utf8(c.bytes), c.first_bad);
        // Decoding follows the tolerant verdict, so the U+D800 row fails the strict check yet must
        // come back byte for byte.
        if (c.surrogates) {
            EXPECT_EQ(utf8_encode(utf8_decode(c.bytes)), c.bytes);
        } else {
            EXPECT_THROW(utf8_decode(c.bytes), Error);
        }
    }
}

TEST(Utf8, CodePointPositions) {
    const std::string s = "a\xC3\xA9\xF0\x9F\x98\x80z";  // a é 😀 z
    EXPECT_EQ(length(s), 4u);
    EXPECT_EQ(byte_offset(s, 0), 0u);
    EXPECT_EQ(byte_offset(s, 2), 3u);
    EXPECT_EQ(byte_offset(s, 3), 7u);
    // An index past the end clamps to the size: the string has 4 code points in 1+2+4+1 = 8 bytes,
    // so 9 gives 8.
    EXPECT_EQ(byte_offset(s, 9), s.size());
    EXPECT_EQ(code_point_index(s, 3), 2u);
    EXPECT_EQ(code_point_index(s, 7), 3u);
    EXPECT_EQ(code_point_index(s, 100), 4u);

    // Walking back starts one past the last byte; pos then takes the values 7, 3, 1 and 0.
    std::size_t pos = s.size();
    std::u32string backwards;
    while (pos > 0) backwards.push_back(prev_code_point(s, pos));
    EXPECT_EQ(backwards, U"z\U0001F600\u00E9a");
}

TEST(Utf8, BadBytesStepOneAtATime) {
    const std::string s = "\xC3x\xF0\x9F";
    std::size_t pos = 0;
    std::u32string seen;
    while (pos < s.size()) seen.push_back(next_code_point(s, pos));
    // \xC3 lacks its continuation byte and \xF0\x9F is cut short. Each bad byte yields its own
    // U+FFFD, so both directions and length() agree on four.
    EXPECT_EQ(seen, U"\uFFFDx\uFFFD\uFFFD");
    pos = s.size();
    seen.clear();
    while (pos > 0) seen.push_back(prev_code_point(s, pos));
    EXPECT_EQ(seen, U"\uFFFD\uFFFDx\uFFFD");
    EXPECT_EQ(length(s), 4u);
}

TEST(Utf8, EncodeRejectsBeyondUnicode) {
    EXPECT_THROW(utf8_encode(std::u32string(1, char32_t{0x110000})), Error);
    EXPECT_EQ(utf8_encode(U"\xD800"), "\xED\xA0\x80");
}

}  // namespace
}  // namespace lingwell::text
