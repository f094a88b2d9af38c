// Atomic writes through a locked temporary file in the target's folder, renames that never
// clobber, the removal of what dead writers left behind, and whole-file reads.
#include "platform/atomic_file.hpp"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fstream>
#include <random>
#include <utility>
#include <vector>

#include "platform/environment.hpp"
#include "text/error.hpp"

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace lingwell::platform {

namespace {

// A temporary name is the target's name, this marker and kTempLetters characters. temp_suffix
// writes that shape and is_temporary_name takes it apart, so a change to either constant must suit
// both, and files left behind under the old shape would no longer be recognised.
constexpr std::string_view kTempMarker = ".tmp-";
constexpr std::size_t kTempLetters = 10;

std::string temp_suffix() {
    // One generator per thread, seeded once, so concurrent writers need no lock. A repeated name
    // does no harm, because the file is later created with an exclusive open that refuses a name
    // already taken.
    static thread_local std::mt19937_64 rng{std::random_device{}()};
    // These 36 characters must stay within the set is_temporary_name accepts (0-9 and a-z); an
    // upper-case letter here would make files that no cleaner recognises.
    static constexpr char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string s(kTempMarker);
    for (std::size_t i = 0; i < kTempLetters; ++i) s += digits[rng() % 36];
    return s;
}

#ifdef LINGWELL_TEST_SEAMS
std::function<int(const fs::path&)>& write_fault() {
    static std::function<int(const fs::path&)> fault;
    return fault;
}
#endif

// The file a write lands in: the link's target when the caller follows a final link.
fs::path write_target(const fs::path& path, FinalLink final_link) {
    std::error_code ec;
    // symlink_status looks at the link itself, where status would look through it.
    // weakly_canonical then resolves the whole chain, so the temporary file is made beside the
    // real file and the rename leaves the link in place. If the chain cannot be resolved, the path
    // is used as given.
    if (final_link == FinalLink::follow && fs::is_symlink(fs::symlink_status(path, ec))) {
        fs::path resolved = fs::weakly_canonical(path, ec);
        if (!ec) return resolved;
    }
    return path;
}

#ifdef _WIN32
// GetLastError holds the result of the thread's latest failing call, so this has to run before any
// other system call, clean-up included.
std::error_code last_error() { return {static_cast<int>(GetLastError()), std::system_category()}; }
#else
std::error_code errno_code(int err) { return {err, std::generic_category()}; }
#endif

}  // namespace

std::string error_text(const std::error_code& ec) { return ec.message(); }

bool is_temporary_name(std::string_view name, std::string* base) {
    // A name of exactly marker plus letters (15 characters) is refused too, since it would leave
    // an empty target name.
    if (name.size() <= kTempMarker.size() + kTempLetters) return false;
    // Counted from the end, so a marker inside the target's own name does no harm. For
    // "a.txt.tmp-0123456789" the length is 20, `at` is 20 - 10 - 5 = 5 and the base is "a.txt".
    // `base` is written only when the answer is true.
    const std::size_t at = name.size() - kTempLetters - kTempMarker.size();
    if (name.substr(at, kTempMarker.size()) != kTempMarker) return false;
    for (char c : name.substr(at + kTempMarker.size()))
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z'))) return false;
    if (base) base->assign(name.substr(0, at));
    return true;
}

fs::path temporary_sibling(const fs::path& target) {
    std::error_code ec;
    for (;;) {
        fs::path tmp = target;
        tmp += path_from_utf8(temp_suffix());
        // symlink_status makes a dangling link count as taken. A lookup that fails counts as free
        // and ends the loop, so the caller's own create or rename reports the error. The name is
        // not reserved: another process can take it before the caller does.
        if (!fs::exists(fs::symlink_status(tmp, ec))) return tmp;
    }
}

int injected_write_fault(const fs::path& target) {
#ifdef LINGWELL_TEST_SEAMS
    if (write_fault()) return write_fault()(target);
#else
    (void)target;
#endif
    return 0;
}

#ifdef LINGWELL_TEST_SEAMS
void set_write_fault_for_testing(std::function<int(const fs::path& target)> fault) { write_fault() = std::move(fault); }
#endif

#ifdef _WIN32

std::error_code flush_folder(const fs::path&) { return {}; }
std::error_code flush_file_system(const fs::path&) { return {}; }

std::error_code rename_replacing(const fs::path& from, const fs::path& to) {
    // The write-through flag makes the call wait until the move has reached the disk, which is why
    // flush_folder has nothing to do on this system.
    if (!MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return last_error();
    return {};
}

std::error_code rename_no_replace(const fs::path& from, const fs::path& to) {
    // Without the replace flag the call itself fails when the new name exists, so no separate look
    // is needed.
    if (!MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH)) return last_error();
    return {};
}

std::error_code exchange_paths(const fs::path&, const fs::path&) {
    return std::make_error_code(std::errc::function_not_supported);
}

bool remove_stale_temporary(const fs::path& file) {
    // A live writer keeps its temporary file open without sharing, so deleting it fails.
    std::error_code ec;
    if (!is_temporary_name(path_to_utf8(file.filename())) || !fs::is_regular_file(fs::symlink_status(file, ec)))
        return false;
    return DeleteFileW(file.c_str()) != 0;
}

namespace {

// `batch`: neither the file nor its folder is flushed and no stale temporary file is looked for;
// the caller flushes the whole batch with flush_file_system.
std::error_code replace_file_as(const fs::path& path, std::string_view bytes, FinalLink final_link, bool batch) {
    const fs::path target = write_target(path, final_link);
    fs::path tmp;
    HANDLE h = INVALID_HANDLE_VALUE;
    // A name taken between temporary_sibling's look and CREATE_NEW gives ERROR_FILE_EXISTS and
    // another try with a new name; any other error ends the write at once.
    for (int attempt = 0; attempt < 16 && h == INVALID_HANDLE_VALUE; ++attempt) {
        tmp = temporary_sibling(target);
        // Share mode 0 keeps every other process from opening or deleting the file while it is
        // being written; remove_stale_temporary relies on this to spare live writers.
        h = CreateFileW(tmp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) return last_error();
    }
    if (h == INVALID_HANDLE_VALUE) return std::make_error_code(std::errc::file_exists);
    const int fault = injected_write_fault(target);
    // With a fault injected only the first half goes out (7 bytes give 3), and the fault is
    // reported after the loop, so the clean-up runs with a partly written file.
    std::string_view data = fault ? bytes.substr(0, bytes.size() / 2) : bytes;
    std::error_code err;
    while (!err && !data.empty()) {
        // WriteFile takes a 32-bit count, so the data go out in pieces of at most 1 GiB; 2.5 GiB
        // takes three calls.
        DWORD chunk = data.size() > (1u << 30) ? (1u << 30) : static_cast<DWORD>(data.size());
        DWORD written = 0;
        if (!WriteFile(h, data.data(), chunk, &written, nullptr)) err = last_error();
        data.remove_prefix(written);
    }
    if (!err && fault) err = std::error_code(fault, std::generic_category());
    if (!err && !batch && !FlushFileBuffers(h)) err = last_error();
    // Closed before the rename and the delete, since a handle opened without sharing would block
    // both.
    CloseHandle(h);
    if (!err) err = rename_replacing(tmp, target);
    if (err) {
        DeleteFileW(tmp.c_str());
        return err;
    }
    if (!batch) remove_stale_temporaries(target);
    return {};
}

}  // namespace

#else

std::error_code flush_folder(const fs::path& dir) {
    // The parent path of a bare file name such as "a.txt" is empty, which here means the current
    // folder.
    const int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno_code(errno);
    std::error_code ec;
    // Some file systems cannot flush a folder; the rename stands all the same.
    if (::fsync(fd) != 0 && errno != EINVAL && errno != EROFS) ec = errno_code(errno);
    ::close(fd);
    return ec;
}

std::error_code flush_file_system(const fs::path& path) {
#ifdef __linux__
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno_code(errno);
    std::error_code ec;
    // syncfs covers the whole file system that holds the descriptor, so one call with any readable
    // path on it serves a batch. sync, in the other branch, reports no result, so that branch
    // always returns success.
    if (::syncfs(fd) != 0) ec = errno_code(errno);
    ::close(fd);
    return ec;
#else
    (void)path;
    ::sync();
    return {};
#endif
}

std::error_code rename_replacing(const fs::path& from, const fs::path& to) {
    if (::rename(from.c_str(), to.c_str()) != 0) return errno_code(errno);
    return flush_folder(to.parent_path());
}

std::error_code rename_no_replace(const fs::path& from, const fs::path& to) {
#ifdef __linux__
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return flush_folder(to.parent_path());
    // EINVAL means the file system does not know the flag and ENOSYS that the kernel lacks the
    // call; only these go on to the fallback. An existing target gives EEXIST and is returned
    // here.
    if (errno != EINVAL && errno != ENOSYS) return errno_code(errno);
#endif
    // Without the kernel's no-replace rename: a link call for files refuses an existing name;
    // a folder is only renamed when nothing stands at its new name.
    std::error_code ec;
    if (fs::exists(fs::symlink_status(to, ec))) return std::make_error_code(std::errc::file_exists);
    return rename_replacing(from, to);
}

std::error_code exchange_paths(const fs::path& a, const fs::path& b) {
#ifdef __linux__
    if (::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0) return flush_folder(b.parent_path());
    // There is no fallback as in rename_no_replace: a swap built from several renames would leave
    // a moment with one name missing, so the caller is told that the system cannot do it.
    if (errno != EINVAL && errno != ENOSYS) return errno_code(errno);
#else
    (void)a;
    (void)b;
#endif
    return std::make_error_code(std::errc::function_not_supported);
}

int open_temporary_file(const fs::path& target, fs::path& tmp, std::error_code& err) {
    // Only a name collision is tried again. On success the caller owns the descriptor, and closing
    // it also gives up the lock; `err` is left untouched.
    for (int attempt = 0; attempt < 16; ++attempt) {
        // A taken name fails the exclusive create below: no look beforehand.
        tmp = target;
        tmp += path_from_utf8(temp_suffix());
        // Mode 0666 through the umask, as an ordinary file write would create it.
        const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0) {
            ::flock(fd, LOCK_EX | LOCK_NB);
            return fd;
        }
        if (errno != EEXIST) {
            err = errno_code(errno);
            return -1;
        }
    }
    err = std::make_error_code(std::errc::file_exists);
    return -1;
}

