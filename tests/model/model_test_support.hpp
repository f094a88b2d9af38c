// Shared pieces of the model tests: a scratch APPDATA/HOME per test and CPython as the oracle
// for the JSON files the model writes.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/home_folder.hpp"
#include "support/platform_text.hpp"
#include "support/posix.hpp"

namespace lingwell::testing_support {

namespace fs = std::filesystem;

inline std::string shell_quote(const std::string& s) {
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

inline bool have_python() { return std::system("command -v python3 >/dev/null 2>&1") == 0; }

// What python3's json.dump(json.load(f), f2, indent=2, ensure_ascii=...) writes for `path`
// through a text-mode file: with the platform's line ends, as CPython on Windows writes them.
inline std::string python_rewrite(const fs::path& path, bool ensure_ascii) {
    const std::string script =
        "import json, sys\n"
        "with open(sys.argv[1], encoding='utf-8') as f: data = json.load(f)\n"
        "sys.stdout.buffer.write(json.dumps(data, indent=2, ensure_ascii=" +
        std::string(ensure_ascii ? "True" : "False") + ").encode('utf-8'))\n";
    std::string command = "python3 -c " + shell_quote(script) + " " + shell_quote(path.string());
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p) return out;
    char buf[65536];
    while (std::size_t n = std::fread(buf, 1, sizeof buf, p)) out.append(buf, n);
    if (pclose(p) != 0) ADD_FAILURE() << "python3 failed on " << path;
    return platform_text::line_ends(out);
}

// Points APPDATA and the home folder (HOME; USERPROFILE on Windows) at a fresh scratch folder
// for one test and restores them afterwards.
class ScratchHome : public ::testing::Test {
protected:
    void SetUp() override {
        std::string tmpl = (fs::temp_directory_path() / "lingwell-model-XXXXXX").string();
        dir_ = mkdtemp(tmpl.data());
        for (const char* name : {"APPDATA", home_folder::variable}) {
            const char* v = std::getenv(name);
            saved_.emplace_back(name, v ? std::optional<std::string>(v) : std::nullopt);
        }
        fs::create_directories(dir_ / "home");
        setenv("APPDATA", (dir_ / "appdata").c_str(), 1);
        setenv(home_folder::variable, (dir_ / "home").c_str(), 1);
    }
    void TearDown() override {
        for (auto& [name, value] : saved_) {
            if (value) setenv(name.c_str(), value->c_str(), 1);
            else unsetenv(name.c_str());
        }
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    fs::path app_data() const { return dir_ / "appdata" / "Ashgrove Labs" / "Lingwell"; }
    fs::path dir_;

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace lingwell::testing_support
