// A realistic wxPython module scanned whole: every finding, field by field, as the review
// cache stores it.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "model/records_json.hpp"
#include "pyast/pyast.hpp"
#include "scanner/rules.hpp"
#include "scanner/scanner.hpp"
#include "scanner/tables.hpp"
#include "scanner/tree.hpp"
#include "text/json.hpp"

namespace lingwell::scanner {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps line endings and bytes as they are on disk. A file that cannot be opened gives
// an empty string here and no error.
std::string read_all(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(Fixture, WxPythonFrameGivesExactlyTheExpectedFindings) {
    const fs::path fixtures = fs::path(LINGWELL_SOURCE_DIR) / "tests" / "scanner" / "fixtures";
    // The path rules are passed explicitly instead of taken from the host, so the relative names
    // in the result match the stored JSON on any platform.
    const ProjectScanResult result = scan_project(fixtures / "wx_app", false, false, PathRules{false});
    const json::Value expected = json::parse(read_all(fixtures / "wx_app.expected.json"));

    const json::Object& files = expected.as_object().at("files").as_object();
    // Equal sizes plus a lookup of each expected name make the two file sets identical; an extra
    // scanned file would fail here.
    ASSERT_EQ(result.files.size(), files.size());
    for (const auto& [rel, text] : files) {
        ASSERT_NE(result.files.find(rel), nullptr) << rel;
        EXPECT_EQ(*result.files.find(rel), text.as_string()) << rel;
    }
    const json::Array& findings = expected.as_object().at("findings").as_array();
    // This has to stop the test on a mismatch, because the loop below uses one index for both
    // lists. Order counts as well: finding i is compared only with expected entry i.
    ASSERT_EQ(result.findings.size(), findings.size());
    for (std::size_t i = 0; i < findings.size(); ++i) {
        const json::Value got = to_json(result.findings[i]);
        EXPECT_EQ(got, findings[i]) << "finding " << i + 1 << "\n got: " << json::dump(got)
                                    << "\n expected: " << json::dump(findings[i]);
    }
}

// A wrapped-only scan must equal a full scan filtered by its confidence reason, except for the
// ids, which are numbered afresh over the kept findings.
TEST(Fixture, WrappedOnlyScanKeepsTheWrappedFindingsUnchanged) {
    const fs::path fixtures = fs::path(LINGWELL_SOURCE_DIR) / "tests" / "scanner" / "fixtures";
    const ProjectScanResult full = scan_project(fixtures / "wx_app", false);
    const ProjectScanResult wrapped = scan_project(fixtures / "wx_app", false, true);
    std::vector<StringFinding> expected;
    for (const StringFinding& f : full.findings)
        if (f.confidence_reason == "already wrapped in gettext") {
            expected.push_back(f);
            // The size is read after the push, so the kept findings get 1, 2 and 3 whatever ids
            // they had in the full scan.
            expected.back().id = static_cast<std::int64_t>(expected.size());
        }
    EXPECT_EQ(expected.size(), 3u);
    EXPECT_EQ(wrapped.findings, expected);
    EXPECT_TRUE(source_has_wrapped_gettext(fixtures / "wx_app", false));
}

// The data-use rule leaves the interface alone: every literal passed straight to a user-facing
// call or keyword starts enabled.
TEST(Fixture, TextsPassedToUserFacingCallsStayEnabled) {
    const fs::path dir = fs::path(LINGWELL_SOURCE_DIR) / "tests" / "scanner" / "fixtures" / "wx_app";
    const ProjectScanResult result = scan_project(dir, false, false, PathRules{false});
    // The test parses the file a second time, on its own, and ties its nodes to the scan's
    // findings by line and column alone.
    const pyast::Module module = pyast::parse_module(read_all(dir / "main_frame.py"));
    int checked = 0;
    auto expect_enabled = [&](const pyast::Node* arg, std::string_view where) {
        if (!arg || (arg->kind != pyast::Kind::Constant && arg->kind != pyast::Kind::JoinedStr)) return;
        // Constants that are not strings, such as numbers, are passed over here.
        if (arg->kind == pyast::Kind::Constant && !tree::str_constant(*arg)) return;
        for (const StringFinding& f : result.findings) {
            // An argument with no finding at its position is not reported here; it only leaves the
            // final count lower.
            if (f.line != arg->lineno || f.col != arg->col_offset) continue;
            SCOPED_TRACE(std::string(where) + ": " + f.text);
            EXPECT_TRUE(f.enabled) << f.confidence_reason;
            ++checked;
        }
    };
    for (const pyast::Node* n : module.walk()) {
        if (n->kind != pyast::Kind::Call) continue;
        const std::string_view name = call_name(*n);
        if (in_table(TRANSLATABLE_CALL_NAMES, name))
            for (const pyast::Node* arg : tree::list_at(*n, tree::Call_args)) expect_enabled(arg, name);
        for (const pyast::Node* kw : tree::list_at(*n, tree::Call_keywords)) {
            const std::string_view keyword = tree::ident_at(*kw, tree::keyword_arg);
            // A keyword argument qualifies through its own name or through the name of the call
            // that holds it.
            if (in_table(TRANSLATABLE_KEYWORDS, keyword) || in_table(TRANSLATABLE_CALL_NAMES, name))
                expect_enabled(tree::node_at(*kw, tree::keyword_value), keyword);
        }
    }
    // The exact count keeps the test from passing emptily: if no argument matched a finding, no
    // expectation in the loop would run.
    EXPECT_EQ(checked, 14);
}

}  // namespace
}  // namespace lingwell::scanner
