// Atomic text writes through a temporary file in the target's folder, and whole-file reads.
#include "platform/atomic_file.hpp"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <random>
#include <system_error>

#include "platform/environment.hpp"
#include "text/error.hpp"

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace lingwell::platform {

namespace {

std::string describe(const std::filesystem::path& path, const std::string& why) {
    return "Could not write " + path_to_utf8(path) + ": " + why;
}

// The generator is per thread, so concurrent writers need no lock. A repeated suffix does no harm,
// since the callers create the file exclusively and draw another name.
std::string temp_suffix() {
    static thread_local std::mt19937_64 rng{std::random_device{}()};
    static constexpr char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string s = ".tmp-";
    for (int i = 0; i < 10; ++i) s += digits[rng() % 36];
    return s;
}

#ifdef _WIN32
// Expects bare "\n" breaks: "a\nb" becomes "a\r\nb", but a "\r\n" already in the text would come
// out as "\r\r\n".
std::string convert_line_ends(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}
#endif

}  // namespace

#ifdef _WIN32

void write_text_atomic(const std::filesystem::path& path, std::string_view utf8_text) {
    const std::string data = convert_line_ends(utf8_text);
    std::filesystem::path tmp;
    HANDLE h = INVALID_HANDLE_VALUE;
    // Only a name that is already taken leads to another try; a missing folder or denied access
    // throws at once, as a new name would not help.
    for (int attempt = 0; attempt < 16 && h == INVALID_HANDLE_VALUE; ++attempt) {
        tmp = path;
        tmp += path_from_utf8(temp_suffix());
        h = CreateFileW(tmp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS)
            throw Error(describe(path, std::system_category().message(static_cast<int>(GetLastError()))));
    }
    if (h == INVALID_HANDLE_VALUE) throw Error(describe(path, "no temporary file could be created"));
    const char* p = data.data();
    std::size_t left = data.size();
    bool ok = true;
    while (ok && left > 0) {
        // WriteFile takes a 32-bit count, so large data goes out in pieces of at most 1 GiB: 2.5
        // GiB takes writes of 1, 1 and 0.5 GiB.
        DWORD chunk = left > (1u << 30) ? (1u << 30) : static_cast<DWORD>(left);
        DWORD written = 0;
        ok = WriteFile(h, p, chunk, &written, nullptr) != 0;
        p += written;
        left -= written;
    }
    // Saved here because the later CloseHandle and DeleteFileW calls may replace the thread's last
    // error.
    DWORD err = ok ? 0 : GetLastError();
    if (ok && !FlushFileBuffers(h)) { ok = false; err = GetLastError(); }
    // Must come before the move: the handle was opened with no sharing, which would block renaming
    // the file while it is open.
    CloseHandle(h);
    if (ok && !MoveFileExW(tmp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        ok = false;
        err = GetLastError();
    }
    if (!ok) {
        DeleteFileW(tmp.c_str());
        throw Error(describe(path, std::system_category().message(static_cast<int>(err))));
    }
}

#else

void write_text_atomic(const std::filesystem::path& path, std::string_view utf8_text) {
    std::filesystem::path tmp;
    int fd = -1;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        tmp = path;
        tmp += temp_suffix();
        // Mode 0666 through the umask, as an ordinary file write would create it.
        fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) throw Error(describe(path, std::strerror(errno)));
    }
    if (fd < 0) throw Error(describe(path, "no temporary file could be created"));
    const char* p = utf8_text.data();
    std::size_t left = utf8_text.size();
    int err = 0;
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            // A signal arrived before any byte was written, so the same stretch is tried again.
            if (errno == EINTR) continue;
            err = errno;
            break;
        }
        // A write may take fewer bytes than asked; the loop goes on from the first unwritten one.
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    // The data is flushed before the rename, so that a crash cannot leave the target's name on a
    // file whose contents never reached the disk.
    if (err == 0 && ::fsync(fd) != 0) err = errno;
    // The descriptor is closed even after a failure, and the first error is the one kept for the
    // message.
    if (::close(fd) != 0 && err == 0) err = errno;
    if (err == 0 && ::rename(tmp.c_str(), path.c_str()) != 0) err = errno;
    if (err != 0) {
        ::unlink(tmp.c_str());
        throw Error(describe(path, std::strerror(err)));
    }
}

#endif

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw Error("Could not read " + path_to_utf8(path) + ": " + std::strerror(errno));
    std::string data;
    in.seekg(0, std::ios::end);
    const auto size = in.tellg();
    // tellg gives -1 when the position cannot be had, as for a path that cannot be seeked.
    if (size < 0) throw Error("Could not read " + path_to_utf8(path));
    if (size > 0) {
        data.resize(static_cast<std::size_t>(size));
        in.seekg(0, std::ios::beg);
        in.read(data.data(), size);
    }
    // A file that shrank after it was measured gives a short read, which is refused rather than
    // returned padded with zero bytes. An empty file skips the read and yields an empty string.
    if (in.bad() || (size > 0 && in.gcount() != size))
        throw Error("Could not read " + path_to_utf8(path));
    return data;
}

}  // namespace lingwell::platform
