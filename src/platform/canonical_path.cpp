// canonical_path: std::filesystem's weakly_canonical, and on Windows the existing part's name
// as the file system reports it (GetFinalPathNameByHandleW), which mingw's libstdc++ does not
// ask for: it keeps the caller's spelling of each name.
#include "platform/canonical_path.hpp"

#include <string>
#include <system_error>
#include <vector>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

namespace fs = std::filesystem;

namespace lingwell::platform {

namespace {

#ifdef _WIN32
// The name the file system reports for the existing file or folder `path`; empty when it
// cannot say.
fs::path reported_name(const fs::path& path) {
    HANDLE h = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return {};
    std::wstring name(MAX_PATH, L'\0');
    DWORD n = GetFinalPathNameByHandleW(h, name.data(), static_cast<DWORD>(name.size()), FILE_NAME_NORMALIZED);
    if (n >= name.size()) {
        name.resize(n + 1);
        n = GetFinalPathNameByHandleW(h, name.data(), static_cast<DWORD>(name.size()), FILE_NAME_NORMALIZED);
    }
    CloseHandle(h);
    if (n == 0 || n >= name.size()) return {};
    name.resize(n);
    // The answer is a long-path name: \\?\C:\... or \\?\UNC\server\share\...
    if (name.starts_with(L"\\\\?\\UNC\\")) return fs::path(L"\\\\" + name.substr(8));
    if (name.starts_with(L"\\\\?\\")) return fs::path(name.substr(4));
    return fs::path(name);
}
#endif

}  // namespace

fs::path canonical_path(const fs::path& path) {
    std::error_code ec;
    fs::path abs = fs::absolute(path, ec);
    if (ec) abs = path;
    fs::path canon = fs::weakly_canonical(abs, ec);
    if (ec) return abs.lexically_normal();
#ifdef _WIN32
    // The longest part that exists takes the reported name; the rest keeps its spelling.
    fs::path existing = canon;
    std::vector<fs::path> rest;  // innermost last
    while (!fs::exists(existing, ec)) {
        if (!existing.has_relative_path()) return canon;
        rest.push_back(existing.filename());
        existing = existing.parent_path();
    }
    fs::path reported = reported_name(existing);
    if (reported.empty()) return canon;
    for (auto it = rest.rbegin(); it != rest.rend(); ++it) reported /= *it;
    return reported;
#else
    return canon;
#endif
}

}  // namespace lingwell::platform
