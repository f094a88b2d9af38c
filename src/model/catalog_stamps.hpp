// Fingerprints of the files a project's Apply and Save wrote into its output folder (the
// language catalogs), kept beside the review cache as <project_key>.catalogs.json, so that a
// catalog edited since (in the catalog editor, or by hand) is not silently written over.
#pragma once

#include <filesystem>
#include <string>

#include "text/ordered_map.hpp"

namespace lingwell {

class ProjectState;

class CatalogStamps {
public:
    // The stamps of the state's project; empty without a root, a file, or when the file cannot
    // be read (then nothing is known and nothing is asked).
    static CatalogStamps load(const ProjectState& state);

    // Whether `file` is one Lingwell wrote and it changed since: a stamp is known for it and the
    // file is there with other bytes. A file without a stamp, or gone, counts as unchanged.
    bool changed_since_written(const std::filesystem::path& file) const;

    // Takes `file` as it is now as written by Lingwell; a missing file drops its stamp.
    void record(const std::filesystem::path& file);

    // Writes the stamps atomically. Throws lingwell::Error.
    void save(const ProjectState& state) const;

    // app_data_dir()/<project_key>.catalogs.json; throws "No project loaded." without a root.
    static std::filesystem::path stamps_path(const ProjectState& state);

private:
    OrderedMap<std::string> hashes_;  // absolute path text -> 16 hex digits of content_hash
};

}  // namespace lingwell
