// The GNU MO writer: a message mapping compiled into the little-endian binary catalog that
// gettext run times read, keys in byte order and no hash table.
#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "app/i18n.hpp"
#include "catalogs/catalogs.hpp"
#include "catalogs/file_io.hpp"
#include "text/format.hpp"
#include "text/utf8.hpp"

namespace lingwell::catalogs {

namespace {

constexpr std::uint32_t kMagic = 0x950412de;
constexpr std::uint64_t kMaxOffset = std::numeric_limits<std::int32_t>::max();

void put_u32(std::string& out, std::size_t pos, std::uint32_t v) {
    out[pos] = static_cast<char>(v & 0xFF);
    out[pos + 1] = static_cast<char>((v >> 8) & 0xFF);
    out[pos + 2] = static_cast<char>((v >> 16) & 0xFF);
    out[pos + 3] = static_cast<char>((v >> 24) & 0xFF);
}

// The text for a message, each byte that is not valid UTF-8 as U+FFFD.
std::string readable(std::string_view text) {
    std::string out;
    while (!text.empty()) {
        const std::size_t bad = text::first_invalid_utf8(text);
        if (bad == std::string_view::npos) {
            out += text;
            break;
        }
        out += text.substr(0, bad);
        out += "\xEF\xBF\xBD";
        text.remove_prefix(bad + 1);
    }
    return out;
}

}  // namespace

std::string mo_bytes(const MessageCatalog& catalog) {
    using Entry = const MessageCatalog::value_type*;
    std::vector<Entry> entries;
    entries.reserve(catalog.size());
    std::uint64_t key_bytes = 0;
    std::uint64_t value_bytes = 0;
    for (const auto& item : catalog) {
        // Every MO written here declares UTF-8; a run time that decodes by that declaration (as
        // Python's gettext does) cannot load the catalog at all if one text is not.
        for (const std::string* text : {&item.first, &item.second})
            if (!text::is_valid_utf8(*text))
                throw Error(text::format_named(_("The message \"{message}\" is not valid UTF-8, so the compiled "
                                                 "catalog could not be loaded."),
                                               {{"message", readable(item.first)}}));
        entries.push_back(&item);
        key_bytes += item.first.size() + 1;
        value_bytes += item.second.size() + 1;
    }
    // std::string compares as unsigned bytes, which is code-point order for UTF-8.
    std::sort(entries.begin(), entries.end(), [](Entry a, Entry b) { return a->first < b->first; });

    const std::uint64_t n = entries.size();
    const std::uint64_t keystart = 28 + 16 * n;
    const std::uint64_t valuestart = keystart + std::max<std::uint64_t>(key_bytes, 1);
    const std::uint64_t total = valuestart + std::max<std::uint64_t>(value_bytes, 1);
    if (total - 1 > kMaxOffset)
        throw Error(_("The catalog is too large for the MO format."));

    std::string out(static_cast<std::size_t>(total), '\0');
    put_u32(out, 0, kMagic);
    put_u32(out, 4, 0);
    put_u32(out, 8, static_cast<std::uint32_t>(n));
    put_u32(out, 12, 28);
    put_u32(out, 16, static_cast<std::uint32_t>(28 + 8 * n));
    put_u32(out, 20, 0);
    put_u32(out, 24, 0);

    std::uint64_t id_offset = keystart;
    std::uint64_t str_offset = valuestart;
    for (std::uint64_t i = 0; i < n; ++i) {
        const std::string& key = entries[i]->first;
        const std::string& value = entries[i]->second;
        std::size_t key_row = static_cast<std::size_t>(28 + 8 * i);
        std::size_t value_row = static_cast<std::size_t>(28 + 8 * n + 8 * i);
        put_u32(out, key_row, static_cast<std::uint32_t>(key.size()));
        put_u32(out, key_row + 4, static_cast<std::uint32_t>(id_offset));
        put_u32(out, value_row, static_cast<std::uint32_t>(value.size()));
        put_u32(out, value_row + 4, static_cast<std::uint32_t>(str_offset));
        // The buffer is zero-filled, so each text's terminating NUL is already in place.
        std::copy(key.begin(), key.end(), out.begin() + static_cast<std::ptrdiff_t>(id_offset));
        std::copy(value.begin(), value.end(),
                  out.begin() + static_cast<std::ptrdiff_t>(str_offset));
        id_offset += key.size() + 1;
        str_offset += value.size() + 1;
    }
    return out;
}

void write_mo(const std::filesystem::path& path, const MessageCatalog& catalog) {
    std::string bytes = mo_bytes(catalog);
    detail::create_folders(path.parent_path());
    detail::write_binary_file(path, bytes);
}

}  // namespace lingwell::catalogs
