// Links as the operating system knows them: symbolic links on Linux, and on Windows the reparse
// points that stand for another name (symbolic links, junctions). Wine shows a host's symbolic
// link to a folder as a reparse point without a tag, which counts as a link too.
#include "platform/links.hpp"

#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#endif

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

std::string file_identity(const std::filesystem::path& path) {
#ifdef _WIN32
    // No access asked for: the identity is read even of a file another program holds open.
    const HANDLE handle = ::CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return {};
    BY_HANDLE_FILE_INFORMATION info;
    const bool read = ::GetFileInformationByHandle(handle, &info);
    ::CloseHandle(handle);
    if (!read) return {};
    return std::to_string(info.dwVolumeSerialNumber) + ":" +
           std::to_string((static_cast<unsigned long long>(info.nFileIndexHigh) << 32) | info.nFileIndexLow);
#else
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return {};
    return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
#endif
}

}  // namespace lingwell::platform
