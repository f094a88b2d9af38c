// Differential tests against CPython 3.8 (tests/tools/ast_dump.py --reference): every .py file
// of its own standard library, and mutated windows of those files. Accept/reject, error class
// and the whole tree must agree; positions inside f-string fields come from Python 3.9+.
// Skipped when python3.8 is not installed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <thread>

#include <unistd.h>

#include <unicode/utf8.h>

#include "test_support.hpp"

namespace lingwell::pyast {
namespace {

namespace fs = std::filesystem;

// Only standard output is collected, and the exit status is dropped. A command that fails shows up
// as empty or short output, so callers have to judge by the text they get.
std::string run(const std::string& cmd) {
    std::string out;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return out;
    char buf[4096];
    std::size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
    return out;
}

// The first python3.8 that really runs (a pyenv shim on PATH may not).
std::string find_python38() {
    for (const char* candidate : {"python3.8", "/root/.pyenv/versions/3.8.18/bin/python3.8"}) {
        // A missing or broken interpreter prints nothing to standard output, so it fails the test
        // for "True" and the next candidate is tried. The test looks only at the start because
        // print adds a newline.
        std::string out = run(std::string(candidate) +
                              " -c \"import sys; print(sys.version_info[:2] == (3, 8))\" 2>/dev/null");
        if (out.rfind("True", 0) == 0) return candidate;
    }
    return {};
}

std::string find_modern_python() {
    for (const char* candidate : {"python3", "/usr/bin/python3"}) {
        // The comparison is on number pairs, so 3.10 passes as newer than 3.9, which a comparison
        // of strings would get wrong.
        std::string out = run(std::string(candidate) +
                              " -c \"import sys; print(sys.version_info >= (3, 9))\" 2>/dev/null");
        if (out.rfind("True", 0) == 0) return candidate;
    }
    return {};
}

// A path for the shell of the machine whose CPython runs (on Windows the host's, through the
// host bridge, which turns a quoted Windows path into the host path it stands for).
std::string shell_path(const fs::path& p) { return "'" + p.generic_string() + "'"; }

// `names` one a line, as the reference reads its --list (no CR on Windows either).
void write_list(const fs::path& list, const std::vector<std::string>& names) {
    std::ofstream out(list, std::ios::binary);
    for (const auto& n : names) out << n << '\n';
}

bool valid_utf8(const std::string& s) {
    std::int32_t i = 0;
    const auto n = static_cast<std::int32_t>(s.size());
    while (i < n) {
        UChar32 c;
        // U8_NEXT moves i past one character and sets c below zero when the bytes are ill-formed,
        // which includes encoded surrogates and sequences cut off at the end. An empty string
        // counts as valid.
        U8_NEXT(s.data(), i, n, c);
        if (c < 0) return false;
    }
    return true;
}

// Files where the reference and this parser are known to differ, with the reason. Empty: the
// parser agrees with CPython 3.8.18 on every file of its standard library.
const std::map<std::string, std::string> kKnownDifferences = {};

TEST(StdlibDifferential, AgreesWithCPython38OnEveryFile) {
    const std::string py38 = find_python38();
    const std::string modern = find_modern_python();
    if (py38.empty() || modern.empty()) GTEST_SKIP() << "python3.8 or python3 (3.9+) missing";
    const std::string prefix = run(py38 + " -c \"import sys; print(sys.prefix)\"");
    const fs::path lib = fs::path(prefix.substr(0, prefix.find('\n'))) / "lib" / "python3.8";
    ASSERT_TRUE(fs::is_directory(lib)) << lib;

    // The files are named relative to the library, with "/", and the reference runs there: the
    // same names on both sides, whichever system this test runs on.
    std::vector<std::string> files;
    for (auto it = fs::recursive_directory_iterator(lib, fs::directory_options::skip_permission_denied);
         it != fs::recursive_directory_iterator(); ++it) {
        if (it->is_regular_file() && it->path().extension() == ".py")
            files.push_back(it->path().lexically_relative(lib).generic_string());
    }
    std::sort(files.begin(), files.end());
    ASSERT_GT(files.size(), 1000u);

    const fs::path list = fs::temp_directory_path() / ("pyast_stdlib_" + std::to_string(getpid()) + ".txt");
    write_list(list, files);
    const unsigned jobs = std::clamp(std::thread::hardware_concurrency() / 2, 1u, 6u);
    const std::string cmd = "cd " + shell_path(lib) + " && " + modern + " " LINGWELL_SOURCE_DIR
                            "/tests/tools/ast_dump.py --reference " + py38 + " --jobs " + std::to_string(jobs) +
                            " --list " + shell_path(list);
    FILE* p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);

