// Source discovery and relative paths. The platform's path rules are a parameter, so the
// Windows behaviour (case-insensitive "*.py", lower-cased sort, backslashes) runs anywhere.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

#include <sys/stat.h>

#ifdef _WIN32
#include "platform/links.hpp"
#else
#include <dirent.h>
#endif
#include "scanner/scanner.hpp"
#include "text/error.hpp"
#include "text/unicode.hpp"
#include "text/utf8.hpp"

namespace lingwell::scanner {

namespace fs = std::filesystem;

namespace {

// A path as UTF-8 text. A Windows name may hold an unpaired surrogate, which no UTF-8 carries
// and std::filesystem refuses to convert (failing the whole scan): there each UTF-16 unit that
// pairs with none is written as the three bytes it would take, so the name stays itself and
// reads as not valid UTF-8, as an undecodable name does on Linux.
std::string component_text(const fs::path& p) {
#ifdef _WIN32
    const std::wstring& units = p.native();
    std::string out;
    out.reserve(units.size());
    for (std::size_t i = 0; i < units.size(); ++i) {
        char32_t c = units[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] < 0xE000)
            c = 0x10000 + ((c - 0xD800) << 10) + (units[++i] - 0xDC00);
        text::append_utf8(out, c);
    }
    return out;
#else
    const std::u8string s = p.u8string();
    return std::string(s.begin(), s.end());
#endif
}

// The path's components as texts, without "." and empty components.
std::vector<std::string> components(const fs::path& p) {
    std::vector<std::string> out;
    for (const fs::path& part : p) {
        std::string s = component_text(part);
        // A trailing separator yields an empty last component, so "proj/" and "proj" give the same
        // list.
        if (s.empty() || s == ".") continue;
        out.push_back(std::move(s));
    }
    return out;
}

bool is_python_name(std::string_view name, PathRules rules) {
    if (name.size() < 3) return false;
    const std::string_view tail = name.substr(name.size() - 3);
    if (rules.windows) return text::lower(tail) == ".py";
    return tail == ".py";
}

bool is_skip_dir(std::string_view name) {
    return std::find(SKIP_DIRS.begin(), SKIP_DIRS.end(), name) != SKIP_DIRS.end();
}

// A file's sort key: its components below the chosen folder, each folder's followed by a NUL
// (lower than any byte a name holds), so that comparing keys as texts compares the paths
// component by component.
struct Found {
    std::string key;
    fs::path path;
};

struct Pending {
    fs::path dir;
    std::string key;  // the folder's components, as in Found
};

// Takes the entry `name` of the folder `current`, a folder (entered later unless a link) or a
// file (kept when it is named *.py), into `pending` or `found`.
void take_entry(const Pending& current, std::string name, bool folder, fs::path path, PathRules rules,
                std::vector<Pending>& pending, std::vector<Found>& found) {
    if (rules.windows) name = text::lower(name);
    std::string key;
    key.reserve(current.key.size() + name.size() + 1);
    key.append(current.key).append(name);
    if (folder) {
        key.push_back('\0');
        pending.push_back({std::move(path), std::move(key)});
    } else {
        found.push_back({std::move(key), std::move(path)});
    }
}

#ifdef _WIN32
void list_folder(const Pending& current, PathRules rules, std::vector<Pending>& pending, std::vector<Found>& found) {
    std::error_code ec;
    fs::directory_iterator it(current.dir, fs::directory_options::skip_permission_denied, ec);
    if (ec) return;  // a folder that cannot be listed is passed over
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        const fs::directory_entry& entry = *it;
        std::string name = component_text(entry.path().filename());
        // Components below the chosen folder only: a project may itself lie below a folder
        // named build or env.
        if (is_skip_dir(name)) continue;
        std::error_code status_ec;
        // std::filesystem sees no links on Windows: there the reparse point is asked.
        const bool is_link = entry.is_symlink(status_ec) ||
                             (entry.is_directory(status_ec) && platform::is_link(entry.path()));
        const bool folder = !is_link && entry.is_directory(status_ec);
        if (!folder && (!is_python_name(name, rules) || !entry.is_regular_file(status_ec))) continue;
        take_entry(current, std::move(name), folder, entry.path(), rules, pending, found);
    }
}
#else
// The listing's own type of each entry tells folders, files and links apart, so only the
// entries kept become paths (std::filesystem would make a path of every entry).
void list_folder(const Pending& current, PathRules rules, std::vector<Pending>& pending, std::vector<Found>& found) {
    DIR* const dir = ::opendir(current.dir.c_str());
    if (!dir) return;  // a folder that cannot be listed is passed over
    std::string prefix = current.dir.native();
    if (prefix.empty() || prefix.back() != '/') prefix.push_back('/');
    // A failure while listing ends the folder's listing.
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        // Components below the chosen folder only: a project may itself lie below a folder
        // named build or env.
        if (name == "." || name == ".." || is_skip_dir(name)) continue;
        unsigned char type = entry->d_type;
        std::string full = prefix;
        full.append(name);
        struct stat info {};
        if (type == DT_UNKNOWN) {
            if (::lstat(full.c_str(), &info) != 0) continue;
            type = S_ISDIR(info.st_mode) ? DT_DIR : S_ISLNK(info.st_mode) ? DT_LNK : S_ISREG(info.st_mode) ? DT_REG : DT_UNKNOWN;
        }
        const bool folder = type == DT_DIR;  // a link to a folder is not entered
        if (!folder) {
            if (!is_python_name(name, rules)) continue;
            // A link to a regular file is one.
            const bool regular = type == DT_REG || (type == DT_LNK && ::stat(full.c_str(), &info) == 0 && S_ISREG(info.st_mode));
            if (!regular) continue;
        }
        take_entry(current, std::string(name), folder, fs::path(std::move(full)), rules, pending, found);
    }
    ::closedir(dir);
}
#endif

}  // namespace

