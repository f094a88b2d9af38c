// The one open project: its root, source texts, findings and languages, persisted as the
// project's review cache (one JSON file per project in the application-data folder), and the
// output and backup folders derived from the root.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "model/records.hpp"
#include "text/error.hpp"
#include "text/json.hpp"
#include "text/ordered_map.hpp"

namespace lingwell {

// The review cache file as a state last read or wrote it: whether it was there, its size and
// modification time, and a hash of its bytes. A save compares the file with it, so that one
// window never silently replaces what another window (or program) saved in the meantime.
struct CacheStamp {
    bool present = false;
    std::uintmax_t size = 0;
    std::filesystem::file_time_type mtime{};
    std::uint64_t hash = 0;  // content_hash of the bytes
    bool operator==(const CacheStamp&) const = default;
};

class ProjectState {
public:
    std::optional<std::filesystem::path> root_path;
    bool single_file_mode = true;
    OrderedMap<std::string> files;
    std::vector<StringFinding> findings;
    OrderedMap<Language> languages;
    std::optional<std::string> current_language_code;
    std::optional<std::filesystem::path> last_output_dir;

    // "untitled" without a root; otherwise a readable part, the canonical root with runs of
    // [^a-zA-Z0-9_.-] replaced by "_" (its last 133 characters), then "-" and the root's hash
    // (root_hash), so that roots which read alike (a_b and a/b, "My Project" and My_Project,
    // names in other scripts) never share a key. At most 150 characters.
    std::string project_key() const;

    // app_data_dir()/<project_key>.lingwell.json (creates the application-data folder), or
    // nullopt without a root. save() writes here.
    std::optional<std::filesystem::path> project_path() const;

    // The review cache load_for_root reads: project_path when that file exists; else the file
    // that versions before the hashed key wrote (the readable part alone, whole) when it exists
    // and its stored root_path names this root. That older file is never written again, so
    // the first save moves the project to its new name and leaves the old file as it was.
    std::optional<std::filesystem::path> existing_cache_path() const;

    // What project_path held when this state last read or wrote it; none while it never
    // looked (a state built by hand), and then saves compare nothing.
    mutable std::optional<CacheStamp> cache_stamp;

    // Takes the review cache as it is on disk now (a missing file too) for the one this state
    // knows: the next save replaces it without a question.
    void remember_cache_on_disk() const;

    // Whether another program wrote the review cache since cache_stamp was taken: the file is
    // there now with other bytes (or was missing then). A file that is gone counts as no
    // change, and so does a file touched with the same bytes. False without a stamp or root.
    bool cache_changed_on_disk() const;

    // Writes the review cache atomically (a failed save keeps the previous file) and stamps
    // what it wrote; nothing without a root. Throws CacheChangedError, writing nothing, when
    // cache_changed_on_disk(); lingwell::Error on any other failure.
    void save() const;

    // Sets root_path and single_file_mode, then fills files, findings, languages,
    // current_language_code and last_output_dir from existing_cache_path, in that order. false
    // when there is no cache file. A cache that cannot be used (not UTF-8 or JSON, a member or
    // record that does not fit, a stored root_path naming another folder) is first copied
    // aside, then reported as DamagedCacheError; fields set before the failing step keep their
    // new values. Other failures (the file cannot be read) throw lingwell::Error.
    bool load_for_root(const std::filesystem::path& root_path, bool single_file_mode);

    // documents_dir()/lingwell/<project>/<item>-<root_hash>; nothing created. Throws "No
    // project loaded.".
    std::filesystem::path output_dir() const;

    // Whether `dir` is this project's output folder: output_dir, or the folder the naming
    // rule before root_hash gave this root (so that Save still finds an output written then).
    bool owns_output_dir(const std::filesystem::path& dir) const;

    // app_data_dir()/backups/<project_key>, created. A backup folder under the key of earlier
    // versions is moved to the new name the first time, when that key's cache names this root.
    // Throws "No project loaded.".
    std::filesystem::path backup_dir() const;

    // 16 lower-case hex digits: FNV-1a (64 bit) of the canonical root's UTF-8 text. Fixed
    // across runs and platforms, unlike std::hash. "" without a root.
    std::string root_hash() const;

    // The review cache as the exact text save() writes ("\n" line breaks), and as a JSON value
    // (the same content; the text is written without building the value).
    std::string cache_text() const;
    json::Value to_cache_json() const;
    // Fills the state from a parsed cache object, as load_for_root does from the file's text.
    void load_cache_json(const json::Value& cache);

private:
    // documents_dir()/lingwell/<project>/<item>, the output folder before root_hash.
    std::filesystem::path earlier_output_dir() const;
};

// A review cache that exists but cannot be used. Its bytes were copied to `copy` before the
// report, so no later save can lose them; what() says why and names the copy.
class DamagedCacheError : public Error {
public:
    DamagedCacheError(const std::string& what, std::filesystem::path cache, std::filesystem::path copy)
        : Error(what), cache(std::move(cache)), copy(std::move(copy)) {}
    std::filesystem::path cache;
    std::filesystem::path copy;
};

// A save refused because another program changed the review cache since this state read or
// wrote it; what() names the file.
class CacheChangedError : public Error {
public:
    CacheChangedError(const std::string& what, std::filesystem::path cache) : Error(what), cache(std::move(cache)) {}
    std::filesystem::path cache;
};

// A 64-bit fingerprint of the bytes, fixed across runs and platforms: what the review cache's
// stamp and the catalog stamps compare to tell a changed file.
std::uint64_t content_hash(std::string_view bytes);

// The error text of output_dir and backup_dir without a root.
inline constexpr const char* NO_PROJECT_LOADED = "No project loaded.";

}  // namespace lingwell
