// Small helpers of the output tests: temporary folders, whole-file reads and writes, a private
// home and application-data folder, and finding the real peers (CPython, patch, msgfmt).
#pragma once


#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>

#include "support/posix.hpp"

namespace lingwell::testing {

namespace fs = std::filesystem;

class TempDir {
public:
    TempDir() {
        std::string tmpl = (fs::temp_directory_path() / "lingwell-output-XXXXXX").string();
        if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
        path_ = tmpl;
    }
    ~TempDir() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

inline void write_file(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

inline std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Sets an environment variable for the scope of the object.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() {
        if (old_) setenv(name_, old_->c_str(), 1);
        else unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

// HOME (Documents below it) and APPDATA inside one temporary folder; on Windows the home
// folder is USERPROFILE.
struct PrivateHome {
    TempDir dir;
    ScopedEnv home{"HOME", (dir.path() / "home").string()};
#ifdef _WIN32
    ScopedEnv profile{"USERPROFILE", (dir.path() / "home").string()};
#endif
    ScopedEnv appdata{"APPDATA", (dir.path() / "appdata").string()};
    PrivateHome() { fs::create_directories(dir.path() / "home" / "Documents"); }
};

inline bool have_program(const std::string& name) {
    return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

// Whether `python` names an interpreter that runs (a pyenv shim may exist without one).
inline bool python_runs(const std::string& python) {
    return std::system((python + " -c pass >/dev/null 2>&1").c_str()) == 0;
}

// CPython 3.8 when this machine has it, else empty.
inline std::string python38() {
    if (python_runs("python3.8")) return "python3.8";
    const char* pyenv38 = "/root/.pyenv/versions/3.8.18/bin/python3.8";
    return fs::exists(pyenv38) && python_runs(pyenv38) ? pyenv38 : "";
}

// CPython 3.8 when present, else python3; empty when neither runs.
inline std::string python_for_checks() {
    std::string p38 = python38();
    if (!p38.empty()) return p38;
    return python_runs("python3") ? "python3" : "";
}

// The test-only harness executable of this build.
inline fs::path harness_path() {
    return fs::path(LINGWELL_BINARY_DIR) / "tests" / "tools" / "lingwell-harness";
}

struct RunResult {
    int status;
    std::string output;
};

// Runs a shell command and returns its exit status and standard output.
inline RunResult run(const std::string& command) {
    RunResult r{-1, {}};
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return r;
    std::array<char, 4096> buf;
    std::size_t n;
    while ((n = std::fread(buf.data(), 1, buf.size(), pipe)) > 0) r.output.append(buf.data(), n);
    int status = pclose(pipe);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

inline std::string quoted(const fs::path& p) {
    std::string s = "'";
    for (char c : p.string()) {
        if (c == '\'') s += "'\\''";
        else s += c;
    }
    return s + "'";
}

}  // namespace lingwell::testing

// Tests that pin a clock or another test seam need a build with LINGWELL_TEST_SEAMS.
#ifdef LINGWELL_TEST_SEAMS
#define REQUIRE_SEAMS() (void)0
#else
#define REQUIRE_SEAMS() GTEST_SKIP() << "needs LINGWELL_TEST_SEAMS"
#endif
