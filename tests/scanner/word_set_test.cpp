// The scanner's word sets and the hash of its per-module tables: words that share their
// length and first and last letters are told apart, and every byte of a text counts.
#include <gtest/gtest.h>

#include <array>
#include <set>
#include <string>
#include <string_view>

#include "scanner/word_set.hpp"

namespace lingwell::scanner {
namespace {

constexpr std::array<std::string_view, 6> FIRST = {"label", "lapel", "level", "SetLabel", "SetValue", "x"};
constexpr std::array<std::string_view, 3> SECOND = {"", "SetTitle", "lull"};

TEST(WordSet, TellsApartWordsOfOneLengthAndEnds) {
    const WordSet set{FIRST, SECOND};
    struct Case {
        std::string_view word;
        bool in;
    };
    const Case cases[] = {
        {"label", true},     {"lapel", true},     {"level", true},     {"lull", true},
        {"SetLabel", true},  {"SetValue", true},  {"SetTitle", true},  {"x", true},
        {"", true},          {"lager", false},    {"lbbel", false},    {"SetLabeL", false},
        {"SetLabels", false}, {"SetLabe", false},  {"y", false},       {"labe", false},
        {"Label", false},    {"SetLab\0l", false},
    };
    for (const Case& c : cases) EXPECT_EQ(set.contains(c.word), c.in) << c.word;
    const WordSet no_empty{FIRST};
    EXPECT_FALSE(no_empty.contains(""));
}

TEST(WordHash, EveryByteCounts) {
    // Each text of lengths up to 40, and the same text with any one byte changed, hash apart;
    // so do texts of different lengths made of the same byte.
    for (std::size_t n = 0; n <= 40; ++n) {
        const std::string text(n, 'a');
        const std::size_t h = word_hash(text);
        for (std::size_t i = 0; i < n; ++i) {
            std::string changed = text;
            changed[i] = 'b';
            EXPECT_NE(word_hash(changed), h) << "length " << n << ", byte " << i;
        }
    }
    std::set<std::size_t> lengths;
    for (std::size_t n = 0; n <= 40; ++n) lengths.insert(word_hash(std::string(n, '\0')));
    EXPECT_EQ(lengths.size(), 41u);
}

}  // namespace
}  // namespace lingwell::scanner
