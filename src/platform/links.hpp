// Whether a path is a link: a symbolic link, and on Windows any reparse point (symbolic link,
// junction, mount point), which a write through it would follow out of its folder. mingw's
// libstdc++ sees none of them: its symlink_status reads the target.
#pragma once

#include <filesystem>

namespace lingwell::platform {

// False for a path that does not exist or cannot be asked about.
bool is_link(const std::filesystem::path& path);

}  // namespace lingwell::platform
