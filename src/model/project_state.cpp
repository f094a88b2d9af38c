// The project state's derived folders and its review cache.
#include "model/project_state.hpp"

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <system_error>

#include "app/i18n.hpp"
#include "app/names.hpp"
#include "model/cache_codec.hpp"
#include "model/records_json.hpp"
#include "platform/atomic_file.hpp"
#include "platform/canonical_path.hpp"
#include "platform/environment.hpp"
#include "text/fnv1a.hpp"
#include "text/format.hpp"
#include "text/utf8.hpp"

namespace lingwell {

namespace {

// A fingerprint of bytes fed in pieces, equal to that of the bytes fed at once: four lanes of
// 64-bit words, so that hashing a cache of tens of megabytes costs milliseconds next to writing
// it. Change detection only: it is no checksum against malice.
class ContentHasher {
public:
    void add(std::string_view bytes) {
        total_ += bytes.size();
        std::size_t i = 0;
        if (fill_ != 0) {
            while (fill_ < sizeof block_ && i < bytes.size()) block_[fill_++] = bytes[i++];
            if (fill_ < sizeof block_) return;
            mix_block(block_);
            fill_ = 0;
        }
        for (; i + sizeof block_ <= bytes.size(); i += sizeof block_) mix_block(bytes.data() + i);
        for (; i < bytes.size(); ++i) block_[fill_++] = bytes[i];
    }
    std::uint64_t finish() {
        std::uint64_t h = total_ * kMul1;
        for (std::uint64_t lane : lanes_) h = rotl(h ^ lane, 29) * kMul2;
        for (std::size_t i = 0; i < fill_; ++i) h = (h ^ static_cast<unsigned char>(block_[i])) * kMul1;
        h ^= h >> 33;
        h *= kMul2;
        h ^= h >> 33;
        h *= 0xc4ceb9fe1a85ec53ull;
        h ^= h >> 33;
        return h;
    }

private:
    static constexpr std::uint64_t kMul1 = 0x9e3779b97f4a7c15ull;
    static constexpr std::uint64_t kMul2 = 0xff51afd7ed558ccdull;
    static std::uint64_t rotl(std::uint64_t v, int n) { return (v << n) | (v >> (64 - n)); }
    void mix_block(const char* p) {
        for (std::size_t lane = 0; lane < 4; ++lane) {
            std::uint64_t w = 0;
            for (std::size_t b = 0; b < 8; ++b)
                w |= static_cast<std::uint64_t>(static_cast<unsigned char>(p[lane * 8 + b])) << (8 * b);
            lanes_[lane] = rotl(lanes_[lane] ^ (w * kMul1), 31) * kMul2;
        }
    }

