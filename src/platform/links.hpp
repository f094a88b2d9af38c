// Whether a path is itself a link. On Windows std::filesystem (mingw-w64's libstdc++) reports
// no symbolic links at all, so there a reparse point that stands for another name counts as one.
#pragma once

#include <filesystem>

namespace lingwell::platform {

// True when `path` itself (not what it points to) is a symbolic link; on Windows also a
// junction or any other name-surrogate reparse point. Cloud-file placeholders and other
// reparse points that hold the data themselves are no links. False when nothing is there.
bool is_link(const std::filesystem::path& path);

}  // namespace lingwell::platform
