// The review list's view: which findings the Show, Confidence and text filters let through,
// and the order of each sort mode (stable, by code point, ignoring case only where it should).
#include <gtest/gtest.h>

#include "app/i18n.hpp"
#include "text/unicode.hpp"
#include "ui/review_filter.hpp"

#include "review_fixture.hpp"

namespace lingwell::ui {
namespace {

using test::make_finding;

std::vector<std::int64_t> ids(const std::vector<StringFinding*>& found) {
    std::vector<std::int64_t> out;
    for (const StringFinding* f : found) out.push_back(f->id);
    return out;
}

std::vector<StringFinding> sample() {
    std::vector<StringFinding> findings = {
        make_finding(1, "b.py", 3, "Save file", "Medium"),
        make_finding(2, "a.py", 9, "open file", "High"),
        make_finding(3, "B.py", 1, "Zebra", "Low", false),
        make_finding(4, "a.py", 2, "Äpfel", "high"),
        make_finding(5, "C.py", 5, "Open file", ""),
        make_finding(6, "a.py", 9, "open file", "High"),  // same key as 2
    };
    findings[0].context = "Toolbar";
    findings[0].warnings = {"replacement may have lost placeholders"};
    findings[1].note = "untranslated menu";
    findings[4].confidence_reason = "Weird";
    return findings;
}

TEST(review_filter, MatchesByFiltersAndQuery) {
    struct Case {
        const char* enabled;
        const char* confidence;
        const char* query;
        std::vector<std::int64_t> expected;
    };
    const Case cases[] = {
        {"All", "All", "", {1, 2, 3, 4, 5, 6}},
        {"All", "All", "   ", {1, 2, 3, 4, 5, 6}},
        {"Enabled", "All", "", {1, 2, 4, 5, 6}},
        {"Disabled", "All", "", {3}},
        {"All", "High", "", {2, 6}},  // "high" in small letters is not "High"
        {"All", "Low", "", {3}},
        {"All", "All", "OPEN", {2, 5, 6}},
        {"All", "All", " WarNings ", {1}},
        {"All", "All", "warning", {1}},
        {"All", "All", "warning:", {}},
        {"All", "All", "lost placeholders", {1}},
        {"All", "All", "translated", {2}},  // no special meaning: "untranslated" contains it
        {"All", "All", "file b.p", {1}},    // across the blank between text and file path
        {"All", "All", "toolbar", {1}},
        {"All", "All", "äpf", {4}},         // Unicode lower-casing on both sides
        {"All", "All", "ÄPF", {4}},
        {"All", "All", "weird", {5}},
        {"All", "All", "_(\"zebra", {3}},   // the replacement is searched too
        {"Enabled", "Low", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.enabled) + " / " + c.confidence + " / '" + c.query + "'");
        std::vector<StringFinding> findings = sample();
        const std::string query(text::strip(c.query));
        EXPECT_EQ(ids(visible_findings(findings, query, FindingView{c.enabled, c.confidence, "File order"})),
                  c.expected);
    }
}

// Under the German interface the hint shows "Warnung": the German state word selects findings
// with warnings as the English one does, which still works.
TEST(review_filter, WarningsKeywordInTheInterfaceLanguage) {
    install_translation_from(LINGWELL_BINARY_DIR "/src/ui/locale", std::vector<std::string>{"de"});
    for (const char* query : {"warnung", "Warnungen", "warnings"}) {
        SCOPED_TRACE(query);
        std::vector<StringFinding> findings = sample();
        const std::string lowered = text::lower(query);
        EXPECT_EQ(ids(visible_findings(findings, lowered, FindingView{})), std::vector<std::int64_t>{1});
    }
    reset_translation();
}

TEST(review_filter, SortModes) {
    struct Case {
        const char* mode;
        std::vector<std::int64_t> expected;
    };
    const Case cases[] = {
        {"File order", {1, 2, 3, 4, 5, 6}},
        // Equal weights go by file path as stored: "C.py" before "a.py"; unknown levels weigh 0.
        {"Confidence high to low", {2, 6, 1, 3, 5, 4}},
        {"Confidence low to high", {5, 4, 3, 1, 2, 6}},
        {"Text A to Z", {5, 2, 6, 1, 3, 4}},
        {"File A to Z", {4, 2, 6, 3, 1, 5}},
        {"Something else", {1, 2, 3, 4, 5, 6}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        std::vector<StringFinding> findings = sample();
        EXPECT_EQ(ids(visible_findings(findings, "", FindingView{"All", "All", c.mode})), c.expected);
    }
}

TEST(review_filter, ConfidenceWeights) {
    EXPECT_EQ(confidence_order("High"), 3);
    EXPECT_EQ(confidence_order("Medium"), 2);
    EXPECT_EQ(confidence_order("Low"), 1);
    EXPECT_EQ(confidence_order("low"), 0);
    EXPECT_EQ(confidence_order(""), 0);
}

}  // namespace
}  // namespace lingwell::ui
