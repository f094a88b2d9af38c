// The catalog stamps file: one JSON object from each written file's path to the fingerprint of
// the bytes Lingwell wrote there.
#include "model/catalog_stamps.hpp"

#include <system_error>

#include "app/names.hpp"
#include "model/project_state.hpp"
#include "platform/atomic_file.hpp"
#include "platform/environment.hpp"
#include "text/error.hpp"
#include "text/json.hpp"

namespace lingwell {

namespace {

// Keeps a fingerprint for each written file, so that a later change to it can be noticed. load
// fills the map, changed_since_written compares a file with its entry, record refreshes or drops
// one entry in memory, and save puts the map on disk, so a record lasts only once save has run.
// Lookups and records share one normalized key: "out/./a.po" and "out/a.po" are one entry, but a
// relative and an absolute spelling are two.
std::string key_of(const std::filesystem::path& file) {
    return platform::path_to_utf8(file.lexically_normal());
}

// The fingerprint of the file now, or "" when it cannot be read.
std::string fingerprint(const std::filesystem::path& file) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) return {};
    try {
        const std::uint64_t h = content_hash(platform::read_file(file));
        static constexpr char hex[] = "0123456789abcdef";
        std::string out(16, '0');
        std::uint64_t v = h;
        // Fills from the last digit back, so leading zeros stay: 0x2f becomes fourteen zeros, then
        // "2f".
        for (int i = 15; i >= 0; --i, v >>= 4) out[static_cast<std::size_t>(i)] = hex[v & 0xF];
        return out;
    } catch (const Error&) {
        return {};
    }
}

}  // namespace

std::filesystem::path CatalogStamps::stamps_path(const ProjectState& state) {
    if (!state.root_path) throw Error(NO_PROJECT_LOADED);
    return app_data_dir() / platform::path_from_utf8(state.project_key() + ".catalogs.json");
}

CatalogStamps CatalogStamps::load(const ProjectState& state) {
    CatalogStamps stamps;
    if (!state.root_path) return stamps;
    try {
        const std::filesystem::path path = stamps_path(state);
        std::error_code ec;
        if (!std::filesystem::is_regular_file(path, ec)) return stamps;
        const json::Value value = json::parse(platform::read_file(path));
        if (!value.is_object()) return stamps;
        // A value that is not a string is skipped alone; the other entries still load.
        for (const auto& [file, hash] : value.as_object())
            if (hash.is_string()) stamps.hashes_.insert_or_assign(file, hash.as_string());
    } catch (const Error&) {
        // Unreadable stamps know nothing: writing goes on as it did before stamps existed.
        return CatalogStamps{};
    }
    return stamps;
}

bool CatalogStamps::changed_since_written(const std::filesystem::path& file) const {
    const std::string* known = hashes_.find(key_of(file));
    if (known == nullptr) return false;
    const std::string now = fingerprint(file);
    return !now.empty() && now != *known;
}

void CatalogStamps::record(const std::filesystem::path& file) {
    // A file that is there but cannot be read gives "" too, so its stamp is dropped as well.
    const std::string now = fingerprint(file);
    if (now.empty())
        hashes_.erase(key_of(file));
    else
        hashes_.insert_or_assign(key_of(file), now);
}

// Replaces the file whole without merging: earlier stamps survive only if this object came from
// load.
void CatalogStamps::save(const ProjectState& state) const {
    json::Object object;
    object.reserve(hashes_.size());
    for (const auto& [file, hash] : hashes_) object.insert_or_assign(file, hash);
    json::DumpOptions options;
    options.indent = 2;
    platform::write_text_atomic(stamps_path(state), json::dump(json::Value(std::move(object)), options));
}

}  // namespace lingwell
