// The project scan on several threads: the same review cache for any thread count, the first
// failure in discovery order, cancellation, NUL bytes, and sources whose literals sit deep in
// the tree.
#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#endif

#include <atomic>
#include <cstdio>
#include <optional>

#include "model/project_state.hpp"
#include "scanner/scanner.hpp"
#include "test_support.hpp"

namespace lingwell::scanner {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using Texts = std::vector<std::string>;

constexpr unsigned kThreadCounts[] = {1, 2, 8};

// The review cache a scan of `root` on `threads` threads gives, or the failure's text.
std::string cache_or_failure(const fs::path& root, unsigned threads) {
    try {
        ProjectScanResult r = scan_project_with_threads(threads, root, false);
        ProjectState state;
        state.root_path = root;
        state.single_file_mode = false;
        state.files = std::move(r.files);
        state.findings = std::move(r.findings);
        return state.cache_text();
    } catch (const Error& e) {
        return std::string("failed: ") + e.what();
    }
}

void expect_same_for_every_thread_count(const fs::path& root) {
    const std::string one = cache_or_failure(root, 1);
    for (unsigned threads : kThreadCounts) {
        SCOPED_TRACE(threads);
        EXPECT_TRUE(cache_or_failure(root, threads) == one);  // not printed: megabytes of cache
    }
}

std::optional<fs::path> cpython_stdlib() {
    for (const char* dir : {"/root/.pyenv/versions/3.8.18/lib/python3.8", "/usr/lib/python3.8"})
        if (fs::is_regular_file(fs::path(dir) / "os.py")) return fs::path(dir);
    return std::nullopt;
}

// Links to every file of `root` that a scan can read, so a scan of the mirror runs to its end
// (copies on Windows, whose std::filesystem makes no links).
void mirror_readable_files(const fs::path& root, const fs::path& mirror) {
    for (const fs::path& path : iter_python_files(root, false)) {
        try {
            (void)read_source_text(path);
        } catch (const Error&) {
            continue;
        }
        const fs::path link = mirror / path.lexically_relative(root);
        fs::create_directories(link.parent_path());
#ifdef _WIN32
        fs::copy_file(path, link);
#else
        fs::create_symlink(path, link);
#endif
    }
}

TEST(ParallelScan, EveryThreadCountGivesTheSameCache) {
    expect_same_for_every_thread_count(fs::path(LINGWELL_SOURCE_DIR) / "tests" / "scanner" / "fixtures");
    const std::optional<fs::path> stdlib = cpython_stdlib();
    if (!stdlib) GTEST_SKIP() << "CPython 3.8's standard library is not installed";
    TempDir mirror;
    mirror_readable_files(*stdlib, mirror.path());
    const std::string cache = cache_or_failure(mirror.path(), 1);
    ASSERT_FALSE(cache.starts_with("failed: ")) << cache;
    EXPECT_GT(cache.size(), 10'000'000u);
    expect_same_for_every_thread_count(mirror.path());
    // The library itself holds files that are not UTF-8: the scan leaves out exactly those
    // (and any with a NUL byte), names each, and runs to its end.
    expect_same_for_every_thread_count(*stdlib);
    EXPECT_FALSE(cache_or_failure(*stdlib, 8).starts_with("failed: "));
    std::vector<std::string> undecodable;
    for (const fs::path& path : iter_python_files(*stdlib, false)) {
        try {
            (void)read_source_text(path);
        } catch (const UndecodableSource&) {
            undecodable.push_back(relative_to_base(path, *stdlib));
        }
    }
    ASSERT_FALSE(undecodable.empty());
    std::vector<std::string> skipped_undecodable;
    for (const SkippedFile& s : scan_project_with_threads(8, *stdlib, false).skipped)
        if (s.reason.starts_with("not valid UTF-8")) skipped_undecodable.push_back(s.path);
    EXPECT_EQ(skipped_undecodable, undecodable);
}

TEST(ParallelScan, FirstFailureInDiscoveryOrderWins) {
    TempDir dir;
    for (int i = 0; i < 40; ++i) dir.write("f" + std::to_string(100 + i) + ".py", "print('Some text here')\n");
    // Files that cannot be read at all (the kernel refuses to read this one, even to root; on
    // Windows a file another handle holds without sharing); the undecodable and NUL-byte files
    // before them are only left out.
#ifdef _WIN32
    struct Held {
        std::vector<HANDLE> handles;
        ~Held() {
            for (HANDLE h : handles) ::CloseHandle(h);
        }
    } held;
    for (const char* name : {"f120_bad.py", "f130_bad.py"}) {
        const HANDLE h = ::CreateFileW(dir.write(name, "print('Held')\n").c_str(), GENERIC_READ, 0, nullptr,
                                       OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(h, INVALID_HANDLE_VALUE);
        held.handles.push_back(h);
    }
#else
    fs::create_symlink("/proc/self/mem", dir.path() / "f120_bad.py");
    fs::create_symlink("/proc/self/mem", dir.path() / "f130_bad.py");
#endif
    dir.write("f105_latin1.py", "print('ok')\n\xFF\n");
    dir.write("f110_nul.py", std::string_view("print('Never seen')\n\0\n", 23));
    for (unsigned threads : kThreadCounts) {
        SCOPED_TRACE(threads);
        const std::string failure = cache_or_failure(dir.path(), threads);
        EXPECT_TRUE(failure.starts_with("failed: ")) << failure.substr(0, 200);
        EXPECT_NE(failure.find("f120_bad.py'"), std::string::npos) << failure.substr(0, 200);
    }
}

TEST(ParallelScan, NulBytesSkipTheirFileLikeASyntaxError) {
    TempDir dir;
    dir.write("a.py", "print('Before it')\n");
    dir.write("b.py", std::string_view("print('Never seen')\n\0\n", 23));
    dir.write("c.py", std::string_view("x = '\0'\n", 8));
    dir.write("d.py", "print('After it')\n");
    for (unsigned threads : kThreadCounts) {
        const ProjectScanResult r = scan_project_with_threads(threads, dir.path(), false);
        Texts files;
        for (const auto& [rel, text] : r.files) files.push_back(rel);
        EXPECT_EQ(files, (Texts{"a.py", "d.py"}));
        EXPECT_EQ(testing::texts_of(r.findings), (Texts{"Before it", "After it"}));
        EXPECT_EQ(r.findings[1].id, 2);
    }
    EXPECT_EQ(scan_project(dir.path() / "b.py", true).files.size(), 0u);
}

TEST(ParallelScan, CancelledBetweenFiles) {
    TempDir dir;
    for (int i = 0; i < 20; ++i) dir.write("m" + std::to_string(i) + ".py", "print('Some text here')\n");
    std::atomic<bool> cancel{true};
    for (unsigned threads : kThreadCounts)
        EXPECT_THROW(scan_project_with_threads(threads, dir.path(), false, false, host_path_rules(), &cancel),
                     Cancelled);
    cancel = false;
    EXPECT_EQ(scan_project(dir.path(), false, false, host_path_rules(), &cancel).findings.size(), 20u);
}

// Deep and wide shapes whose literals once each walked up the tree or over all the targets of
// their statement; the findings stay right at any depth.
TEST(ParallelScan, DeepAndWideSourcesKeepTheirRatings) {
    auto chain = [](int n, const std::string& open, const std::string& sep, const std::string& close) {
        std::string s = open;
        for (int i = 0; i < n; ++i) s += (i ? sep : "") + ("'Word number " + std::to_string(i) + "'");
        return s + close;
    };
    TempDir dir;
    dir.write("a_sum.py", "def show_title():\n    label = " + chain(3000, "", " + ", "") + "\n");
    dir.write("b_call.py", "print(" + chain(2000, "", " + ", "") + ")\n");
    std::string targets = "(";
    for (int i = 0; i < 2000; ++i) targets += "name_" + std::to_string(i) + ", ";
    dir.write("c_wide.py", targets + "DIALOG_PATH) = " + chain(2001, "(", ", ", ")") + "\n");
    dir.write("d_wrapped.py", "_(" + chain(2000, "", " + ", "") + ")\n");
    dir.write("e_compare.py", "ok = answer == " + chain(1000, "(", " + ", ")") + "\n");
    const ProjectScanResult r = scan_project(dir.path(), false);
    ASSERT_EQ(r.findings.size(), 3000u + 2000u + 0u + 0u + 1000u);
    EXPECT_EQ(r.findings.front().confidence_reason, "display-like assignment: label");
    EXPECT_EQ(r.findings.front().context, "general string");
    EXPECT_EQ(r.findings[2999].confidence_reason, "display-like assignment: label");
    EXPECT_EQ(r.findings[3000].confidence_reason, "user-facing call: print");
    EXPECT_EQ(r.findings[4999].context, "print argument");
    // Every literal of the chain is carried up to the comparison, however deep it sits.
    EXPECT_EQ(r.findings[5000].confidence_reason, "used as data: comparison operand");
    EXPECT_EQ(r.findings.back().confidence_reason, "used as data: comparison operand");
    EXPECT_EQ(r.findings.back().confidence, "Low");
}

}  // namespace
}  // namespace lingwell::scanner
