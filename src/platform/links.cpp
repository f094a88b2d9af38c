// Links as the operating system knows them: symbolic links on Linux, and on Windows the reparse
// points that stand for another name (symbolic links, junctions). Wine shows a host's symbolic
// link to a folder as a reparse point without a tag, which counts as a link too.
#include "platform/links.hpp"

#include <vector>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

namespace lingwell::platform {

bool is_link(const std::filesystem::path& path) {
#ifdef _WIN32
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return false;
    WIN32_FIND_DATAW data;
    const HANDLE found = ::FindFirstFileW(path.c_str(), &data);
    if (found == INVALID_HANDLE_VALUE) return true;
    ::FindClose(found);
    // With FILE_ATTRIBUTE_REPARSE_POINT set, dwReserved0 holds the reparse tag.
    return data.dwReserved0 == 0 || IsReparseTagNameSurrogate(data.dwReserved0);
#else
    std::error_code ec;
    return std::filesystem::is_symlink(std::filesystem::symlink_status(path, ec));
#endif
}

std::error_code remove_tree(const std::filesystem::path& path) {
    namespace fs = std::filesystem;
    std::error_code ec;
#ifdef _WIN32
    if (is_link(path)) {
        // A link to a folder goes with RemoveDirectoryW, one to a file with DeleteFileW; neither
        // touches the target.
        if (::RemoveDirectoryW(path.c_str()) || ::DeleteFileW(path.c_str())) return {};
        return {static_cast<int>(::GetLastError()), std::system_category()};
    }
    const fs::file_status status = fs::symlink_status(path, ec);
    if (ec || !fs::exists(status)) return {};
    if (fs::is_directory(status)) {
        std::vector<fs::path> inside;
        for (fs::directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec)) inside.push_back(it->path());
        if (ec) return ec;
        for (const fs::path& p : inside)
            if (const std::error_code failed = remove_tree(p)) return failed;
    }
    fs::remove(path, ec);
#else
    fs::remove_all(path, ec);
#endif
    return ec;
}

}  // namespace lingwell::platform
