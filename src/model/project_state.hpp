// The one open project: its root, source texts, findings and languages, persisted as the
// project's review cache (one JSON file per project in the application-data folder), and the
// output and backup folders derived from the root.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "model/records.hpp"
#include "text/json.hpp"
#include "text/ordered_map.hpp"

namespace lingwell {

class ProjectState {
public:
    std::optional<std::filesystem::path> root_path;
    bool single_file_mode = true;
    OrderedMap<std::string> files;
    std::vector<StringFinding> findings;
    OrderedMap<Language> languages;
    std::optional<std::string> current_language_code;
    std::optional<std::filesystem::path> last_output_dir;

    // "untitled" without a root; otherwise the canonical root with runs of [^a-zA-Z0-9_.-]
    // replaced by "_", its last 150 characters.
    std::string project_key() const;

    // app_data_dir()/<project_key>.lingwell.json (creates the application-data folder), or
    // nullopt without a root.
    std::optional<std::filesystem::path> project_path() const;

    // Writes the review cache atomically (a failed save keeps the previous file); nothing
    // without a root. Throws lingwell::Error on failure.
    void save() const;

    // Sets root_path and single_file_mode, then fills files, findings, languages,
    // current_language_code and last_output_dir from the cache, in that order. false when there
    // is no cache file; throws lingwell::Error for a damaged one (fields set before the failing
    // step keep their new values).
    bool load_for_root(const std::filesystem::path& root_path, bool single_file_mode);

    // documents_dir()/lingwell/<project>/<item>; nothing created. Throws "No project loaded.".
    std::filesystem::path output_dir() const;

    // app_data_dir()/backups/<project_key>, created. Throws "No project loaded.".
    std::filesystem::path backup_dir() const;

    // The review cache as the exact text save() writes ("\n" line breaks), and as a JSON value
    // (the same content; the text is written without building the value).
    std::string cache_text() const;
    json::Value to_cache_json() const;
    // Fills the state from a parsed cache object, as load_for_root does from the file's text.
    void load_cache_json(const json::Value& cache);
};

// The error text of output_dir and backup_dir without a root.
inline constexpr const char* NO_PROJECT_LOADED = "No project loaded.";

}  // namespace lingwell
