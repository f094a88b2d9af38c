// Environment variables and the user's folders, in UTF-8.
#include "platform/environment.hpp"

#include <cstdlib>
#include <system_error>
#include <vector>

#include "platform/windows_text.hpp"
#include "text/error.hpp"

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <pwd.h>
#include <unistd.h>
#endif

namespace lingwell::platform {

// Copies byte for byte into char8_t, the type that makes std::filesystem read the text as UTF-8. A
// plain char string would be read in the active code page on Windows.
std::filesystem::path path_from_utf8(std::string_view text) {
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

std::string path_to_utf8(const std::filesystem::path& path) {
    const std::u8string s = path.u8string();
    return std::string(s.begin(), s.end());
}

#ifdef _WIN32

using detail::widen;

std::optional<std::string> get_env(std::string_view name) {
    const std::wstring wname = widen(name);
    // A length of zero is ambiguous below, so the old error is cleared first; otherwise a leftover
    // code from an earlier call could make a variable look unset.
    SetLastError(0);
    DWORD n = GetEnvironmentVariableW(wname.c_str(), nullptr, 0);
    if (n == 0) {
        if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
        return std::string();
    }
    // The first call counts the terminator and the second does not: for "abc" they return 4 and 3,
    // and the resize drops the extra character.
    std::wstring buf(n, L'\0');
    n = GetEnvironmentVariableW(wname.c_str(), buf.data(), n);
    buf.resize(n);
    return path_to_utf8(std::filesystem::path(buf));
}

std::filesystem::path home_dir() {
    if (auto v = get_env("USERPROFILE"); v && !v->empty()) return path_from_utf8(*v);
    auto drive = get_env("HOMEDRIVE");
    auto hpath = get_env("HOMEPATH");
    // HOMEDRIVE holds the drive and HOMEPATH the rest, so "C:" and "\Users\me" join without a
    // separator.
    if (drive && hpath) return path_from_utf8(*drive + *hpath);
    throw Error("The home folder could not be determined.");
}

std::filesystem::path executable_dir() {
    std::vector<wchar_t> buf(MAX_PATH);
    for (;;) {
        DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
        if (n == 0) throw Error("The program's own folder could not be determined.");
        // A truncated name returns the full buffer size, so only a smaller count proves that the
        // path fitted. Otherwise the buffer doubles, from 260 to 520 and so on.
        if (n < buf.size()) return std::filesystem::path(std::wstring(buf.data(), n)).parent_path();
        buf.resize(buf.size() * 2);
    }
}

#else

std::optional<std::string> get_env(std::string_view name) {
    // The copy supplies the terminating null that getenv needs and a string_view does not promise.
    const char* v = std::getenv(std::string(name).c_str());
    if (!v) return std::nullopt;
    return std::string(v);
}

std::filesystem::path home_dir() {
    // An empty HOME counts as unset and falls through to the password database.
    if (const char* h = std::getenv("HOME"); h && *h) return std::filesystem::path(h);
    std::vector<char> buf(16384);
    passwd pw{};
    passwd* result = nullptr;
    // A user without an entry gives return code 0 and a null result, hence both checks. pw_dir
    // points into buf, so the path is built before buf goes away.
    if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &result) == 0 && result && result->pw_dir)
        return std::filesystem::path(result->pw_dir);
    throw Error("The home folder could not be determined.");
}

std::filesystem::path executable_dir() {
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) throw Error("The program's own folder could not be determined.");
    return exe.parent_path();
}

#endif

std::string local_time_stamp(std::time_t when) {
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &when);
#else
    localtime_r(&when, &local);
#endif
    char buf[32];
    // The stamp takes 15 characters for a four-digit year, well within the buffer; strftime
    // returns the length without the terminator.
    const std::size_t n = std::strftime(buf, sizeof buf, "%Y%m%d-%H%M%S", &local);
    return std::string(buf, n);
}

}  // namespace lingwell::platform