    std::uint64_t lanes_[4] = {1, 2, 3, 4};
    char block_[32] = {};
    std::size_t fill_ = 0;
    std::uint64_t total_ = 0;
};

}  // namespace

std::uint64_t content_hash(std::string_view bytes) {
    ContentHasher hasher;
    hasher.add(bytes);
    return hasher.finish();
}

namespace {

using platform::path_from_utf8;
using platform::path_to_utf8;

// Derives a project's keys, cache file and folders from its root, and saves and loads its review
// cache. The key and hash start from canonical_root_text, so other spellings of one folder lead to
// the same names. project_key and root_hash build on that text, and the cache, output and backup
// paths build on them. Names made by the earlier rules are still computed, but an earlier cache or
// backup folder is used only after its stored root has been compared with this one. load_for_root
// must set root_path before it looks for a cache, because the lookup derives the file name from
// it.
bool key_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '.' ||
           c == '-';
}

// The last component as a path library that ignores trailing separators names it.
std::filesystem::path last_component(const std::filesystem::path& p) {
    // With a trailing separator the filename is empty, so "/work/app/" first steps up to
    // "/work/app" and then gives "app".
    std::filesystem::path q = p;
    while (q.filename().empty() && q.has_relative_path()) q = q.parent_path();
    // A bare root such as "/" has no component to name. The result is then empty, and
    // earlier_output_dir passes a fallback word along with it.
    if (!q.has_relative_path()) return {};
    return q.filename();
}

std::filesystem::path parent_of(const std::filesystem::path& p) {
    // The trailing separator has to go first: parent_path of "/work/app/" is "/work/app", not
    // "/work".
    std::filesystem::path q = p;
    while (q.filename().empty() && q.has_relative_path()) q = q.parent_path();
    return q.parent_path();
}

// No path becomes JSON null, which load_cache_json reads back as no output folder.
json::Value optional_path_json(const std::optional<std::filesystem::path>& p) {
    if (!p) return nullptr;
    return path_to_utf8(*p);
}

// load_for_root looks for this same opening text to avoid adding it twice, so the two strings must
// change together.
[[noreturn]] void cache_fail(const std::string& why) { throw Error("The review cache cannot be read: " + why); }

// The root made absolute and canonical, as UTF-8 text without trailing separators.
std::string canonical_root_text(const std::filesystem::path& root) {
    const std::filesystem::path canon = platform::canonical_path(root);
    // A path left with a trailing separator names the same folder; the top folder of a drive
    // keeps its own (C:\ is that folder, C: the current folder on the drive).
    std::string text = path_to_utf8(canon);
    const std::size_t top = std::max<std::size_t>(path_to_utf8(canon.root_path()).size(), 1);
    while (text.size() > top && (text.back() == '/' || text.back() == std::filesystem::path::preferred_separator))
        text.pop_back();
    return text;
}

// Runs of characters outside [A-Za-z0-9_.-] as one "_" each: the key of versions before the
// hash, and the readable part of today's.
std::string readable_key(const std::string& text) {
    // Works on bytes, so a name in another script turns into a single "_". An underscore in the
    // text is an ordinary key character and does not join a run: "a _b" gives "a__b", and
    // "/home/My  App" gives "_home_My_App".
    std::string key;
    key.reserve(text.size());
    bool in_run = false;
    for (char c : text) {
        if (key_char(c)) {
            key += c;
            in_run = false;
        } else if (!in_run) {
            key += '_';
            in_run = true;
        }
    }
    return key;
}

// This must keep giving the old names exactly, or existing caches and backups are no longer found.
// The end of the path is kept, and since the key is plain ASCII by now, the cut cannot split a
// character.
std::string earlier_key(const std::filesystem::path& root) {
    std::string key = readable_key(canonical_root_text(root));
    if (key.size() > 150) key.erase(0, key.size() - 150);
    return key;
}

std::filesystem::path earlier_cache_path(const std::filesystem::path& root) {
    return app_data_dir() / path_from_utf8(earlier_key(root) + ".lingwell.json");
}

std::string fnv1a_hex(std::string_view text) {
    std::uint64_t h = text::fnv1a_64(text);
    static constexpr char hex[] = "0123456789abcdef";
    std::string out(16, '0');
    for (int i = 15; i >= 0; --i, h >>= 4) out[static_cast<std::size_t>(i)] = hex[h & 0xF];
    return out;
}

// A stored root names `root` when it is the same text or the same folder once made canonical
// (a trailing separator, "..", a link).
bool same_root(const std::string& stored, const std::filesystem::path& root) {
    const std::filesystem::path p = path_from_utf8(stored);
    // The direct comparison comes first and spares the file system lookups of canonical_root_text
    // when the paths are already equal.
    return p == root || canonical_root_text(p) == canonical_root_text(root);
}

// Whether the cache of an earlier key exists and was written for `root`. Keys of that time were
// shared by roots that read alike, so only the stored root can tell; a file whose root cannot
// be read is left alone (it is never written again, so nothing is lost).
bool earlier_root_matches(const std::filesystem::path& cache, const std::filesystem::path& root) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(cache, ec)) return false;
    try {
        // A cache without a readable root_path gives false here, whereas load_for_root accepts
        // such a file under the current key.
        const auto stored = cache_codec::stored_root_path(platform::read_file(cache));
        return stored && same_root(*stored, root);
    } catch (const Error&) {
        return false;
    }
}


}  // namespace

// The hash covers the whole canonical root, so two long roots with the same last 133 characters
// still get different keys.
std::string ProjectState::project_key() const {
    if (!root_path) return "untitled";
    std::string readable = readable_key(canonical_root_text(*root_path));
    // 133 characters, the "-" and 16 hash digits make the limit of 150.
    if (readable.size() > 133) readable.erase(0, readable.size() - 133);
    return readable + "-" + root_hash();
}

