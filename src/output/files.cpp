// File-system helpers for writing the generated project and its backups.
#include "output/files.hpp"

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <set>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/environment.hpp"
#include "text/error.hpp"
#include "text/unicode.hpp"

#ifdef __linux__
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace lingwell::output {
namespace {

// Holds the replacement clock in a static shared by `local_timestamp` and `set_clock_for_testing`.
// It starts empty, and empty means the real clock is read.
std::function<std::time_t()>& clock_override() {
    static std::function<std::time_t()> now;
    return now;
}

// Never returns, so callers may use their results straight after the check without a `return` of
// their own.
[[noreturn]] void fail(const std::string& what, const fs::path& path, const std::error_code& ec) {
    throw Error(what + " " + path_text(path) + ": " + ec.message());
}

// Gives `path_within` its unit of comparison: on Windows names differing only in case count as
// equal, elsewhere the exact bytes decide.
std::string comparable(const fs::path& p) {
#ifdef _WIN32
    return text::lower(path_text(p));
#else
    return path_text(p);
#endif
}

// Copies one regular file to a new path. On Linux the copy is made by the kernel
// (copy_file_range), which shares the blocks where the file system can (reflinks on Btrfs and
// XFS), so backups and outputs of a large project cost little there; the new file is opened
// with O_EXCL and O_NOFOLLOW, so it can never land behind a link. Elsewhere the library copy.
bool copy_regular_file(const fs::path& src, const fs::path& dst, std::error_code& ec) {
#ifdef __linux__
    // The end of the function takes a set `ec` for a failed copy and deletes `dst`, so an error
    // left over from an earlier call must go first.
    ec.clear();
    // O_NONBLOCK: a pipe among the files must fail the copy, not wait for a writer.
    const int in = ::open(src.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (in < 0) {
        ec.assign(errno, std::generic_category());
        return false;
    }
    struct stat info {};
    // Asked of the open descriptor, not of the path, so the kind and size belong to the very file
    // that is read below.
    if (::fstat(in, &info) != 0 || !S_ISREG(info.st_mode)) {
        ec = S_ISREG(info.st_mode) ? std::error_code(errno, std::generic_category())
                                   : std::make_error_code(std::errc::not_supported);
        ::close(in);
        return false;
    }
    // The mask keeps the permission bits and drops the file type, and the process umask then
    // applies: a source of 0664 under umask 022 gives 0644. A failure here returns without
    // removing anything, since whatever stands at `dst` was not made by this call.
    const int out = ::open(dst.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, info.st_mode & 07777);
    if (out < 0) {
        ec.assign(errno, std::generic_category());
        ::close(in);
        return false;
    }
    bool kernel = true;
    off_t left = info.st_size;
    while (left > 0) {
        // With null offsets the kernel advances both descriptors' own positions, so if it gives up
        // midway the plain reads and writes below carry on at the right byte.
        const ssize_t n = kernel ? ::copy_file_range(in, nullptr, out, nullptr, static_cast<std::size_t>(left), 0) : -1;
        if (n > 0) {
            left -= n;
            continue;
        }
        if (n == 0) break;  // the file shrank while it was copied
        // The switch is one-way, and the same pass goes straight on into the read branch.
        if (kernel && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP)) {
            kernel = false;  // not between these file systems: plain reads and writes
        }
        if (!kernel) {
            char buf[1 << 16];
            const ssize_t r = ::read(in, buf, sizeof buf);
            if (r == 0) break;
            if (r < 0) {
                if (errno == EINTR) continue;
                ec.assign(errno, std::generic_category());
                break;
            }
            // A write may take fewer bytes than offered: with 65536 read and 40000 taken, the next
            // round offers the remaining 25536.
            for (ssize_t done = 0; done < r;) {
                const ssize_t w = ::write(out, buf + done, static_cast<std::size_t>(r - done));
                if (w < 0) {
                    if (errno == EINTR) continue;
                    ec.assign(errno, std::generic_category());
                    break;
                }
                done += w;
            }
            // The `break` after a failed write leaves only the inner loop; this one ends the copy.
            if (ec) break;
            left -= r;
            continue;
        }
        if (errno == EINTR) continue;
        ec.assign(errno, std::generic_category());
        break;
    }
    ::close(in);
    // Closing can be the first moment a delayed write error shows. An earlier error is kept, as it
    // names the actual cause.
    if (::close(out) != 0 && !ec) ec.assign(errno, std::generic_category());
    // A partial file must not stay behind. The removal reports into its own variable so that the
    // caller still sees why the copy failed.
    if (ec) {
        std::error_code ignored;
        fs::remove(dst, ignored);
        return false;
    }
    return true;
#else
    return fs::copy_file(src, dst, fs::copy_options::none, ec);
#endif
}

}  // namespace

std::string path_text(const fs::path& path) {
    // `u8string` yields `char8_t` characters, which are copied one by one into an ordinary string
    // with the UTF-8 bytes unchanged.
    auto u8 = path.u8string();
    return std::string(u8.begin(), u8.end());
}

void write_text_file(const fs::path& path, std::string_view text) {
    std::string bytes;
#ifdef _WIN32
    bytes.reserve(text.size() + text.size() / 16);
    for (char c : text) {
        if (c == '\n') bytes += '\r';
        bytes += c;
    }
#else
    bytes.assign(text);
#endif
    // Binary mode, because the line ends are already final and a text stream on Windows would
    // expand them again.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) fail("Could not write", path, std::error_code(errno, std::generic_category()));
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closed before the check so that a failure while flushing the last buffered bytes is caught
    // as well.
    out.close();
    if (!out) fail("Could not write", path, std::error_code(errno ? errno : EIO, std::generic_category()));
}

void copy_tree(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    if (!fs::is_directory(from, ec)) fail("Could not copy", from, std::make_error_code(std::errc::not_a_directory));
    // `create_directory` returns false without an error when the folder already exists, so the
    // reason for the message is filled in here.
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
        // The status of the entry itself, not of a link's target, so a link to a folder is copied
        // as a link and not entered.
        fs::file_status link = it->symlink_status(ec);
        if (ec) fail("Could not read", src, ec);
        if (fs::is_symlink(link)) {
            fs::copy_symlink(src, dst, ec);
            if (ec) fail("Could not copy", src, ec);
        } else if (fs::is_directory(link)) {
            if (!fs::create_directory(dst, ec)) fail("Could not create", dst, ec ? ec : std::make_error_code(std::errc::file_exists));
            folders.emplace_back(src, dst);
        } else {
            if (!copy_regular_file(src, dst, ec)) fail("Could not copy", src, ec);
            auto time = fs::last_write_time(src, ec);
            if (!ec) fs::last_write_time(dst, time, ec);
            if (ec) fail("Could not copy the time of", src, ec);
        }
    }
    // Parents were recorded before their sub-folders, so the reverse walk ends with the top
    // folder.
    for (auto f = folders.rbegin(); f != folders.rend(); ++f) {
        auto time = fs::last_write_time(f->first, ec);
        if (!ec) fs::last_write_time(f->second, time, ec);
        if (ec) fail("Could not copy the time of", f->first, ec);
    }
}

