// Internal file-system helpers of the output folder: text files with the platform's line ends,
// folder trees copied with their modification times, the backup time stamp, path containment.
#pragma once

#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace lingwell::output {

// Writes `text` as UTF-8 without a byte-order mark, each LF as the platform's line end,
// replacing an existing file. Throws lingwell::Error naming the file.
void write_text_file(const std::filesystem::path& path, std::string_view text);

// Copies the folder `from` with every sub-folder and file (contents and modification times) to
// the new folder `to`, whose parent must exist. Fails without copying when `to` exists.
// Throws lingwell::Error.
void copy_tree(const std::filesystem::path& from, const std::filesystem::path& to);

// Makes the existing folder `to` a copy of the folder `from`: entries whose name `skip` accepts
// left out at every depth, symbolic links copied as links (never followed, in either tree),
// files whose size and modification time already match left as they are, other files copied
// with their times, and every entry of `to` without a counterpart removed. The relative paths
// of `overlay` (files the caller writes next) are not copied. No write goes through a link
// found in `to`: a link where a folder or file belongs is removed first. Throws lingwell::Error.
void sync_tree(const std::filesystem::path& from, const std::filesystem::path& to,
               const std::function<bool(std::string_view name)>& skip,
               const std::vector<std::filesystem::path>& overlay);

// The path of `rel` below `root`, ready for writing a file without following a link: every
// folder on the way created, or replaced by a real folder where a link or a file stands; a link
// or folder at the file's own place removed. `root` itself must be a real folder.
std::filesystem::path prepare_write_target(const std::filesystem::path& root, const std::filesystem::path& rel);

// The local time as "%Y%m%d-%H%M%S".
std::string local_timestamp();

// Whether `inner` is `outer` or lies below it (both made canonical as far as they exist).
bool path_within(const std::filesystem::path& inner, const std::filesystem::path& outer);

// The text form of a path for messages (UTF-8).
std::string path_text(const std::filesystem::path& path);

#ifdef LINGWELL_TEST_SEAMS
// Replaces the clock behind local_timestamp (an empty function restores the real clock).
void set_clock_for_testing(std::function<std::time_t()> now);
#endif

}  // namespace lingwell::output
