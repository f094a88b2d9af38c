// libFuzzer entry for the interface MO reader: any bytes give a catalog or a CatalogError, never
// a read outside the buffer; every look-up of a read catalog answers.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/i18n.hpp"

using namespace lingwell;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    try {
        const MoCatalog catalog = MoCatalog::parse(bytes, "fuzz.mo");
        // Texts of the input itself are the likeliest keys; a found translation is read whole.
        std::size_t total = catalog.size();
        for (std::size_t at = 0; at + 1 < bytes.size() && at < 4096; at += 7)
            if (const std::string* t = catalog.find(bytes.substr(at, 1 + static_cast<unsigned char>(bytes[at]) % 16)))
                total += std::string(*t).size();
        if (const std::string* t = catalog.find("")) total += t->size();
        volatile std::size_t sink = total;
        (void)sink;
    } catch (const CatalogError&) {
    }
    return 0;
}
