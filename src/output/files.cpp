// File-system helpers for writing the generated project and its backups.
#include "output/files.hpp"

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <set>
#include <system_error>
#include <utility>
#include <vector>

#include "text/error.hpp"
#include "text/unicode.hpp"

namespace fs = std::filesystem;

namespace lingwell::output {
namespace {

std::function<std::time_t()>& clock_override() {
    static std::function<std::time_t()> now;
    return now;
}

[[noreturn]] void fail(const std::string& what, const fs::path& path, const std::error_code& ec) {
    throw Error(what + " " + path_text(path) + ": " + ec.message());
}

std::string comparable(const fs::path& p) {
#ifdef _WIN32
    return text::lower(path_text(p));
#else
    return path_text(p);
#endif
}

}  // namespace

std::string path_text(const fs::path& path) {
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
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) fail("Could not write", path, std::error_code(errno, std::generic_category()));
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) fail("Could not write", path, std::error_code(errno ? errno : EIO, std::generic_category()));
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
        if (fs::is_symlink(link)) {
            fs::copy_symlink(src, dst, ec);
            if (ec) fail("Could not copy", src, ec);
        } else if (fs::is_directory(link)) {
            if (!fs::create_directory(dst, ec)) fail("Could not create", dst, ec ? ec : std::make_error_code(std::errc::file_exists));
            folders.emplace_back(src, dst);
        } else {
            if (!fs::copy_file(src, dst, fs::copy_options::none, ec)) fail("Could not copy", src, ec);
            auto time = fs::last_write_time(src, ec);
            if (!ec) fs::last_write_time(dst, time, ec);
            if (ec) fail("Could not copy the time of", src, ec);
        }
    }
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

void copy_file_with_time(const fs::path& src, const fs::path& dst) {
    std::error_code ec;
    if (!fs::copy_file(src, dst, fs::copy_options::none, ec)) fail("Could not copy", src, ec);
    auto time = fs::last_write_time(src, ec);
    if (!ec) fs::last_write_time(dst, time, ec);
    if (ec) fail("Could not copy the time of", src, ec);
}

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
    const std::function<bool(std::string_view)>& skip;
    std::set<fs::path> overlay;

    void folder(const fs::path& from, const fs::path& to, const fs::path& rel) {
        std::error_code ec;
        std::set<fs::path> kept;
        fs::directory_iterator it(from, ec), end;
        if (ec) fail("Could not read", from, ec);
        for (; it != end; it.increment(ec)) {
            if (ec) fail("Could not read", from, ec);
            const fs::path name = it->path().filename();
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
                    std::error_code same;
                    if (fs::read_symlink(dst, same) == target && !same) continue;
                }
                if (dst_exists) remove_entry(dst);
                fs::copy_symlink(src, dst, ec);
                if (ec) fail("Could not copy", src, ec);
            } else if (fs::is_directory(src_status)) {
                kept.insert(name);
                if (!dst_exists || !fs::is_directory(dst_status)) {
                    if (dst_exists) remove_entry(dst);
                    if (!fs::create_directory(dst, ec)) fail("Could not create", dst, ec ? ec : std::make_error_code(std::errc::file_exists));
                }
                folder(src, dst, dst_rel);
            } else if (fs::is_regular_file(src_status)) {
                kept.insert(name);
                if (overlay.contains(dst_rel)) continue;
                if (dst_exists && fs::is_regular_file(dst_status) && same_file_content_stamp(src, dst)) continue;
                if (dst_exists) remove_entry(dst);
                copy_file_with_time(src, dst);
            }
            // Sockets, pipes and devices are no part of a program's files.
        }
        // What the source no longer has, and what an earlier output or the user left there.
        std::vector<fs::path> stale;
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
    for (const auto& rel : overlay) sync.overlay.insert(rel.lexically_normal());
    sync.folder(from, to, fs::path());
}

fs::path prepare_write_target(const fs::path& root, const fs::path& rel) {
    std::error_code ec;
    fs::path current = root;
    const fs::path normal = rel.lexically_normal();
    const fs::path parent = normal.parent_path();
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
    if (!ec && fs::exists(status) && !fs::is_regular_file(status)) remove_entry(target);
    return target;
}

std::string local_timestamp() {
    std::time_t now = clock_override() ? clock_override()() : std::time(nullptr);
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &now);
#else
    localtime_r(&now, &local);
#endif
    char buf[32];
    std::size_t n = std::strftime(buf, sizeof buf, "%Y%m%d-%H%M%S", &local);
    return std::string(buf, n);
}

bool path_within(const fs::path& inner, const fs::path& outer) {
    std::error_code ec;
    fs::path a = fs::weakly_canonical(fs::absolute(inner), ec);
    if (ec) a = fs::absolute(inner).lexically_normal();
    fs::path b = fs::weakly_canonical(fs::absolute(outer), ec);
    if (ec) b = fs::absolute(outer).lexically_normal();
    std::vector<std::string> pa, pb;
    for (const auto& part : a)
        if (!part.empty()) pa.push_back(comparable(part));
    for (const auto& part : b)
        if (!part.empty()) pb.push_back(comparable(part));
    if (pb.size() > pa.size()) return false;
    return std::equal(pb.begin(), pb.end(), pa.begin());
}

#ifdef LINGWELL_TEST_SEAMS
void set_clock_for_testing(std::function<std::time_t()> now) { clock_override() = std::move(now); }
#endif

}  // namespace lingwell::output
