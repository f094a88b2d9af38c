// File-system helpers for writing the generated project and its backups.
#include "output/files.hpp"

#include <algorithm>
#include <cerrno>
#include <fstream>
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
