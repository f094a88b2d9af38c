// The harness commands `generate` and `diff` over a review cache file give what the library
// gives for the same state.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "model/project_state.hpp"
#include "output/output.hpp"
#include "test_support.hpp"

namespace fs = std::filesystem;
using namespace lingwell;
using lingwell::testing::quoted;
using lingwell::testing::read_file;
using lingwell::testing::run;
using lingwell::testing::write_file;

TEST(HarnessCommands, GenerateAndDiffFollowTheCache) {
    fs::path harness = fs::path(LINGWELL_BINARY_DIR) / "tests" / "tools" / "lingwell-harness";
    if (!fs::exists(harness)) GTEST_SKIP() << "lingwell-harness is not built";
    ProjectState state;
    state.single_file_mode = false;
    state.files.insert_or_assign("main.py", "print('Hello there')\n");
    state.files.insert_or_assign("my pkg/b.py", "x = 'Good morning to you'\n");
    state.findings.push_back(StringFinding{1, "main.py", "Hello there", 1, 6, 1, 19, "_(\"Hello there\")"});
    state.findings.push_back(StringFinding{2, "my pkg/b.py", "Good morning to you", 1, 4, 1, 25,
                                           "_(\"Good morning to you\")"});
    lingwell::testing::TempDir tmp;
    write_file(tmp.path() / "cache.json", state.cache_text());

    auto generated = run(quoted(harness) + " generate " + quoted(tmp.path() / "cache.json") + " " +
                         quoted(tmp.path() / "out"));
    ASSERT_EQ(generated.status, 0);
    EXPECT_EQ(generated.output, "main.py\nmy pkg/b.py\n");
    for (const auto& [rel, text] : output::build_generated_files(state))
        EXPECT_EQ(read_file(tmp.path() / "out" / rel), text) << rel;

    auto diff = run(quoted(harness) + " diff " + quoted(tmp.path() / "cache.json"));
    ASSERT_EQ(diff.status, 0);
    EXPECT_EQ(diff.output, output::build_full_diff(state));
}