bool remove_stale_temporary(const fs::path& file) {
    if (!is_temporary_name(path_to_utf8(file.filename()))) return false;
    // O_NOFOLLOW refuses a symbolic link that bears a temporary name, and O_NONBLOCK keeps the
    // open from hanging on a FIFO; the fstat below then lets only regular files through.
    const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat info {};
    bool removed = false;
    // The lock is free only when the writer that made the file has closed it or died.
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0)
        removed = ::unlink(file.c_str()) == 0;
    ::close(fd);
    return removed;
}

#endif

void remove_stale_temporaries(const fs::path& target) {
    std::error_code ec;
    const std::string own = path_to_utf8(target.filename());
    std::string base;
    const fs::path dir = target.parent_path().empty() ? fs::path(".") : target.parent_path();
    // Paths are collected first and removed afterwards, because deleting entries during the
    // iteration leaves it unspecified what the iterator still sees. A folder that cannot be read
    // just ends the scan.
    std::vector<fs::path> found;
    // Comparing the base with the target's own name spares the temporary files of its neighbours:
    // cleaning for "a.txt" leaves "b.txt.tmp-0123456789" alone.
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
        if (is_temporary_name(path_to_utf8(it->path().filename()), &base) && base == own) found.push_back(it->path());
    for (const fs::path& file : found) remove_stale_temporary(file);
}

