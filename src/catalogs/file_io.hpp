// Whole-file reads and writes of the catalog code, with the failure texts shown to the user.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/atomic_file.hpp"

namespace lingwell::catalogs::detail {

// Creates `folder` and its missing parents; an existing folder is fine.
void create_folders(const std::filesystem::path& folder);

// Replaces `path` with `bytes` as they are, atomically: on failure the old file stays as it was
// and the message names the system's reason.
void write_binary_file(const std::filesystem::path& path, std::string_view bytes,
                       platform::FinalLink final_link = platform::FinalLink::replace);

// Replaces `path` with UTF-8 text, each "\n" as the platform's line end, atomically. Text that
// is not valid UTF-8 fails before the file is touched.
void write_text_file(const std::filesystem::path& path, std::string_view text,
                     platform::FinalLink final_link = platform::FinalLink::replace);

// The whole file as bytes.
std::string read_binary_file(const std::filesystem::path& path);

// The text of a path for messages.
std::string path_text(const std::filesystem::path& path);

}  // namespace lingwell::catalogs::detail