namespace {

// Removes whatever stands at `p` (a link itself, never its target).
void remove_entry(const fs::path& p) {
    std::error_code ec;
    fs::remove_all(p, ec);
    if (ec) fail("Could not remove", p, ec);
}

// Carrying the time over is what lets `same_file_content_stamp` recognise the file as unchanged on
// the next sync.
void copy_file_with_time(const fs::path& src, const fs::path& dst) {
    std::error_code ec;
    if (!copy_regular_file(src, dst, ec)) fail("Could not copy", src, ec);
    auto time = fs::last_write_time(src, ec);
    if (!ec) fs::last_write_time(dst, time, ec);
    if (ec) fail("Could not copy the time of", src, ec);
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

// State shared by the whole recursion. `skip` is only a reference, so the caller's function must
// outlive the object; `overlay` holds normalised paths relative to the top folder.
struct Sync {
    const std::function<bool(std::string_view)>& skip;
    std::set<fs::path> overlay;

    // Works in two passes: first each source entry is brought over and its name put in `kept`,
    // then everything in `to` that is not in `kept` is removed. `rel` is the position below the
    // top, empty at the first call, and serves the overlay lookup.
    void folder(const fs::path& from, const fs::path& to, const fs::path& rel) {
        std::error_code ec;
        std::set<fs::path> kept;
        fs::directory_iterator it(from, ec), end;
        if (ec) fail("Could not read", from, ec);
        for (; it != end; it.increment(ec)) {
            if (ec) fail("Could not read", from, ec);
            const fs::path name = it->path().filename();
            // Skipped before reaching `kept`, so an entry of that name already in `to` is removed
            // as stale.
            if (skip && skip(path_text(name))) continue;
            const fs::path src = it->path();
            const fs::path dst = to / name;
            const fs::path dst_rel = rel / name;
            const fs::file_status src_status = it->symlink_status(ec);
            if (ec) fail("Could not read", src, ec);
            const fs::file_status dst_status = fs::symlink_status(dst, ec);
            const bool dst_exists = !ec && fs::exists(dst_status);
            if (fs::is_symlink(src_status)) {
                kept.insert(name);
                const fs::path target = fs::read_symlink(src, ec);
                if (ec) fail("Could not read", src, ec);
                if (dst_exists && fs::is_symlink(dst_status)) {
                    // A separate error variable: failing to read the old link only means it is
                    // replaced.
                    std::error_code same;
                    if (fs::read_symlink(dst, same) == target && !same) continue;
                }
                if (dst_exists) remove_entry(dst);
                fs::copy_symlink(src, dst, ec);
                if (ec) fail("Could not copy", src, ec);
            } else if (fs::is_directory(src_status)) {
                kept.insert(name);
                // A real folder is kept and synced in place, which spares its unchanged files; a
                // link to a folder does not count as one here.
                if (!dst_exists || !fs::is_directory(dst_status)) {
                    if (dst_exists) remove_entry(dst);
                    if (!fs::create_directory(dst, ec)) fail("Could not create", dst, ec ? ec : std::make_error_code(std::errc::file_exists));
                }
                folder(src, dst, dst_rel);
            } else if (fs::is_regular_file(src_status)) {
                kept.insert(name);
                // Already in `kept`, so an earlier output's file survives the clean-up until the
                // caller overwrites it.
                if (overlay.contains(dst_rel)) continue;
                if (dst_exists && fs::is_regular_file(dst_status) && same_file_content_stamp(src, dst)) continue;
                // `copy_regular_file` refuses a name that is already taken, so the old entry has
                // to go first.
                if (dst_exists) remove_entry(dst);
                copy_file_with_time(src, dst);
            }
            // Sockets, pipes and devices are no part of a program's files.
        }
        // What the source no longer has, and what an earlier output or the user left there.
        std::vector<fs::path> stale;
        // Collected first and removed afterwards, so the folder does not change while it is being
        // listed.
        for (fs::directory_iterator d(to, ec); !ec && d != end; d.increment(ec))
            if (!kept.contains(d->path().filename())) stale.push_back(d->path());
        if (ec) fail("Could not read", to, ec);
        for (const auto& p : stale) remove_entry(p);
    }
};

}  // namespace

void sync_tree(const fs::path& from, const fs::path& to, const std::function<bool(std::string_view name)>& skip,
               const std::vector<fs::path>& overlay) {
    std::error_code ec;
    if (!fs::is_directory(fs::symlink_status(to, ec))) fail("Could not write", to, std::make_error_code(std::errc::not_a_directory));
    Sync sync{skip, {}};
    // Normalised to match the paths `folder` builds: "./pkg/a.py" becomes "pkg/a.py".
    for (const auto& rel : overlay) sync.overlay.insert(rel.lexically_normal());
    sync.folder(from, to, fs::path());
}

fs::path prepare_write_target(const fs::path& root, const fs::path& rel) {
    std::error_code ec;
    fs::path current = root;
    const fs::path normal = rel.lexically_normal();
    const fs::path parent = normal.parent_path();
    // Walks down one folder at a time: for "pkg/ui/a.py" it settles `root`/pkg, then
    // `root`/pkg/ui, so each parent is a real folder before anything is created in it.
    for (const auto& part : parent) {
        if (part.empty() || part == ".") continue;
        current /= part;
        const fs::file_status status = fs::symlink_status(current, ec);
        const bool exists = !ec && fs::exists(status);
        if (exists && fs::is_directory(status)) continue;
        if (exists) remove_entry(current);
        if (!fs::create_directory(current, ec)) fail("Could not create", current, ec ? ec : std::make_error_code(std::errc::file_exists));
    }
    fs::path target = current / normal.filename();
    const fs::file_status status = fs::symlink_status(target, ec);
    // A regular file may stay, since writing to it replaces its contents without leaving the
    // folder.
    if (!ec && fs::exists(status) && !fs::is_regular_file(status)) remove_entry(target);
    return target;
}

std::string local_timestamp() {
    return platform::local_time_stamp(clock_override() ? clock_override()() : std::time(nullptr));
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