std::string ProjectState::root_hash() const {
    if (!root_path) return {};
    return fnv1a_hex(canonical_root_text(*root_path));
}

std::optional<std::filesystem::path> ProjectState::project_path() const {
    if (!root_path) return std::nullopt;
    return app_data_dir() / path_from_utf8(project_key() + ".lingwell.json");
}

std::optional<std::filesystem::path> ProjectState::existing_cache_path() const {
    const auto current = project_path();
    if (!current) return std::nullopt;
    std::error_code ec;
    // The current name wins, so an older file is no longer consulted once save has written the new
    // one.
    if (std::filesystem::exists(*current, ec)) return current;
    const std::filesystem::path earlier = earlier_cache_path(*root_path);
    if (earlier_root_matches(earlier, *root_path)) return earlier;
    return std::nullopt;
}

// Builds the same content that cache_codec::write gives as text. A member added or renamed here
// has to change in the codec too, or the two forms drift apart.
json::Value ProjectState::to_cache_json() const {
    json::Object file_map;
    file_map.reserve(files.size());
    for (const auto& [k, v] : files) file_map.insert_or_assign(k, v);
    json::Array finding_list;
    finding_list.reserve(findings.size());
    for (const auto& f : findings) finding_list.push_back(to_json(f));
    json::Object language_map;
    language_map.reserve(languages.size());
    for (const auto& [code, language] : languages) language_map.insert_or_assign(code, to_json(language));
    json::Object cache;
    cache.insert_or_assign("root_path", optional_path_json(root_path));
    cache.insert_or_assign("single_file_mode", single_file_mode);
    cache.insert_or_assign("files", std::move(file_map));
    cache.insert_or_assign("findings", std::move(finding_list));
    cache.insert_or_assign("languages", std::move(language_map));
    cache.insert_or_assign("current_language_code",
                           current_language_code ? json::Value(*current_language_code) : json::Value(nullptr));
    cache.insert_or_assign("last_output_dir", optional_path_json(last_output_dir));
    return cache;
}

std::string ProjectState::cache_text() const { return cache_codec::write(*this); }

namespace {

// The content_hash of the bytes a text file holds once `text` is written: each "\n" as CR LF
// on Windows, as the atomic writer puts it, so the stamp of a save needs no second read.
std::uint64_t hash_as_written(std::string_view text) {
#ifdef _WIN32
    ContentHasher hasher;
    for (std::size_t from = 0;;) {
        const std::size_t lf = text.find('\n', from);
        if (lf == std::string_view::npos) {
            hasher.add(text.substr(from));
            break;
        }
        hasher.add(text.substr(from, lf - from));
        hasher.add("\r\n");
        from = lf + 1;
    }
    return hasher.finish();
#else
    return content_hash(text);
#endif
}


// Size and time of the file as it is now; a stamp that is not `present` when it is missing.
CacheStamp stat_stamp(const std::filesystem::path& path) {
    std::error_code ec;
    CacheStamp stamp;
    const auto size = std::filesystem::file_size(path, ec);
    if (ec) return stamp;
    const auto mtime = std::filesystem::last_write_time(path, ec);
    if (ec) return stamp;
    stamp.present = true;
    stamp.size = size;
    stamp.mtime = mtime;
    return stamp;
}

}  // namespace

void ProjectState::remember_cache_on_disk() const {
    const auto path = project_path();
    if (!path) return;
    CacheStamp stamp = stat_stamp(*path);
    if (stamp.present) {
        try {
            stamp.hash = content_hash(platform::read_file(*path));
        } catch (const Error&) {
            stamp = CacheStamp{};  // unreadable now: the next look decides
        }
    }
    cache_stamp = stamp;
}

bool ProjectState::cache_changed_on_disk() const {
    if (!cache_stamp) return false;
    const auto path = project_path();
    if (!path) return false;
    CacheStamp now = stat_stamp(*path);
    if (!now.present) return false;
    if (cache_stamp->present && now.size == cache_stamp->size && now.mtime == cache_stamp->mtime) return false;
    try {
        now.hash = content_hash(platform::read_file(*path));
    } catch (const Error&) {
        return true;  // it is there and cannot be read: replacing it could lose what it holds
    }
    if (!cache_stamp->present || now.hash != cache_stamp->hash) return true;
    cache_stamp = now;  // the same bytes written again: nothing to lose
    return false;
}

