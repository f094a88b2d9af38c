// Whole-file reads and crash-safe whole-file writes: a write goes to a temporary file in the
// target's folder that is renamed over the target, so a failed write leaves the old file intact.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace lingwell::platform {

// Writes `utf8_text` (line breaks as "\n") to `path`, each "\n" as CR LF on Windows, replacing
// the file atomically. Throws lingwell::Error naming the path on failure; the previous file (if
// any) is then unchanged and no temporary file is left behind.
void write_text_atomic(const std::filesystem::path& path, std::string_view utf8_text);

// The whole file as bytes. Throws lingwell::Error naming the path when it cannot be read.
std::string read_file(const std::filesystem::path& path);

}  // namespace lingwell::platform