#ifndef _WIN32

namespace {

// `batch`: neither the file nor its folder is flushed and no stale temporary file is looked for;
// the caller flushes the whole batch with flush_file_system.
std::error_code replace_file_as(const fs::path& path, std::string_view bytes, FinalLink final_link, bool batch) {
    const fs::path target = write_target(path, final_link);
    std::error_code err;
    fs::path tmp;
    const int fd = open_temporary_file(target, tmp, err);
    if (fd < 0) return err;
    // The new file keeps the permissions of the one it replaces.
    struct stat old {};
    // stat follows links, so when a link itself is being replaced the new file takes the mode of
    // the file it pointed to. With no old file the mode from the umask stays.
    if (::stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode)) (void)::fchmod(fd, old.st_mode & 07777);
    const int fault = injected_write_fault(target);
    std::string_view data = fault ? bytes.substr(0, bytes.size() / 2) : bytes;
    while (!data.empty()) {
        // write may take fewer bytes than asked, so the loop drops what went out and goes on; an
        // interrupted call is simply repeated.
        const ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            err = errno_code(errno);
            break;
        }
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    if (!err && fault) err = errno_code(fault);
    // The data must be on the disk before the rename, or a crash could leave the target's name on
    // a file with missing contents.
    if (!err && !batch && ::fsync(fd) != 0) err = errno_code(errno);
    // Renamed while still open and locked, so no cleaner takes it for a dead writer's file.
    if (!err && ::rename(tmp.c_str(), target.c_str()) != 0) err = errno_code(errno);
    if (err) {
        ::unlink(tmp.c_str());
        ::close(fd);
        return err;
    }
    ::close(fd);
    if (!batch) {
        // The result is dropped because the new file already stands under its name, so the write
        // counts as done.
        flush_folder(target.parent_path());
        remove_stale_temporaries(target);
    }
    return {};
}

}  // namespace