void ProjectState::save() const {
    const auto path = project_path();
    if (!path) return;
    if (cache_changed_on_disk())
        throw CacheChangedError(text::format_named(_("The review cache {path} was changed by another Lingwell window or "
                                                     "program since this one loaded or saved it. Nothing was saved, so "
                                                     "that its changes are not lost."),
                                                   {{"path", path_to_utf8(*path)}}),
                                *path);
    const std::string text = cache_text();
    platform::write_text_atomic(*path, text);
    CacheStamp stamp = stat_stamp(*path);
    stamp.hash = hash_as_written(text);
    cache_stamp = stamp;
}

// Each member is built in a local variable and moved in only when complete. If a finding is bad,
// files is already replaced while findings and everything after it keep their old values. A
// missing member empties its field. The stored root_path and single_file_mode are not applied;
// load_for_root takes those from its arguments.
void ProjectState::load_cache_json(const json::Value& cache) {
    if (!cache.is_object()) cache_fail(std::string("its top level is ") + cache.type_name() + ", not an object");
    const json::Object& o = cache.as_object();

    OrderedMap<std::string> new_files;
    if (const json::Value* v = o.find("files")) {
        if (!v->is_object()) cache_fail(std::string("\"files\" is ") + v->type_name() + ", not an object");
        new_files.reserve(v->as_object().size());
        for (const auto& [k, text] : v->as_object()) {
            if (!text.is_string()) cache_fail("the source text of \"" + k + "\" is " + text.type_name() + ", not a string");
            new_files.insert_or_assign(k, text.as_string());
        }
    }
    files = std::move(new_files);

    std::vector<StringFinding> new_findings;
    if (const json::Value* v = o.find("findings")) {
        if (!v->is_array()) cache_fail(std::string("\"findings\" is ") + v->type_name() + ", not an array");
        new_findings.reserve(v->as_array().size());
        for (const auto& item : v->as_array()) new_findings.push_back(finding_from_json(item));
    }
    findings = std::move(new_findings);

    OrderedMap<Language> new_languages;
    if (const json::Value* v = o.find("languages")) {
        if (!v->is_object()) cache_fail(std::string("\"languages\" is ") + v->type_name() + ", not an object");
        new_languages.reserve(v->as_object().size());
        for (const auto& [code, item] : v->as_object()) new_languages.insert_or_assign(code, language_from_json(item));
    }
    languages = std::move(new_languages);

    std::optional<std::string> new_code;
    // Null and a missing member both mean that no language is selected.
    if (const json::Value* v = o.find("current_language_code"); v && !v->is_null()) {
        if (!v->is_string())
            cache_fail(std::string("\"current_language_code\" is ") + v->type_name() + ", not a string");
        new_code = v->as_string();
    }
    current_language_code = std::move(new_code);

    std::optional<std::filesystem::path> new_output;
    if (const json::Value* v = o.find("last_output_dir"); v && !v->is_null()) {
        if (!v->is_string()) cache_fail(std::string("\"last_output_dir\" is ") + v->type_name() + ", not a path");
        // An empty string is treated like null, so last_output_dir does not hold an empty path
        // read from the cache.
        if (!v->as_string().empty()) new_output = path_from_utf8(v->as_string());
    }
    last_output_dir = std::move(new_output);
}

