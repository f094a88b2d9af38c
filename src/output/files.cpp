// File-system helpers for writing the generated project and its backups: every file is written
// to a new name and renamed into place, so an interrupted Apply leaves each file old or new, and
// a hard link shared with a snapshot is replaced rather than changed.
#include "output/files.hpp"

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/atomic_file.hpp"
#include "platform/environment.hpp"
#include "platform/links.hpp"
#include "text/error.hpp"
#include "text/unicode.hpp"

#ifdef __linux__
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif
#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

namespace fs = std::filesystem;

namespace lingwell::output {
namespace {

constexpr std::string_view kManifestHeader = "lingwell-output 1\n";

// Holds the replacement clock in a static shared by `local_timestamp` and `set_clock_for_testing`.
// It starts empty, and empty means the real clock is read.
std::function<std::time_t()>& clock_override() {
    static std::function<std::time_t()> now;
    return now;
}

[[noreturn]] void fail(const std::string& what, const fs::path& path, const std::error_code& ec) {
    throw Error(what + " " + path_text(path) + ": " + platform::error_text(ec));
}

std::string comparable(const fs::path& p) {
#ifdef _WIN32
    return text::lower(path_text(p));
#else
    return path_text(p);
#endif
}

#ifdef __linux__
// Copies `size` bytes of `in` to `out` by the kernel (copy_file_range), which shares the blocks
// where the file system can (reflinks on Btrfs and XFS), so backups and outputs of a large
// project cost little there; plain reads and writes between file systems that cannot.
std::error_code copy_bytes(int in, int out, off_t size, const fs::path& target) {
    const int fault = platform::injected_write_fault(target);
    off_t left = fault ? size / 2 : size;
    bool kernel = true;
    while (left > 0) {
        const ssize_t n = kernel ? ::copy_file_range(in, nullptr, out, nullptr, static_cast<std::size_t>(left), 0) : -1;
        if (n > 0) {
            left -= n;
            continue;
        }
        if (n == 0) break;  // the file shrank while it was copied
        if (kernel && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP)) kernel = false;
        if (!kernel) {
            char buf[1 << 16];
            const ssize_t r = ::read(in, buf, static_cast<std::size_t>(std::min<off_t>(left, sizeof buf)));
            if (r == 0) break;
            if (r < 0) {
                if (errno == EINTR) continue;
                return {errno, std::generic_category()};
            }
            for (ssize_t done = 0; done < r;) {
                const ssize_t w = ::write(out, buf + done, static_cast<std::size_t>(r - done));
                if (w < 0) {
                    if (errno == EINTR) continue;
                    return {errno, std::generic_category()};
                }
                done += w;
            }
            left -= r;
            continue;
        }
        if (errno == EINTR) continue;
        return {errno, std::generic_category()};
    }
    if (fault) return {fault, std::generic_category()};
    return {};
}

// Opens a regular file for copying; a pipe among the files must fail the copy, not wait for a
// writer (O_NONBLOCK).
int open_source(const fs::path& src, struct stat& info, std::error_code& ec) {
    const int in = ::open(src.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (in < 0) {
        ec.assign(errno, std::generic_category());
        return -1;
    }
    if (::fstat(in, &info) != 0 || !S_ISREG(info.st_mode)) {
        ec = S_ISREG(info.st_mode) ? std::error_code(errno, std::generic_category())
                                   : std::make_error_code(std::errc::not_supported);
        ::close(in);
        return -1;
    }
    return in;
}
#endif

// Gives the folder `dst` the modification time of the folder `src`. The C runtime behind
// std::filesystem cannot open a folder on Windows to set its time, so there the folders are
// opened as Windows opens them (backup semantics) and the time is copied as it is stored.
void copy_folder_time(const fs::path& src, const fs::path& dst, std::error_code& ec) {
#ifdef _WIN32
    auto open = [](const fs::path& p, DWORD access) {
        return ::CreateFileW(p.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    };
    ec.clear();
    const HANDLE from = open(src, FILE_READ_ATTRIBUTES);
    if (from == INVALID_HANDLE_VALUE) {
        ec.assign(static_cast<int>(::GetLastError()), std::system_category());
        return;
    }
    FILETIME written{};
    const bool read = ::GetFileTime(from, nullptr, nullptr, &written) != 0;
    if (!read) ec.assign(static_cast<int>(::GetLastError()), std::system_category());
    ::CloseHandle(from);
    if (!read) return;
    const HANDLE to = open(dst, FILE_WRITE_ATTRIBUTES);
    if (to == INVALID_HANDLE_VALUE) {
        ec.assign(static_cast<int>(::GetLastError()), std::system_category());
        return;
    }
    if (::SetFileTime(to, nullptr, nullptr, &written) == 0)
        ec.assign(static_cast<int>(::GetLastError()), std::system_category());
    ::CloseHandle(to);
#else
    const auto time = fs::last_write_time(src, ec);
    if (!ec) fs::last_write_time(dst, time, ec);
#endif
}

// Copies one regular file with its modification time to the new path `dst` (inside a folder
// that is itself new, so nothing else can see it half-written). On Linux the new file is opened
// with O_EXCL and O_NOFOLLOW, so it can never land behind a link.
bool copy_regular_file(const fs::path& src, const fs::path& dst, std::error_code& ec) {
#ifdef __linux__
    ec.clear();
    struct stat info {};
    const int in = open_source(src, info, ec);
    if (in < 0) return false;
    const int out = ::open(dst.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, info.st_mode & 07777);
    if (out < 0) {
        ec.assign(errno, std::generic_category());
        ::close(in);
        return false;
    }
    ec = copy_bytes(in, out, info.st_size, dst);
    const struct timespec times[2] = {info.st_atim, info.st_mtim};
    if (!ec && ::futimens(out, times) != 0) ec.assign(errno, std::generic_category());
    ::close(in);
    if (::close(out) != 0 && !ec) ec.assign(errno, std::generic_category());
    if (ec) {
        std::error_code ignored;
        fs::remove(dst, ignored);
        return false;
    }
    return true;
#else
    if (!fs::copy_file(src, dst, fs::copy_options::none, ec)) return false;
    const auto time = fs::last_write_time(src, ec);
    if (!ec) fs::last_write_time(dst, time, ec);
    return !ec;
#endif
}

// Replaces `dst` by a copy of `src` with its modification time: the copy is made under a
// temporary name beside `dst` and renamed over it, so `dst` is at every moment the old file or
// the complete copy, and a hard link `dst` shared with another name is left to that name.
void replace_with_copy(const fs::path& src, const fs::path& dst) {
    std::error_code ec;
#ifdef __linux__
    struct stat info {};
    const int in = open_source(src, info, ec);
    if (in < 0) fail("Could not copy", src, ec);
    fs::path tmp;
    const int out = platform::open_temporary_file(dst, tmp, ec);
    if (out < 0) {
        ::close(in);
        fail("Could not write", dst, ec);
    }
    (void)::fchmod(out, info.st_mode & 07777);
    ec = copy_bytes(in, out, info.st_size, dst);
    const struct timespec times[2] = {info.st_atim, info.st_mtim};
    if (!ec && ::futimens(out, times) != 0) ec.assign(errno, std::generic_category());
    // Renamed while still open and locked, so no cleaner takes it for a dead writer's file.
    if (!ec && ::rename(tmp.c_str(), dst.c_str()) != 0) ec.assign(errno, std::generic_category());
    ::close(in);
    if (ec) ::unlink(tmp.c_str());
    ::close(out);
    if (ec) fail("Could not copy " + path_text(src) + " to", dst, ec);
#else
    const fs::path tmp = platform::temporary_sibling(dst);
    if (!copy_regular_file(src, tmp, ec) || (ec = platform::rename_replacing(tmp, dst))) {
        std::error_code ignored;
        fs::remove(tmp, ignored);
        fail("Could not copy " + path_text(src) + " to", dst, ec);
    }
#endif
}

// The status of `p` itself. std::filesystem reports no links on Windows, so there a link to a
// folder would pass for the folder and be written into.
fs::file_status entry_status(const fs::path& p, std::error_code& ec) {
    const fs::file_status status = fs::symlink_status(p, ec);
#ifdef _WIN32
    if (!ec && fs::exists(status) && !fs::is_symlink(status) && platform::is_link(p))
        return fs::file_status(fs::file_type::symlink);
#endif
    return status;
}

// Removes whatever stands at `p` (a link itself, never its target).
void remove_entry(const fs::path& p) {
    if (const std::error_code ec = platform::remove_tree(p)) fail("Could not remove", p, ec);
}

// Replaces whatever stands at `dst` by a copy of the link `src`, through a temporary name.
void replace_with_link(const fs::path& src, const fs::path& dst, bool dst_is_folder) {
    std::error_code ec;
    const fs::path tmp = platform::temporary_sibling(dst);
    fs::copy_symlink(src, tmp, ec);
    if (ec) fail("Could not copy", src, ec);
    if (dst_is_folder) remove_entry(dst);
    if ((ec = platform::rename_replacing(tmp, dst))) {
        std::error_code ignored;
        fs::remove(tmp, ignored);
        fail("Could not copy " + path_text(src) + " to", dst, ec);
    }
}

// Compares size and modification time without reading contents. Any failed query counts as a
// difference, so the file is then copied anew.
bool same_file_content_stamp(const fs::path& src, const fs::path& dst) {
    std::error_code ec;
    const auto src_size = fs::file_size(src, ec);
    if (ec) return false;
    const auto dst_size = fs::file_size(dst, ec);
    if (ec || src_size != dst_size) return false;
    const auto src_time = fs::last_write_time(src, ec);
    if (ec) return false;
    const auto dst_time = fs::last_write_time(dst, ec);
    return !ec && src_time == dst_time;
}

struct Sync {
    Sync(const std::function<bool(std::string_view)>& s, const std::set<fs::path>& p) : skip(s), previous(p) {}

    const std::function<bool(std::string_view)>& skip;
    const std::set<fs::path>& previous;
    std::set<fs::path> overlay;
    // The folders on the way to an overlay path: the caller's files go there.
    std::set<fs::path> overlay_folders;
    std::set<fs::path> written;
#ifdef _WIN32
    // The source folders being copied, outermost first, by identity. std::filesystem shows a
    // link to a folder as the folder here, so the copy follows it; one that leads back to a
    // folder being copied would copy without end, and is left out (its files are copied
    // through their own path).
    std::vector<std::string> walking;

    bool leads_back(const fs::path& link) const {
        const std::string id = platform::file_identity(link);
        return !id.empty() && std::find(walking.begin(), walking.end(), id) != walking.end();
    }
#endif

    bool reserved(const fs::path& rel) const { return overlay.contains(rel) || overlay_folders.contains(rel); }

    void folder(const fs::path& from, const fs::path& to, const fs::path& rel) {
        std::error_code ec;
        std::set<fs::path> kept;
        fs::directory_iterator it(from, ec), end;
        if (ec) fail("Could not read", from, ec);
#ifdef _WIN32
        walking.push_back(platform::file_identity(from));
#endif
        for (; it != end; it.increment(ec)) {
            if (ec) fail("Could not read", from, ec);
            const fs::path name = it->path().filename();
            if (skip && skip(path_text(name))) continue;
            if (rel.empty() && name == path_from_view(MANIFEST_NAME)) continue;
            const fs::path src = it->path();
            const fs::path dst = to / name;
            const fs::path dst_rel = rel / name;
            const fs::file_status src_status = it->symlink_status(ec);
            if (ec) fail("Could not read", src, ec);
            const fs::file_status dst_status = entry_status(dst, ec);
            const bool dst_exists = !ec && fs::exists(dst_status);
            if (fs::is_symlink(src_status)) {
                kept.insert(name);
                written.insert(dst_rel);
                const fs::path target = fs::read_symlink(src, ec);
                if (ec) fail("Could not read", src, ec);
                if (dst_exists && fs::is_symlink(dst_status)) {
                    std::error_code same;
                    if (fs::read_symlink(dst, same) == target && !same) continue;
                }
                replace_with_link(src, dst, dst_exists && fs::is_directory(dst_status));
            } else if (fs::is_directory(src_status)) {
#ifdef _WIN32
                if (platform::is_link(src) && leads_back(src)) continue;
#endif
                kept.insert(name);
                written.insert(dst_rel);
                if (!dst_exists || !fs::is_directory(dst_status)) {
                    if (dst_exists) remove_entry(dst);
                    if (!fs::create_directory(dst, ec)) fail("Could not create", dst, ec ? ec : std::make_error_code(std::errc::file_exists));
                }
                folder(src, dst, dst_rel);
            } else if (fs::is_regular_file(src_status)) {
                kept.insert(name);
                if (overlay.contains(dst_rel)) continue;
                written.insert(dst_rel);
                if (dst_exists && fs::is_regular_file(dst_status) && same_file_content_stamp(src, dst)) continue;
                // A folder or a link where the file belongs goes first; a file is replaced.
                if (dst_exists && !fs::is_regular_file(dst_status)) remove_entry(dst);
                replace_with_copy(src, dst);
            }
            // Sockets, pipes and devices are no part of a program's files.
        }
        // What the source no longer has: what an earlier Apply wrote goes, what others put there
        // stays.
        std::vector<std::pair<fs::path, fs::path>> stale;
        for (fs::directory_iterator d(to, ec); !ec && d != end; d.increment(ec)) {
            const fs::path name = d->path().filename();
            if (!kept.contains(name) && !reserved(rel / name)) stale.emplace_back(d->path(), rel / name);
        }
        if (ec) fail("Could not read", to, ec);
        for (const auto& [path, stale_rel] : stale) remove_written(path, stale_rel);
#ifdef _WIN32
        walking.pop_back();
#endif
    }

    // Removes `p` when an earlier Apply wrote it (a folder: what it wrote inside, then the
    // folder once empty), a link, or a dead writer's temporary file.
    void remove_written(const fs::path& p, const fs::path& rel) {
        std::error_code ec;
        const fs::file_status status = entry_status(p, ec);
        if (ec || !fs::exists(status)) return;
        if (fs::is_symlink(status)) {
            remove_entry(p);
        } else if (platform::is_temporary_name(path_text(p.filename()))) {
            platform::remove_stale_temporary(p);
        } else if (!previous.contains(rel)) {
            return;
        } else if (fs::is_directory(status)) {
            std::vector<std::pair<fs::path, fs::path>> inside;
            for (fs::directory_iterator d(p, ec), end; !ec && d != end; d.increment(ec))
                if (!reserved(rel / d->path().filename())) inside.emplace_back(d->path(), rel / d->path().filename());
            if (ec) fail("Could not read", p, ec);
            for (const auto& [child, child_rel] : inside) remove_written(child, child_rel);
            if (fs::is_empty(p, ec) && !ec) remove_entry(p);
        } else {
            remove_entry(p);
        }
    }

    static fs::path path_from_view(std::string_view text) { return fs::path(std::u8string(text.begin(), text.end())); }
};

}  // namespace

std::string path_text(const fs::path& path) {
    // `u8string` yields `char8_t` characters, which are copied one by one into an ordinary string
    // with the UTF-8 bytes unchanged.
    auto u8 = path.u8string();
    return std::string(u8.begin(), u8.end());
}

void write_text_file(const fs::path& path, std::string_view text) {
    if (const std::error_code ec = [&] {
#ifdef _WIN32
            std::string bytes;
            bytes.reserve(text.size() + text.size() / 16);
            for (char c : text) {
                if (c == '\n') bytes += '\r';
                bytes += c;
            }
            return platform::replace_file_unflushed(path, bytes);
#else
            return platform::replace_file_unflushed(path, text);
#endif
        }())
        fail("Could not write", path, ec);
}

void copy_tree(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    if (!fs::is_directory(from, ec)) fail("Could not copy", from, std::make_error_code(std::errc::not_a_directory));
    if (!fs::create_directory(to, ec)) {
        if (!ec) ec = std::make_error_code(std::errc::file_exists);
        fail("Could not create", to, ec);
    }
    // Folders get their times back last, since filling a folder changes its time.
    std::vector<std::pair<fs::path, fs::path>> folders{{from, to}};
    fs::recursive_directory_iterator it(from, ec), end;
    if (ec) fail("Could not read", from, ec);
    for (; it != end; it.increment(ec)) {
        if (ec) fail("Could not read", from, ec);
        const fs::path& src = it->path();
        fs::path dst = to / src.lexically_relative(from);
        fs::file_status link = it->symlink_status(ec);
        if (ec) fail("Could not read", src, ec);
        // What a writer killed midway left is no part of the output.
        if (fs::is_regular_file(link) && platform::is_temporary_name(path_text(src.filename()))) continue;
        if (fs::is_symlink(link)) {
            fs::copy_symlink(src, dst, ec);
            if (ec) fail("Could not copy", src, ec);
        } else if (fs::is_directory(link)) {
            if (!fs::create_directory(dst, ec)) fail("Could not create", dst, ec ? ec : std::make_error_code(std::errc::file_exists));
            folders.emplace_back(src, dst);
        } else {
            if (!copy_regular_file(src, dst, ec)) fail("Could not copy " + path_text(src) + " to", dst, ec);
        }
    }
    for (auto f = folders.rbegin(); f != folders.rend(); ++f) {
        copy_folder_time(f->first, f->second, ec);
        if (ec) fail("Could not copy the time of", f->first, ec);
    }
}

std::optional<OutputManifest> read_manifest(const fs::path& out) {
    std::string bytes;
    try {
        std::error_code ec;
        const fs::path file = out / Sync::path_from_view(MANIFEST_NAME);
        if (!fs::is_regular_file(fs::symlink_status(file, ec))) return std::nullopt;
        bytes = platform::read_file(file);
    } catch (const Error&) {
        return std::nullopt;
    }
    if (bytes.rfind(kManifestHeader, 0) != 0) return std::nullopt;
    std::size_t at = kManifestHeader.size();
    const std::size_t line_end = bytes.find('\n', at);
    if (line_end == std::string::npos) return std::nullopt;
    OutputManifest manifest;
    manifest.complete = bytes.compare(at, line_end - at, "complete") == 0;
    // One relative path per entry, each ended by a NUL: names may hold line feeds.
    for (at = line_end + 1; at < bytes.size();) {
        const std::size_t end = bytes.find('\0', at);
        if (end == std::string::npos) break;
        const std::string_view rel(bytes.data() + at, end - at);
        at = end + 1;
        fs::path p = Sync::path_from_view(rel);
        if (rel.empty() || p.is_absolute() || p.has_root_name()) continue;
        if (std::any_of(p.begin(), p.end(), [](const fs::path& part) { return part == ".."; })) continue;
        manifest.entries.insert(p.lexically_normal());
    }
    return manifest;
}

void write_manifest(const fs::path& out, const OutputManifest& manifest) {
    std::string bytes(kManifestHeader);
    bytes += manifest.complete ? "complete\n" : "incomplete\n";
    for (const fs::path& rel : manifest.entries) {
        const auto text = rel.generic_u8string();
        bytes.append(text.begin(), text.end());
        bytes += '\0';
    }
    const fs::path file = out / Sync::path_from_view(MANIFEST_NAME);
    if (const std::error_code ec = platform::replace_file(file, bytes)) fail("Could not write", file, ec);
}

void sync_tree(const fs::path& from, const fs::path& to, const std::function<bool(std::string_view name)>& skip,
               const std::vector<fs::path>& overlay, const std::set<fs::path>& previous, std::set<fs::path>* written) {
    std::error_code ec;
    if (!fs::is_directory(fs::symlink_status(to, ec))) fail("Could not write", to, std::make_error_code(std::errc::not_a_directory));
    Sync sync(skip, previous);
    for (const auto& rel : overlay) {
        const fs::path normal = rel.lexically_normal();
        sync.overlay.insert(normal);
        for (fs::path up = normal.parent_path(); !up.empty(); up = up.parent_path()) sync.overlay_folders.insert(up);
    }
    // The record itself is the caller's, like the overlay.
    sync.overlay.insert(Sync::path_from_view(MANIFEST_NAME));
    sync.folder(from, to, fs::path());
    if (written) written->merge(sync.written);
}

fs::path prepare_write_target(const fs::path& root, const fs::path& rel) {
    std::error_code ec;
    fs::path current = root;
    const fs::path normal = rel.lexically_normal();
    const fs::path parent = normal.parent_path();
    for (const auto& part : parent) {
        if (part.empty() || part == ".") continue;
        current /= part;
        const fs::file_status status = entry_status(current, ec);
        const bool exists = !ec && fs::exists(status);
        if (exists && fs::is_directory(status)) continue;
        if (exists) remove_entry(current);
        if (!fs::create_directory(current, ec)) fail("Could not create", current, ec ? ec : std::make_error_code(std::errc::file_exists));
    }
    fs::path target = current / normal.filename();
    const fs::file_status status = entry_status(target, ec);
    if (!ec && fs::exists(status) && !fs::is_regular_file(status)) remove_entry(target);
    return target;
}

std::optional<fs::path> first_link_from(const fs::path& top, const fs::path& path) {
    std::error_code ec;
    fs::path current = top;
    if (platform::is_link(current)) return current;
    for (const auto& part : path.lexically_relative(top)) {
        if (part.empty() || part == ".") continue;
        current /= part;
        if (platform::is_link(current)) return current;
        if (!fs::exists(fs::symlink_status(current, ec))) break;
    }
    return std::nullopt;
}

std::string utc_timestamp() {
    const std::time_t now = clock_override() ? clock_override()() : std::time(nullptr);
    std::tm parts{};
#ifdef _WIN32
    gmtime_s(&parts, &now);
#else
    gmtime_r(&now, &parts);
#endif
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d-%H%M%SZ", &parts);
    return text;
}

bool path_within(const fs::path& inner, const fs::path& outer) {
    std::error_code ec;
    // Resolves links in the part that exists, so two spellings of one place compare equal; if that
    // fails, the path is only tidied as text.
    fs::path a = fs::weakly_canonical(fs::absolute(inner), ec);
    if (ec) a = fs::absolute(inner).lexically_normal();
    fs::path b = fs::weakly_canonical(fs::absolute(outer), ec);
    if (ec) b = fs::absolute(outer).lexically_normal();
    std::vector<std::string> pa, pb;
    for (const auto& part : a)
        if (!part.empty()) pa.push_back(comparable(part));
    for (const auto& part : b)
        if (!part.empty()) pb.push_back(comparable(part));
    // Must come before the comparison, which reads as many parts of `pa` as `pb` has.
    if (pb.size() > pa.size()) return false;
    // Whole components are compared, not characters: "/a/bc" is not within "/a/b", while "/a/b/c"
    // and "/a/b" itself are.
    return std::equal(pb.begin(), pb.end(), pa.begin());
}

#ifdef LINGWELL_TEST_SEAMS
void set_clock_for_testing(std::function<std::time_t()> now) { clock_override() = std::move(now); }
#endif

}  // namespace lingwell::output
