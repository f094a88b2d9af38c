// Whether a path is itself a link, removing a tree without following one, and what a path
// reaches. On Windows std::filesystem (mingw-w64's libstdc++) reports no symbolic links at
// all, so there a reparse point that stands for another name counts as one.
#pragma once

#include <filesystem>
#include <string>
#include <system_error>

namespace lingwell::platform {

// True when `path` itself (not what it points to) is a symbolic link; on Windows also a
// junction or any other name-surrogate reparse point. Cloud-file placeholders and other
// reparse points that hold the data themselves are no links. False when nothing is there.
bool is_link(const std::filesystem::path& path);

// Removes `path` and, for a folder, everything inside it, as std::filesystem::remove_all does
// on Linux: a link anywhere in the tree is removed by itself, never followed (remove_all under
// mingw-w64 takes a link to a folder for the folder and empties what it points to). Nothing at
// `path` is no failure.
std::error_code remove_tree(const std::filesystem::path& path);

// Which file or folder `path` reaches, through any links on the way: two paths with the same
// identity reach the same one. Empty when it cannot be read.
std::string file_identity(const std::filesystem::path& path);

}  // namespace lingwell::platform
