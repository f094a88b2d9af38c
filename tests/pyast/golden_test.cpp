// Golden cases: small sources covering the grammar, the node kinds, the tokenizer's errors and
// the f-string rules, against CPython's answers committed in fixtures/expected.txt.
#include <gtest/gtest.h>

#include <map>

#include "test_support.hpp"

namespace lingwell::pyast {
namespace {

struct GoldenCase {
    std::string name;
    std::string text;
};

// Each line that starts with "=== " opens a case, and the lines up to the next such line become
// its source. Lines before the first header belong to no case and are dropped.
std::vector<GoldenCase> read_cases(const std::string& path) {
    std::vector<GoldenCase> cases;
    std::istringstream in(testing::read_file(path));
    std::string line;
    bool noeol = false;
    // The loop puts back a newline after each source line, so a case flagged noeol ends with one
    // too many and loses it here. This must run before the next header overwrites noeol, and once
    // more after the loop for the last case.
    auto finish = [&] {
        if (!cases.empty() && noeol && !cases.back().text.empty() && cases.back().text.back() == '\n')
            cases.back().text.pop_back();
    };
    while (std::getline(in, line)) {
        if (line.rfind("=== ", 0) == 0) {
            finish();
            std::istringstream header(line.substr(4));
            std::string name, flag;
            header >> name >> flag;
            noeol = flag == "noeol";
            cases.push_back({name, ""});
        } else if (!cases.empty()) {
            cases.back().text += line + "\n";
        }
    }
    finish();
    return cases;
}

TEST(Golden, EveryCaseMatchesCPython) {
    const std::string dir = LINGWELL_SOURCE_DIR "/tests/pyast/fixtures/";
    auto cases = read_cases(dir + "cases.txt");
    std::map<std::string, std::string> expected;
    std::istringstream in(testing::read_file(dir + "expected.txt"));
    std::string line;
    while (std::getline(in, line)) {
        auto tab = line.find('\t');
        expected[line.substr(0, tab)] = line.substr(tab + 1);
    }
    ASSERT_GT(cases.size(), 150u);
    // The map keeps one entry per name, so a name used twice among the cases makes the two counts
    // differ and fails here.
    ASSERT_EQ(cases.size(), expected.size()) << "regenerate fixtures/expected.txt";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto it = expected.find(c.name);
        ASSERT_NE(it, expected.end());
        const std::string actual = testing::describe_checked(c.text);
        EXPECT_EQ(actual, it->second) << testing::first_difference(it->second, actual);
    }
}

}  // namespace
}  // namespace lingwell::pyast
