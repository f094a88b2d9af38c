// Byte sets: membership over all 256 byte values, searches from a position, and the set of the
// bytes a text holds.
#include "text/char_set.hpp"

#include <gtest/gtest.h>

#include <string>

namespace lingwell::text {
namespace {

TEST(CharSet, HoldsExactlyItsBytes) {
    // One byte from each quarter of the table, NUL and the highest byte among them.
    const std::string chars("\0;A\x7f\x80\xff", 6);
    const CharSet set(chars);
    for (int b = 0; b < 256; ++b) {
        SCOPED_TRACE(b);
        EXPECT_EQ(set.contains(static_cast<char>(b)), chars.find(static_cast<char>(b)) != std::string::npos);
    }
}

TEST(CharSet, FindsTheFirstByteOfTheSetFromAPosition) {
    static constexpr CharSet marks("{};");
    struct Case {
        std::string_view text;
        std::size_t from, expected;
    };
    const Case cases[] = {
        {"", 0, std::string_view::npos},
        {"no marks here", 0, std::string_view::npos},
        {"{", 0, 0},
        {"a;b{c", 0, 1},
        {"a;b{c", 2, 3},
        {"a;b{c", 4, std::string_view::npos},
        {"ends in }", 0, 8},
        {"past the end", 40, std::string_view::npos},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text));
        EXPECT_EQ(marks.find_in(c.text, c.from), c.expected);
        EXPECT_EQ(marks.any_in(c.text), c.text.find_first_of("{};") != std::string_view::npos);
    }
}

TEST(CharSet, OfATextHoldsTheBytesItHolds) {
    const std::string text = "caf\xC3\xA9 (x);";
    const CharSet present = CharSet::of_text(text);
    for (int b = 0; b < 256; ++b) {
        SCOPED_TRACE(b);
        EXPECT_EQ(present.contains(static_cast<char>(b)), text.find(static_cast<char>(b)) != std::string::npos);
    }
    EXPECT_TRUE(present.intersects(CharSet("\xA9")));
    EXPECT_TRUE(present.intersects(CharSet("<;")));
    EXPECT_FALSE(present.intersects(CharSet("<>{}\n")));
    EXPECT_FALSE(CharSet::of_text("").intersects(CharSet("abc")));
}

}  // namespace
}  // namespace lingwell::text
