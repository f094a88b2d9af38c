// The few POSIX calls the tests use (mkdtemp, setenv, unsetenv, popen and system with their exit
// status, getuid), for the Windows build too: there they map onto the C runtime, std::filesystem
// and the host bridge, so a test file includes this instead of <unistd.h> and <sys/wait.h> and
// needs no #ifdef of its own. The Windows build includes it into every test source.
#pragma once

#include <cstdio>
#include <cstdlib>

#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#else
#include <io.h>

#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <system_error>

#include "support/host_bridge.hpp"

// _pclose returns the exit code itself; nothing ends by a signal.
#ifndef WIFEXITED
#define WIFEXITED(status) ((status) != -1)
#define WEXITSTATUS(status) (status)
#endif
#ifndef X_OK
#define X_OK 0  // Windows has no execute bit: existence is what can be asked
#endif

// Replaces the trailing XXXXXX of `tmpl` and creates that folder; nullptr when none could be made.
inline char* mkdtemp(char* tmpl) {
    std::string pattern(tmpl);
    const auto at = pattern.rfind("XXXXXX");
    if (at == std::string::npos || at + 6 != pattern.size()) return nullptr;
    static const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device seed;
    std::mt19937 random(seed());
    for (int attempt = 0; attempt < 100; ++attempt) {
        for (std::size_t i = 0; i < 6; ++i) tmpl[at + i] = letters[random() % (sizeof letters - 1)];
        const std::string name(tmpl);
        std::error_code ec;
        if (std::filesystem::create_directory(std::filesystem::path(std::u8string(name.begin(), name.end())), ec))
            return tmpl;
    }
    return nullptr;
}

// Values are UTF-8 (or a path's own wide text), as everywhere in the program.
inline std::wstring lingwell_wide(const char* utf8) {
    const std::string s(utf8);
    return std::filesystem::path(std::u8string(s.begin(), s.end())).wstring();
}

inline int setenv(const char* name, const wchar_t* value, int overwrite) {
    if (!overwrite && _wgetenv(lingwell_wide(name).c_str()) != nullptr) return 0;
    return _wputenv_s(lingwell_wide(name).c_str(), value);
}

inline int setenv(const char* name, const char* value, int overwrite) {
    return setenv(name, lingwell_wide(value).c_str(), overwrite);
}

// An empty value removes the variable on Windows.
inline int unsetenv(const char* name) { return _wputenv_s(lingwell_wide(name).c_str(), L""); }

inline std::map<FILE*, int>& lingwell_host_popen_status() {
    static std::map<FILE*, int> statuses;
    return statuses;
}

// popen, pclose and system run POSIX shell commands on this machine through the host bridge,
// as the Linux build runs them (Wine's own cmd knows neither the shell nor the programs).
inline FILE* lingwell_host_popen(const char* command, const char* mode) {
    if (mode == nullptr || mode[0] != 'r') return nullptr;
    auto [status, output] = lingwell_host_bridge::run(command);
    // The output is read back through a scratch file removed on close ("D").
    const std::filesystem::path file = std::filesystem::temp_directory_path() /
                                       ("lingwell-popen-" + std::to_string(std::random_device()()));
    FILE* f = _wfopen(file.c_str(), L"w+bD");
    if (f == nullptr) return nullptr;
    std::fwrite(output.data(), 1, output.size(), f);
    std::rewind(f);
    lingwell_host_popen_status()[f] = status;
    return f;
}

inline int lingwell_host_pclose(FILE* f) {
    auto& statuses = lingwell_host_popen_status();
    const auto it = statuses.find(f);
    const int status = it == statuses.end() ? -1 : it->second;
    if (it != statuses.end()) statuses.erase(it);
    std::fclose(f);
    return status;
}

inline int lingwell_host_system(const char* command) {
    if (command == nullptr) return 1;
    return lingwell_host_bridge::run(command).first;
}
namespace std {
using ::lingwell_host_system;
}
#undef popen
#undef pclose
#define popen lingwell_host_popen
#define pclose lingwell_host_pclose
#define system lingwell_host_system

// Folder permission bits do not stop a write on Windows, as they do not stop root on Linux.
inline int getuid() { return 0; }
#endif