std::vector<fs::path> iter_python_files(const fs::path& path, bool single_file_mode, PathRules rules) {
    if (single_file_mode) return {path};
    std::error_code ec;
    if (!fs::is_directory(path, ec)) return {};

    std::vector<Found> found;
    std::vector<Pending> pending{{path, {}}};
    while (!pending.empty()) {
        const Pending current = std::move(pending.back());
        pending.pop_back();
        list_folder(current, rules, pending, found);
    }
    std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) { return a.key < b.key; });
    std::vector<fs::path> out;
    out.reserve(found.size());
    for (Found& f : found) out.push_back(std::move(f.path));
    return out;
}

std::string relative_to_base(const fs::path& path, const fs::path& base, PathRules rules) {
    const std::vector<std::string> p = components(path);
    const std::vector<std::string> b = components(base);
    bool below = p.size() > b.size();
    for (std::size_t i = 0; below && i < b.size(); ++i)
        below = rules.windows ? text::lower(p[i]) == text::lower(b[i]) : p[i] == b[i];
    // A path outside the base, or equal to it, is shown by its last component alone.
    if (!below) return p.empty() ? std::string() : p.back();
    std::string out;
    for (std::size_t i = b.size(); i < p.size(); ++i) {
        if (i > b.size()) out += rules.windows ? '\\' : '/';
        out += p[i];
    }
    return out;
}

std::string shown_path_text(std::string_view path_text) {
    std::string out;
    out.reserve(path_text.size());
    std::size_t pos = 0;
    while (pos < path_text.size()) {
        const std::size_t bad = text::first_invalid_utf8(path_text.substr(pos));
        if (bad == std::string_view::npos) {
            out.append(path_text.substr(pos));
            break;
        }
        out.append(path_text.substr(pos, bad));
        char escape[8];
        std::snprintf(escape, sizeof escape, "\\x%02x", static_cast<unsigned char>(path_text[pos + bad]));
        out += escape;
        pos += bad + 1;
    }
    return out;
}

std::string read_source_text(const fs::path& path) {
    const std::string shown = shown_path_text(component_text(path));
#ifdef _WIN32
    std::FILE* file = ::_wfopen(path.c_str(), L"rb");
#else
    std::FILE* file = std::fopen(path.c_str(), "rb");
#endif
    if (!file) {
        const int err = errno;
        throw Error("[Errno " + std::to_string(err) + "] " + std::strerror(err) + ": '" + shown + "'");
    }
    struct stat info {};
    if (::fstat(::fileno(file), &info) == 0 && S_ISDIR(info.st_mode)) {
        std::fclose(file);
        throw Error("[Errno 21] Is a directory: '" + shown + "'");
    }
    std::string raw(info.st_size > 0 ? static_cast<std::size_t>(info.st_size) : 0, '\0');
    raw.resize(std::fread(raw.data(), 1, raw.size(), file));
    char buffer[1 << 16];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) raw.append(buffer, n);
    const bool failed = std::ferror(file) != 0;
    const int err = errno;
    std::fclose(file);
    if (failed) throw Error("[Errno " + std::to_string(err) + "] " + std::strerror(err) + ": '" + shown + "'");

    const std::size_t bad = text::first_invalid_utf8(raw);
    if (bad != std::string::npos) {
        char byte[8];
        std::snprintf(byte, sizeof byte, "0x%02x", static_cast<unsigned char>(raw[bad]));
        throw UndecodableSource("'" + shown + "': 'utf-8' codec can't decode byte " + byte + " in position " +
                                std::to_string(bad),
                                static_cast<unsigned char>(raw[bad]), bad);
    }

    // The byte-order mark is no character of the module.
    const std::size_t skip = raw.size() >= 3 && raw.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    if (raw.find('\r', skip) == std::string::npos) {
        if (skip) raw.erase(0, skip);
        return raw;
    }
    return text::normalise_line_ends(std::string_view(raw).substr(skip));
}

}  // namespace lingwell::scanner
