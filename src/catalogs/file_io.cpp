// Whole-file reads and writes of the catalog code: files replaced whole through the platform's
// atomic write, the platform's line end on Windows, and failures raised with the path and the
// system's reason.
#include "catalogs/file_io.hpp"

#include "catalogs/catalogs.hpp"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <system_error>

#include "app/i18n.hpp"
#include "platform/atomic_file.hpp"
#include "text/error.hpp"
#include "text/format.hpp"
#include "text/utf8.hpp"

namespace lingwell::catalogs::detail {

namespace fs = std::filesystem;

// Copies the bytes of u8string() unchanged, so messages get the path as UTF-8 whatever the
// system's narrow encoding is.
std::string path_text(const fs::path& path) {
    auto u8 = path.u8string();
    return std::string(u8.begin(), u8.end());
}

void create_folders(const fs::path& folder) {
    // A bare file name has an empty parent path, which write_mo passes on as it is; there is
    // nothing to create then.
    if (folder.empty()) return;
    std::error_code ec;
    fs::create_directories(folder, ec);
    // The second test catches a path that exists but is no folder even when ec is clear, and the
    // reason then falls back to the fixed text.
    if (ec || !fs::is_directory(folder))
        throw Error(text::format_named(
            _("Could not create the folder {path}: {reason}"),
            {{"path", path_text(folder)},
             {"reason", ec ? ec.message() : _("a file is in the way")}}));
}

void write_binary_file(const fs::path& path, std::string_view bytes, platform::FinalLink final_link) {
    if (const std::error_code ec = platform::replace_file(path, bytes, final_link))
        throw Error(text::format_named(_("Could not write {path}: {reason}"),
                                       {{"path", path_text(path)}, {"reason", platform::error_text(ec)}}));
}

void write_text_file(const fs::path& path, std::string_view text, platform::FinalLink final_link) {
    // Checked before the line ends change, so the reported offset is zero-based and counts bytes
    // of the caller's text: "ab\xFF" reports 2.
    std::size_t bad = text::first_invalid_utf8(text);
    if (bad != std::string_view::npos)
        throw Error(text::format_named(_("Could not write {path}: the text is not valid UTF-8 (byte {offset})."),
                                       {{"path", path_text(path)}, {"offset", bad}}));
#ifdef _WIN32
    std::string converted;
    // Room for one added byte per 32 is only a guess that saves reallocations; the string still
    // grows if lines are shorter.
    converted.reserve(text.size() + text.size() / 32);
    for (char c : text) {
        // "a\nb" grows from 3 to 4 bytes. The text should come with bare "\n" ends, since a "\r"
        // already there is kept and another is added.
        if (c == '\n') converted += '\r';
        converted += c;
    }
    write_binary_file(path, converted, final_link);
#else
    write_binary_file(path, text, final_link);
#endif
}

std::string read_binary_file(const fs::path& path) {
    std::error_code ec;
    // Some systems let a folder be opened as a stream and fail only on reading, so it is refused
    // first. A missing path gives false here and is reported by the open below.
    if (fs::is_directory(path, ec))
        throw Error(text::format_named(_("Could not read {path}: {reason}"),
                                       {{"path", path_text(path)}, {"reason", std::strerror(EISDIR)}}));
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        // Saved at once, because the translation and path calls below may overwrite errno.
        int err = errno;
        throw Error(text::format_named(_("Could not read {path}: {reason}"),
                                       {{"path", path_text(path)}, {"reason", std::strerror(err)}}));
    }
    std::string data;
    in.seekg(0, std::ios::end);
    auto size = in.tellg();
    // An empty file has size 0, skips the read and comes back as an empty string.
    if (size > 0) {
        data.resize(static_cast<std::size_t>(size));
        in.seekg(0, std::ios::beg);
        in.read(data.data(), size);
    }
    // A file that shrinks after its size was taken gives fewer bytes than asked for, and this
    // raises an error instead of returning data padded with zeros.
    if (in.bad() || (size > 0 && in.gcount() != size))
        throw Error(text::format_named(_("Could not read {path}: {reason}"),
                                       {{"path", path_text(path)}, {"reason", std::strerror(EIO)}}));
    return data;
}

}  // namespace lingwell::catalogs::detail

namespace lingwell::catalogs {

// Passes follow where the catalog export keeps the default, replace.
void write_po_text(const std::filesystem::path& path, std::string_view text) {
    detail::write_text_file(path, text, platform::FinalLink::follow);
}

}  // namespace lingwell::catalogs
