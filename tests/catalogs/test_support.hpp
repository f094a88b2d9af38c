// Shared helpers of the catalog tests: a scratch folder per test, whole-file reads and writes,
// and running the real peers (GNU gettext's tools, Python's gettext module) as oracles.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "support/posix.hpp"

namespace catalogs_test {

namespace fs = std::filesystem;

inline std::string read_bytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

inline void write_bytes(const fs::path& p, const std::string& s) {
    fs::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << s;
}

inline fs::path fixture(const std::string& name) {
    return fs::path(LINGWELL_SOURCE_DIR) / "tests" / "catalogs" / "fixtures" / name;
}

struct RunResult {
    int status = -1;
    std::string out;  // stdout and stderr together
};

inline std::string shell_quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) {
        if (c == '\'')
            q += "'\\''";
        else
            q += c;
    }
    return q + "'";
}

inline RunResult run(const std::string& command) {
    RunResult r;
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return r;
    char buf[4096];
    std::size_t n;
    while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) r.out.append(buf, n);
    int st = pclose(pipe);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

inline bool have_tool(const std::string& name) {
    return run("command -v " + name + " >/dev/null").status == 0;
}

// A python3 for gettext checks: the one on PATH, else Debian's.
inline std::optional<std::string> python3() {
    if (have_tool("python3")) return std::string("python3");
    if (fs::exists("/usr/bin/python3")) return std::string("/usr/bin/python3");
    return std::nullopt;
}

#define REQUIRE_GETTEXT_TOOLS()                                                       \
    do {                                                                              \
        if (!::catalogs_test::have_tool("msgfmt") || !::catalogs_test::have_tool("msgunfmt")) \
            GTEST_SKIP() << "GNU gettext tools are not installed";                   \
    } while (0)

class ScratchDir : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "." + info->name();
        for (char& c : name)
            if (c == '/') c = '_';
        dir_ = fs::temp_directory_path() / ("lingwell-catalogs-" + std::to_string(::getpid())) / name;
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override {
        if (HasFailure()) return;  // kept for a look at what was written
        std::error_code ec;
        fs::remove_all(dir_, ec);
        fs::remove(dir_.parent_path(), ec);  // only when no other test of this process left one
    }
    fs::path dir_;
};

// msgfmt --check on a file; the output is returned for the failure message.
inline RunResult msgfmt_check(const fs::path& po) {
    return run("msgfmt --check -o /dev/null " + shell_quote(po.string()));
}

// The catalog of an MO file as msgunfmt prints it (sorted PO text).
inline RunResult msgunfmt(const fs::path& mo) {
    return run("msgunfmt --no-wrap " + shell_quote(mo.string()));
}

}  // namespace catalogs_test

#include "text/json.hpp"

namespace catalogs_test {

// Asks Python's gettext.GNUTranslations about an MO file (queries as fixtures/mo_lookup.py
// takes them). Fails the test and returns null when Python cannot load the file.
inline lingwell::json::Value python_lookup(const fs::path& mo, const lingwell::json::Value& queries) {
    auto py = python3();
    if (!py) {
        ADD_FAILURE() << "no python3";
        return {};
    }
    fs::path query_file = mo.parent_path() / (mo.filename().string() + ".queries.json");
    write_bytes(query_file, lingwell::json::dump(queries, {.indent = -1, .ensure_ascii = true}));
    RunResult r = run(*py + " " + shell_quote(fixture("mo_lookup.py").string()) + " " +
                      shell_quote(mo.string()) + " < " + shell_quote(query_file.string()));
    fs::remove(query_file);
    if (r.status != 0) {
        ADD_FAILURE() << "Python's gettext failed on " << mo << ":\n" << r.out;
        return {};
    }
    return lingwell::json::parse(r.out);
}

}  // namespace catalogs_test
