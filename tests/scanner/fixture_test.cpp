// A realistic wxPython module scanned whole: every finding, field by field, as the review
// cache stores it.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "model/records_json.hpp"
#include "scanner/scanner.hpp"
#include "text/json.hpp"

namespace lingwell::scanner {
namespace {

namespace fs = std::filesystem;

std::string read_all(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(Fixture, WxPythonFrameGivesExactlyTheExpectedFindings) {
    const fs::path fixtures = fs::path(LINGWELL_SOURCE_DIR) / "tests" / "scanner" / "fixtures";
    const ProjectScanResult result = scan_project(fixtures / "wx_app", false, false, PathRules{false});
    const json::Value expected = json::parse(read_all(fixtures / "wx_app.expected.json"));

    const json::Object& files = expected.as_object().at("files").as_object();
    ASSERT_EQ(result.files.size(), files.size());
    for (const auto& [rel, text] : files) {
        ASSERT_NE(result.files.find(rel), nullptr) << rel;
        EXPECT_EQ(*result.files.find(rel), text.as_string()) << rel;
    }
    const json::Array& findings = expected.as_object().at("findings").as_array();
    ASSERT_EQ(result.findings.size(), findings.size());
    for (std::size_t i = 0; i < findings.size(); ++i) {
        const json::Value got = to_json(result.findings[i]);
        EXPECT_EQ(got, findings[i]) << "finding " << i + 1 << "\n got: " << json::dump(got)
                                    << "\n expected: " << json::dump(findings[i]);
    }
}

TEST(Fixture, WrappedOnlyScanKeepsTheWrappedFindingsUnchanged) {
    const fs::path fixtures = fs::path(LINGWELL_SOURCE_DIR) / "tests" / "scanner" / "fixtures";
    const ProjectScanResult full = scan_project(fixtures / "wx_app", false);
    const ProjectScanResult wrapped = scan_project(fixtures / "wx_app", false, true);
    std::vector<StringFinding> expected;
    for (const StringFinding& f : full.findings)
        if (f.confidence_reason == "already wrapped in gettext") {
            expected.push_back(f);
            expected.back().id = static_cast<std::int64_t>(expected.size());
        }
    EXPECT_EQ(expected.size(), 3u);
    EXPECT_EQ(wrapped.findings, expected);
    EXPECT_TRUE(source_has_wrapped_gettext(fixtures / "wx_app", false));
}

}  // namespace
}  // namespace lingwell::scanner
