// Making and removing symbolic links in tests on Linux and on Windows. Windows makes them
// without privileges in developer mode only; Wine's CreateSymbolicLinkW reports success and
// makes nothing, so a link is looked for after it was made, and else made by the host through
// the host bridge (Wine shows a host's link to a folder as the reparse point a Windows link is).
#pragma once

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

#include <cstdlib>
#include <filesystem>
#include <string>

namespace test_links {

#ifdef _WIN32
inline std::string host_quoted(const std::filesystem::path& p) { return "'" + p.string() + "'"; }
#endif

// Makes a symbolic link at `link` to `target`; false where this system cannot.
inline bool make_link(const std::filesystem::path& target, const std::filesystem::path& link, bool folder) {
#ifndef _WIN32
    if (folder) std::filesystem::create_directory_symlink(target, link);
    else std::filesystem::create_symlink(target, link);
    return true;
#else
    const DWORD flags = (folder ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0) | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE;
    if (::CreateSymbolicLinkW(link.c_str(), target.c_str(), flags) &&
        ::GetFileAttributesW(link.c_str()) != INVALID_FILE_ATTRIBUTES)
        return true;
    return std::system(("ln -s " + host_quoted(target) + " " + host_quoted(link)).c_str()) == 0;
#endif
}

// Removes the link at `link` itself, never what it points to.
inline bool remove_link(const std::filesystem::path& link) {
#ifndef _WIN32
    std::error_code ec;
    return std::filesystem::remove(link, ec);
#else
    if (::RemoveDirectoryW(link.c_str()) || ::DeleteFileW(link.c_str())) return true;
    return std::system(("rm " + host_quoted(link)).c_str()) == 0;
#endif
}

}  // namespace test_links

// Makes the link, or skips the test where this system makes none (Windows outside developer
// mode, with no host bridge).
#define MAKE_LINK_OR_SKIP(target, link, folder)                              \
    do {                                                                     \
        if (!test_links::make_link(target, link, folder))                    \
            GTEST_SKIP() << "this system makes no symbolic links";           \
    } while (false)
