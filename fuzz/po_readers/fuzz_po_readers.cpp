// libFuzzer entry for the PO readers: the import reader and the catalog reader take any text or
// fail with lingwell::Error; a file that compiles gives an MO catalog that the program's own MO
// reader loads, holding every singular entry the catalog reader found (fuzzy entries msgfmt would
// refuse aside, which the compile leaves out).
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>
#include <string_view>

#include "app/i18n.hpp"
#include "catalogs/catalogs.hpp"
#include "catalogs/po_fields.hpp"
#include "fuzz_support.hpp"
#include "text/unicode.hpp"
#include "text/utf8.hpp"

using namespace lingwell;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        (void)catalogs::parse_po_text(text);
    } catch (const Error&) {
    }
    catalogs::MessageCatalog catalog;
    try {
        catalog = catalogs::parse_po_catalog_text(text);
    } catch (const Error&) {
    }

    static const std::filesystem::path po = fuzz::temp_home() / "fuzz.po";
    static const std::filesystem::path mo = fuzz::temp_home() / "fuzz.mo";
    {
        std::ofstream out(po, std::ios::binary | std::ios::trunc);
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
    }
    std::filesystem::remove(mo);
    try {
        catalogs::compile_po_file(po, mo);
        // The file as the compile read it (line ends normalised), to compare the MO with.
        catalog = catalogs::parse_po_catalog(po);
    } catch (const Error&) {
        return 0;
    }
    // A text that is not UTF-8, and a header with a second Content-Type line, are the
    // compile's to refuse, not the MO reader's to load.
    for (const auto& [key, value] : catalog)
        if (!text::is_valid_utf8(key) || !text::is_valid_utf8(value)) return 0;
    if (const std::string* header = catalog.find("")) {
        int content_types = 0;
        for (const auto line : text::splitlines(*header)) {
            const auto colon = line.find(':');
            if (colon != std::string_view::npos && text::lower(text::strip(line.substr(0, colon))) == "content-type")
                ++content_types;
        }
        if (content_types > 1) return 0;
    }
    std::optional<MoCatalog> compiled;
    try {
        compiled.emplace(MoCatalog::read(mo));
    } catch (const CatalogError& e) {
        fuzz::fail(std::string("a compiled catalog does not load: ") + e.what());
    }
    // The compile leaves out the fuzzy entries msgfmt would refuse, which the catalog reader
    // keeps (an entry of the same text may then win in one and not the other): entry by entry
    // the two agree only without such entries.
    if (!catalogs::detail::fuzzy_problem_lines(text).empty()) return 0;
    for (const auto& [key, value] : catalog) {
        if (key.empty() || key.find('\0') != std::string::npos || key.find('\x04') != std::string::npos) continue;
        const std::string* found = compiled->find(key);
        fuzz::check(found && *found == value, "a compiled entry differs from the catalog reader's: " + key);
    }
    return 0;
}
