// Internal file-system helpers of the output folder: text files replaced whole, folder trees
// copied with their modification times, the mirror of the project folder with the record of
// what an Apply wrote, the backup time stamp, link checks and path containment.
#pragma once

#include <ctime>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace lingwell::output {

// Writes `text` as UTF-8 without a byte-order mark, each LF as the platform's line end,
// replacing an existing file atomically (a new file renamed over it). Throws lingwell::Error
// naming the file and the system's reason; the old file then stays as it was. The file is not
// flushed by itself: Apply flushes all it wrote at once (platform::flush_file_system).
void write_text_file(const std::filesystem::path& path, std::string_view text);

// Copies the folder `from` with every sub-folder and file (contents and modification times) to
// the new folder `to`, whose parent must exist. Fails without copying when `to` exists. The
// temporary files of writers (see platform::is_temporary_name) are left out, and the files are
// not flushed one by one (see platform::flush_file_system). Throws lingwell::Error.
void copy_tree(const std::filesystem::path& from, const std::filesystem::path& to);

// The record an Apply keeps in the top of its output folder: the relative paths of every file,
// link and folder it wrote there, and whether it finished. A later Apply removes only what this
// record names (and links), so files the user or another program put into the output stay.
struct OutputManifest {
    std::set<std::filesystem::path> entries;
    bool complete = true;
};

// The record's file name in the output folder; the mirror never copies a source entry so named.
inline constexpr std::string_view MANIFEST_NAME = ".lingwell-output";

// The record of `out`; none when there is none (an output written by an earlier version) or it
// cannot be read.
std::optional<OutputManifest> read_manifest(const std::filesystem::path& out);

// Replaces the record of `out`. Throws lingwell::Error.
void write_manifest(const std::filesystem::path& out, const OutputManifest& manifest);

// Makes the existing folder `to` a copy of the folder `from`: entries whose name `skip` accepts
// left out at every depth, symbolic links copied as links (never followed, in either tree),
// files whose size and modification time already match left as they are, other files copied
// with their times through a temporary file renamed over the old one (so each file is always
// the old or the new one). An entry of `to` without a counterpart is removed when `previous`
// (relative paths an earlier Apply wrote) names it, when it is a symbolic link, or when it is a
// temporary file a dead writer left; anything else there stays. The relative paths of `overlay`
// (files the caller writes next) are neither copied nor removed, nor are the folders on their
// way. No write goes through a link found in `to`: a link where a folder or file belongs is
// removed first. Every relative path the copy holds afterwards is added to `written`. Throws
// lingwell::Error.
void sync_tree(const std::filesystem::path& from, const std::filesystem::path& to,
               const std::function<bool(std::string_view name)>& skip,
               const std::vector<std::filesystem::path>& overlay,
               const std::set<std::filesystem::path>& previous = {},
               std::set<std::filesystem::path>* written = nullptr);

// The path of `rel` below `root`, ready for writing a file without following a link: every
// folder on the way created, or replaced by a real folder where a link or a file stands; a link
// or folder at the file's own place removed. `root` itself must be a real folder.
std::filesystem::path prepare_write_target(const std::filesystem::path& root, const std::filesystem::path& rel);

// The first symbolic link among `top` and every existing component from it down to `path`
// (which lies below `top`); none when there is none.
std::optional<std::filesystem::path> first_link_from(const std::filesystem::path& top, const std::filesystem::path& path);

// The current time in UTC as "%Y%m%d-%H%M%SZ": the stamp of new backups, which a change of time
// zone or daylight-saving time does not move.
std::string utc_timestamp();

// Whether `inner` is `outer` or lies below it (both made canonical as far as they exist).
bool path_within(const std::filesystem::path& inner, const std::filesystem::path& outer);

// The text form of a path for messages (UTF-8).
std::string path_text(const std::filesystem::path& path);

#ifdef LINGWELL_TEST_SEAMS
// Replaces the clock behind utc_timestamp (an empty function restores the real clock).
void set_clock_for_testing(std::function<std::time_t()> now);
#endif

}  // namespace lingwell::output