bool ProjectState::load_for_root(const std::filesystem::path& root, bool single_file) {
    root_path = root;
    single_file_mode = single_file;
    const auto path = existing_cache_path();
    if (!path) return false;
    // Taken before the read: a write in between leaves a time that differs, and the hash of
    // what was read then decides.
    CacheStamp stamp = stat_stamp(*path);
    const std::string bytes = platform::read_file(*path);
    stamp.hash = content_hash(bytes);
    try {
        if (!text::is_valid_utf8(bytes)) cache_fail("it is not valid UTF-8");
        if (const auto stored = cache_codec::stored_root_path(bytes); stored && !same_root(*stored, root))
            cache_fail("it was written for another folder, " + *stored);
        cache_codec::read(bytes, *this);
    } catch (const Error& e) {
        static constexpr std::string_view prefix = "The review cache cannot be read: ";
        std::string what = e.what();
        if (what.rfind(prefix, 0) != 0) what.insert(0, prefix);
        if (!what.empty() && what.back() == '.') what.pop_back();
        what += " (" + path_to_utf8(*path) + ").";
        std::filesystem::path copy;
        try {
            copy = platform::keep_damaged_copy(*path, bytes);
            what += " A copy of it is kept as " + path_to_utf8(copy) + ".";
        } catch (const Error& not_copied) {
            what += std::string(" ") + not_copied.what() + ".";
        }
        throw DamagedCacheError(what, *path, copy);
    }
    // The stamp is of the file saves write: a cache read under an earlier key leaves
    // project_path as it was (missing, or written since by another window).
    if (*path == *project_path())
        cache_stamp = stamp;
    else
        remember_cache_on_disk();
    return true;
}

std::filesystem::path ProjectState::output_dir() const {
    // Also does the check for a missing root, by throwing NO_PROJECT_LOADED.
    std::filesystem::path dir = earlier_output_dir();
    return dir.parent_path() / path_from_utf8(path_to_utf8(dir.filename()) + "-" + root_hash());
}

std::filesystem::path ProjectState::earlier_output_dir() const {
    if (!root_path) throw Error(NO_PROJECT_LOADED);
    std::string project, item;
    // For a single file the folder above it names the project and the file's stem the item:
    // "/work/site/main.py" starts from "site" and "main". A folder root uses its own name for
    // both. Since the stem drops the extension, main.py and main.js share this folder, and only
    // the hash in output_dir separates them.
    if (single_file_mode) {
        project = safe_path_component(path_to_utf8(last_component(parent_of(*root_path))), "project");
        item = safe_path_component(path_to_utf8(last_component(*root_path).stem()), "output");
    } else {
        const std::string name = path_to_utf8(last_component(*root_path));
        project = safe_path_component(name, "project");
        item = safe_path_component(name, "output");
    }
    return documents_dir() / path_from_utf8(DOCUMENTS_OUTPUT_FOLDER_NAME) / path_from_utf8(project) /
           path_from_utf8(item);
}

bool ProjectState::owns_output_dir(const std::filesystem::path& dir) const {
    if (!root_path) return false;
    const std::string wanted = canonical_root_text(dir);
    // The lexical comparison settles equal spellings; the canonical one also matches a folder
    // reached through a link.
    for (const std::filesystem::path& own : {output_dir(), earlier_output_dir()})
        if (own.lexically_normal() == dir.lexically_normal() || canonical_root_text(own) == wanted) return true;
    return false;
}

std::filesystem::path ProjectState::backup_dir() const {
    if (!root_path) throw Error(NO_PROJECT_LOADED);
    const std::filesystem::path backups = app_data_dir() / "backups";
    std::filesystem::path dir = backups / path_from_utf8(project_key());
    std::error_code ec;
    // The move is tried only while nothing, not even a dangling link, has the new name, so
    // existing backups are not replaced.
    if (!std::filesystem::exists(std::filesystem::symlink_status(dir, ec))) {
        // Backups taken under the key of earlier versions belong to this project only when that
        // key's cache names this root; they move once, and a failed move leaves them in place.
        const std::filesystem::path earlier = backups / path_from_utf8(earlier_key(*root_path));
        // symlink_status does not follow links, so an old backup folder that is itself a link
        // stays where it is.
        if (std::filesystem::is_directory(std::filesystem::symlink_status(earlier, ec)) &&
            earlier_root_matches(earlier_cache_path(*root_path), *root_path)) {
            std::filesystem::rename(earlier, dir, ec);
        }
    }
    // Does nothing to a folder just moved here, and makes an empty one when there was nothing to
    // move or the move failed. It also resets ec, so an error from the rename is not reported
    // below.
    std::filesystem::create_directories(dir, ec);
    if (ec || !std::filesystem::is_directory(dir, ec))
        throw Error("Could not create the folder " + path_to_utf8(dir) + (ec ? ": " + ec.message() : std::string()));
    return dir;
}

}  // namespace lingwell
