// The shared tables: sizes, derived labels and look-ups.
#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>

#include "model/tables.hpp"

namespace lingwell {
namespace {

// Pins the shared tables to fixed sizes, positions and look-up results. The first test walks
// COMMON_LANGUAGE_CHOICES and its labels by the same index, so both must keep the same order, and
// looks each entry up by label and by code. The second checks the provider suggestions, confidence
// weights and sort labels that are addressed by position or exact spelling.
TEST(Tables, CommonLanguages) {
    // A wrong size ends the test here, before the indexed reads below.
    ASSERT_EQ(COMMON_LANGUAGE_LABELS.size(), 57u);
    EXPECT_EQ(COMMON_LANGUAGE_LABELS.front(), "Afrikaans (af)");
    EXPECT_EQ(COMMON_LANGUAGE_LABELS.back(), "Welsh (cy)");
    EXPECT_EQ(COMMON_LANGUAGE_LABELS[41], "Portuguese Brazil (pt_BR)");
    EXPECT_EQ(common_language_by_label("Chinese Simplified (zh_CN)"), (CodeAndName{"zh_CN", "Chinese Simplified"}));
    EXPECT_EQ(common_language_by_label("Klingon (tlh)"), std::nullopt);
    std::set<std::string_view> names, codes;
    // Shows that no two names differ in case alone, which the exact set would miss.
    std::set<std::string> folded_names;
    for (std::size_t i = 0; i < COMMON_LANGUAGE_CHOICES.size(); ++i) {
        const auto& c = COMMON_LANGUAGE_CHOICES[i];
        names.insert(c.name);
        std::string folded(c.name);
        // The cast matters because tolower is undefined for a negative char.
        for (char& ch : folded) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        folded_names.insert(folded);
        codes.insert(c.code);
        EXPECT_EQ(common_language_by_label(COMMON_LANGUAGE_LABELS[i]), (CodeAndName{c.code, c.name}));
        // Compares addresses: the look-up points into the table itself and makes no copy.
        EXPECT_EQ(common_language_by_code(c.code), &c);
        if (i > 0) {
            // Strictly ascending by bytes, so equal neighbours fail too.
            EXPECT_LT(COMMON_LANGUAGE_CHOICES[i - 1].name, c.name);
        }
    }
    EXPECT_EQ(names.size(), 57u);
    EXPECT_EQ(folded_names.size(), 57u);
    EXPECT_EQ(codes.size(), 57u);
    EXPECT_EQ(common_language_by_code("nb")->name, "Norwegian Bokmal");
}

TEST(Tables, ProvidersAndReviewChoices) {
    EXPECT_EQ(AI_PROVIDER_MODEL_SUGGESTIONS[0].provider, "OpenAI");
    EXPECT_EQ(AI_PROVIDER_MODEL_SUGGESTIONS[2].models[1], "anthropic/claude-3.5-sonnet");
    EXPECT_EQ(provider_models("Gemini")->models[0], "gemini-2.5-flash");
    EXPECT_EQ(provider_models("Other"), nullptr);
    EXPECT_GT(confidence_weight("High"), confidence_weight("Medium"));
    EXPECT_GT(confidence_weight("Low"), confidence_weight("Unknown"));
    // The look-up is case-sensitive, so lower-case high weighs nothing.
    EXPECT_EQ(confidence_weight("high"), 0);
    EXPECT_EQ(SORT_MODE_LABELS[3], "Text A to Z");
}

}  // namespace
}  // namespace lingwell
