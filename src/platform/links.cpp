// Links as the operating system knows them: symbolic links on Linux, and on Windows the reparse
// points that stand for another name (symbolic links, junctions). Wine shows a host's symbolic
// link to a folder as a reparse point without a tag, which counts as a link too.
#include "platform/links.hpp"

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

}  // namespace lingwell::platform
