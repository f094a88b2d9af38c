// A path made absolute and canonical as the file system names it: links resolved, "." and ".."
// gone, and for the part that exists the name the file system reports (on Windows, where a
// folder is found by any case of its name, the case it was created with).
#pragma once

#include <filesystem>

namespace lingwell::platform {

// Never throws: a path that cannot be resolved comes back absolute and lexically normal.
std::filesystem::path canonical_path(const std::filesystem::path& path);

}  // namespace lingwell::platform
