// Whole-file reads and crash-safe whole-file writes: a write goes to a new temporary file in the
// target's folder, is flushed to the disk and then renamed over the target, so a failed or
// interrupted write leaves the old file as it was, and a file shared through a hard link (a
// snapshot made with `cp -al`) is replaced, never changed in place.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <system_error>

namespace lingwell::platform {

// What a write does when the target itself is a symbolic link: replace the link by the new file
// (the tool's own folders, where a link is never the tool's), or write the file it points to (a
// file the user chose, whose link is theirs).
enum class FinalLink { replace, follow };

// Replaces `path` with `bytes` as they are. Returns the system's error (and leaves the old file
// and no temporary file behind) on failure. After a success, temporary files that an earlier
// writer of the same target left behind when it died are removed.
std::error_code replace_file(const std::filesystem::path& path, std::string_view bytes,
                             FinalLink final_link = FinalLink::replace);

// replace_file for one of many files written together: atomic all the same, but neither flushed
// nor followed by the look for stale temporary files; the caller flushes the batch at once with
// flush_file_system (and cleans its folders itself).
std::error_code replace_file_unflushed(const std::filesystem::path& path, std::string_view bytes);

// replace_file, throwing lingwell::Error "Could not write PATH: REASON" on failure.
void write_file_atomic(const std::filesystem::path& path, std::string_view bytes,
                       FinalLink final_link = FinalLink::replace);

// Writes `utf8_text` (line breaks as "\n") to `path`, each "\n" as CR LF on Windows, replacing
// the file atomically. Throws lingwell::Error naming the path on failure; the previous file (if
// any) is then unchanged and no temporary file is left behind.
void write_text_atomic(const std::filesystem::path& path, std::string_view utf8_text,
                       FinalLink final_link = FinalLink::replace);

// The system's text for an error code ("No space left on device").
std::string error_text(const std::error_code& ec);

// Whether `name` is the name of a temporary file made for a target named `*base` (the target's
// name, ".tmp-" and ten letters or digits); `base` receives the target's name.
bool is_temporary_name(std::string_view name, std::string* base = nullptr);

// A free temporary name beside `target` (nothing is created).
std::filesystem::path temporary_sibling(const std::filesystem::path& target);

#ifndef _WIN32
// Creates a new temporary file beside `target` for writing, locked for as long as it is open (the
// lock tells a later cleaner that its writer is alive), and returns its descriptor with its path
// in `tmp`; -1 with the reason in `err` when none can be created.
int open_temporary_file(const std::filesystem::path& target, std::filesystem::path& tmp, std::error_code& err);
#endif

// Removes the temporary files of `target` in its folder whose writer is gone (a live writer
// holds a lock on its file). Never throws.
void remove_stale_temporaries(const std::filesystem::path& target);

// Removes `file` when it is a temporary file (by its name) whose writer is gone; whether it did.
bool remove_stale_temporary(const std::filesystem::path& file);

// Renames `from` over `to`, replacing a file (or an empty folder) there, and flushes the folder
// entry.
std::error_code rename_replacing(const std::filesystem::path& from, const std::filesystem::path& to);

// Renames `from` to `to`, failing with "file exists" when anything stands at `to`.
std::error_code rename_no_replace(const std::filesystem::path& from, const std::filesystem::path& to);

// Swaps the two existing entries `a` and `b` in one step; "function not supported" where the
// system or the file system cannot.
std::error_code exchange_paths(const std::filesystem::path& a, const std::filesystem::path& b);

// Makes the entries of the folder `dir` durable (a no-op where the system has no such call).
std::error_code flush_folder(const std::filesystem::path& dir);

// Makes every written file of the file system that holds `path` durable, for a batch of files
// written without flushing each (a no-op where the system lacks it).
std::error_code flush_file_system(const std::filesystem::path& path);

// Copies `file` (whose bytes are `bytes`) to "<name>.damaged-<stamp>" beside it before the
// program reads it as empty or replaces it, and returns the copy; an earlier copy with the same
// bytes is reused, so meeting the same damaged file again adds nothing. Throws lingwell::Error
// when no copy can be made.
std::filesystem::path keep_damaged_copy(const std::filesystem::path& file, const std::string& bytes);

// The whole file as bytes. Throws lingwell::Error naming the path when it cannot be read.
std::string read_file(const std::filesystem::path& path);

#ifdef LINGWELL_TEST_SEAMS
// Called with the target of every file write (replace_file and the output's file copies) before
// its data are written; a non-zero result fails that write with this errno value after half of
// the data went out, as a disk that fills up does. An empty function ends the injection.
void set_write_fault_for_testing(std::function<int(const std::filesystem::path& target)> fault);
#endif

// The fault the test seam injects into a write of `target` (0: none; always 0 without seams).
int injected_write_fault(const std::filesystem::path& target);

}  // namespace lingwell::platform
