// libFuzzer entry for the catalog editor's reader and writer: any text gives entries; writing
// what was read and reading it again is stable, so a second round trip changes nothing.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "catalogs/catalogs.hpp"
#include "fuzz_support.hpp"
#include "text/utf8.hpp"

using namespace lingwell;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (!text::is_valid_utf8(text)) return 0;  // the editor reads strict UTF-8 only
    const auto entries = catalogs::po_parse_editor_entries(text);
    const std::string first = catalogs::po_entries_to_text(entries);
    const auto reread = catalogs::po_parse_editor_entries(first);
    const std::string second = catalogs::po_entries_to_text(reread);
    fuzz::check(second == first, "a second round trip changed the text:\n--- first\n" + first + "--- second\n" + second);
    fuzz::check(catalogs::po_parse_editor_entries(second) == reread, "a written catalog reads back differently");
    return 0;
}
