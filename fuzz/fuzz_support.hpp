// What the libFuzzer targets share: a failed property that stops the run with its reason, a
// throw-away home folder for targets that reach the user's folders, and a JSON comparison that
// counts NaN as equal to itself.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "text/json.hpp"

namespace lingwell::fuzz {

// Ends the run as a crash, so libFuzzer keeps the input that broke the property.
[[noreturn]] inline void fail(std::string_view what) {
    std::fprintf(stderr, "property failed: %.*s\n", static_cast<int>(what.size()), what.data());
    std::abort();
}

inline void check(bool ok, std::string_view what) {
    if (!ok) fail(what);
}

// A fresh folder below the system's temporary folder, made the process's HOME (and nothing
// else: no APPDATA), so application data, documents and output land inside it. Removed at
// exit. Call once, before the first input.
inline const std::filesystem::path& temp_home() {
    // Never destroyed, so the exit handler below can still read it.
    static const std::filesystem::path& home = *new std::filesystem::path([] {
        std::string pattern = (std::filesystem::temp_directory_path() / "lingwell-fuzz-XXXXXX").string();
        if (!mkdtemp(pattern.data())) fail("no temporary folder");
        std::filesystem::path dir = std::filesystem::path(pattern) / "home";
        std::filesystem::create_directories(dir / "Documents");
        setenv("HOME", dir.c_str(), 1);
        unsetenv("APPDATA");
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(temp_home().parent_path(), ec);
        });
        return dir;
    }());
    return home;
}

// Structural equality where a NaN equals a NaN and 0.0 differs from -0.0, so a value that
// survives a write and a read compares equal to itself.
inline bool same_json(const json::Value& a, const json::Value& b) {
    if (a.storage().index() != b.storage().index()) return false;
    if (a.is_double()) {
        const double x = a.as_double(), y = b.as_double();
        if (std::isnan(x) || std::isnan(y)) return std::isnan(x) && std::isnan(y);
        return x == y && std::signbit(x) == std::signbit(y);
    }
    if (a.is_array()) {
        const auto &x = a.as_array(), &y = b.as_array();
        if (x.size() != y.size()) return false;
        for (std::size_t i = 0; i < x.size(); ++i)
            if (!same_json(x[i], y[i])) return false;
        return true;
    }
    if (a.is_object()) {
        const auto &x = a.as_object(), &y = b.as_object();
        if (x.size() != y.size()) return false;
        auto i = x.begin();
        auto j = y.begin();
        for (; i != x.end(); ++i, ++j)
            if (i->first != j->first || !same_json(i->second, j->second)) return false;
        return true;
    }
    return a == b;
}

}  // namespace lingwell::fuzz
