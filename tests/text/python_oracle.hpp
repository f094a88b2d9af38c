// Runs CPython as the reference for the text tests; tests skip when no python3 is on PATH.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <unistd.h>

namespace lingwell::testing {

inline bool have_python() {
    static const bool found = std::system("python3 -c 'import sys' >/dev/null 2>&1") == 0;
    return found;
}

inline std::string fixture(const std::string& name) {
    return std::string(LINGWELL_SOURCE_DIR) + "/tests/text/fixtures/" + name;
}

inline std::string shell_quote(const std::string& s) {
    std::string out = "'";
    for (char c : s) {
        if (c == '\'') {
            out += "'\\''";
        } else {
            out += c;
        }
    }
    return out + "'";
}

inline std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void write_file(const std::filesystem::path& path, const std::string& data) {
    std::ofstream out(path, std::ios::binary);
    out << data;
}

// A fresh empty folder below gtest's temporary folder, one per process (ctest runs the tests
// of one executable in parallel processes).
inline std::filesystem::path fresh_dir(const std::string& name) {
    auto dir = std::filesystem::path(::testing::TempDir()) /
               ("lingwell-text-" + name + "-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

// Runs `python3 script args...` with stdin from `input`; returns its standard output.
inline std::string run_python(const std::string& script, const std::string& args, const std::string& input,
                              const std::string& name) {
    auto dir = fresh_dir("py-" + name);
    write_file(dir / "in", input);
    std::string cmd = "python3 " + shell_quote(script) + " " + args + " < " + shell_quote((dir / "in").string()) +
                      " > " + shell_quote((dir / "out").string());
    int rc = std::system(cmd.c_str());
    EXPECT_EQ(rc, 0) << cmd;
    std::string out = read_file(dir / "out");
    std::filesystem::remove_all(dir);
    return out;
}

}  // namespace lingwell::testing