#endif

std::error_code replace_file(const fs::path& path, std::string_view bytes, FinalLink final_link) {
    return replace_file_as(path, bytes, final_link, false);
}

std::error_code replace_file_unflushed(const fs::path& path, std::string_view bytes) {
    // The link choice is fixed to replace, so a link at `path` gives way to the new file.
    return replace_file_as(path, bytes, FinalLink::replace, true);
}

void write_file_atomic(const fs::path& path, std::string_view bytes, FinalLink final_link) {
    if (const std::error_code ec = replace_file(path, bytes, final_link))
        throw Error("Could not write " + path_to_utf8(path) + ": " + error_text(ec));
}

void write_text_atomic(const fs::path& path, std::string_view utf8_text, FinalLink final_link) {
#ifdef _WIN32
    std::string data;
    // The extra sixteenth is only a guess at the number of line breaks; the string still grows
    // when there are more.
    data.reserve(utf8_text.size() + utf8_text.size() / 16);
    for (char c : utf8_text) {
        // Every "\n" gets a "\r" in front, even after an existing one, so the text must come in
        // with bare "\n": "a\nb" becomes four bytes.
        if (c == '\n') data += '\r';
        data += c;
    }
    write_file_atomic(path, data, final_link);
#else
    write_file_atomic(path, utf8_text, final_link);
#endif
}

fs::path keep_damaged_copy(const fs::path& file, const std::string& bytes) {
    const fs::path dir = file.parent_path();
    const std::string prefix = path_to_utf8(file.filename()) + ".damaged-";
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = path_to_utf8(it->path().filename());
        // Temporary names are skipped because a copy that was being written also begins with the
        // prefix and may be incomplete.
        if (name.rfind(prefix, 0) != 0 || is_temporary_name(name) || !it->is_regular_file(ec)) continue;
        try {
            // A candidate that cannot be read is passed over, so it costs at most one more copy.
            if (read_file(it->path()) == bytes) return it->path();
        } catch (const Error&) {
        }
    }
    const std::string stamp = local_time_stamp(std::time(nullptr));
    fs::path copy = dir / path_from_utf8(prefix + stamp);
    // Two different damaged versions within one stamp must both survive: the first gets the bare
    // stamp, the next "-2", then "-3".
    for (int n = 2; fs::exists(fs::symlink_status(copy, ec)); ++n)
        copy = dir / path_from_utf8(prefix + stamp + "-" + std::to_string(n));
    if (const std::error_code failed = replace_file(copy, bytes))
        throw Error("Could not keep a copy of " + path_to_utf8(file) + " as " + path_to_utf8(copy) + ": " +
                    error_text(failed));
    return copy;
}

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw Error("Could not read " + path_to_utf8(path) + ": " + std::strerror(errno));
    std::string data;
    in.seekg(0, std::ios::end);
    const auto size = in.tellg();
    // tellg gives -1 when the size cannot be found, as with input that does not allow seeking. An
    // empty file has size 0, skips the read and returns an empty string.
    if (size < 0) throw Error("Could not read " + path_to_utf8(path));
    if (size > 0) {
        data.resize(static_cast<std::size_t>(size));
        in.seekg(0, std::ios::beg);
        in.read(data.data(), size);
    }
    // Comparing the count with the size turns a file that shrank after it was measured into an
    // error; otherwise the result would end in zero bytes left by resize.
    if (in.bad() || (size > 0 && in.gcount() != size))
        throw Error("Could not read " + path_to_utf8(path));
    return data;
}

}  // namespace lingwell::platform