    std::size_t total = 0, agreed = 0, accepted = 0, rejected = 0, skipped = 0, known = 0;
    std::string first_failure;
    std::string line;
    char buf[1 << 16];
    auto handle = [&](const std::string& l) {
        const auto tab = l.find('\t');
        const std::string path = l.substr(0, tab);
        const std::string expected = l.substr(tab + 1);
        ++total;
        std::string text = testing::read_file((lib / path).string());
        std::string actual;
        if (!valid_utf8(text)) actual = "skip: not UTF-8";
        else actual = testing::describe_checked(text);
        const std::string ec = testing::result_class(expected);
        const std::string ac = testing::result_class(actual);
        const bool same = ec == ac && (ec != "tree" || expected == actual);
        if (ec == "skip") ++skipped;
        else if (ec == "tree") ++accepted;
        else ++rejected;
        if (same) {
            ++agreed;
        } else if (kKnownDifferences.count(path)) {
            ++known;
        } else if (first_failure.empty()) {
            first_failure = path + "\n" +
                            (ec != ac ? "  expected: " + expected.substr(0, 200) + "\n  actual:   " + actual.substr(0, 200)
                                      : testing::first_difference(expected, actual));
        }
    };
    while (fgets(buf, sizeof buf, p)) {
        line += buf;
        if (!line.empty() && line.back() == '\n') {
            line.pop_back();
            handle(line);
            line.clear();
        }
    }
    if (!line.empty()) handle(line);
    pclose(p);
    fs::remove(list);

    std::printf("stdlib differential: %zu of %zu files agree (%zu accepted, %zu rejected, %zu not UTF-8"
                " and skipped by both, %zu known differences)\n",
                agreed, total, accepted, rejected, skipped, known);
    EXPECT_EQ(total, files.size());
    EXPECT_EQ(agreed + known, total) << "first difference: " << first_failure;
}

// Mutated windows of the same library: mostly broken code, so the error classes (syntax,
// indentation, tab) get exercised far more than by the library itself. Trees holding an
// f-string are compared by class only: 3.9+ rejects some f-string fields 3.8 accepts (a bare
// starred expression), and then no reference for their positions exists.
TEST(StdlibDifferential, MutatedSnippetsAgreeWithCPython38) {
    const std::string py38 = find_python38();
    const std::string modern = find_modern_python();
    if (py38.empty() || modern.empty()) GTEST_SKIP() << "python3.8 or python3 (3.9+) missing";
    const std::string prefix = run(py38 + " -c \"import sys; print(sys.prefix)\"");
    const fs::path lib = fs::path(prefix.substr(0, prefix.find('\n'))) / "lib" / "python3.8";
    const fs::path dir = fs::temp_directory_path() / ("pyast_mutations_" + std::to_string(getpid()));
    fs::remove_all(dir);
    constexpr int kCount = 6000;
    run(modern + " " LINGWELL_SOURCE_DIR "/tests/pyast/fixtures/mutations.py 20261221 " +
        std::to_string(kCount) + " " + shell_path(lib) + " " + shell_path(dir));
    // Named by their file names, the reference running in their folder (as above).
    std::vector<std::string> files;
    for (const auto& e : fs::directory_iterator(dir)) files.push_back(e.path().filename().generic_string());
    std::sort(files.begin(), files.end());
    ASSERT_EQ(files.size(), static_cast<std::size_t>(kCount));
    const fs::path list = dir / "list.txt";
    write_list(list, files);
    const unsigned jobs = std::clamp(std::thread::hardware_concurrency() / 2, 1u, 6u);
    const std::string out = run("cd " + shell_path(dir) + " && " + modern + " " LINGWELL_SOURCE_DIR
                                "/tests/tools/ast_dump.py --reference " + py38 + " --jobs " + std::to_string(jobs) +
                                " --list " + shell_path(list));
    std::istringstream lines(out);
    std::string line;
    std::size_t total = 0, agreed = 0;
    std::map<std::string, std::size_t> classes;
    std::string first_failure;
    while (std::getline(lines, line)) {
        const auto tab = line.find('\t');
        const std::string path = line.substr(0, tab);
        const std::string expected = line.substr(tab + 1);
        const std::string actual = testing::describe_checked(testing::read_file((dir / path).string()));
        const std::string ec = testing::result_class(expected);
        ++total;
        ++classes[ec];
        const bool fstring = expected.find("\"JoinedStr\"") != std::string::npos;
        if (ec == testing::result_class(actual) && (ec != "tree" || fstring || expected == actual)) {
            ++agreed;
        } else if (first_failure.empty()) {
            first_failure = path + "\n" + testing::read_file((dir / path).string()) + "\n" +
                            testing::first_difference(expected, actual);
        }
    }
    fs::remove_all(dir);
    std::printf("mutation differential: %zu of %zu snippets agree (", agreed, total);
    for (const auto& [k, v] : classes) std::printf(" %s %zu", k.c_str(), v);
    std::printf(" )\n");
    EXPECT_EQ(total, static_cast<std::size_t>(kCount));
    EXPECT_EQ(agreed, total) << "first difference: " << first_failure;
}

}  // namespace
}  // namespace lingwell::pyast
