// libFuzzer entry for the JSON reader and writer: any bytes parse or fail with ParseError; a
// parsed value written in either style and read again is the same value, and writing it again
// gives the same text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_support.hpp"
#include "text/json.hpp"
#include "text/utf8.hpp"

using namespace lingwell;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    json::Value value;
    try {
        value = json::parse(text);
    } catch (const json::ParseError&) {
        return 0;
    }
    for (const json::DumpOptions options : {json::DumpOptions{}, json::DumpOptions{.indent = -1, .ensure_ascii = true}}) {
        std::string dumped;
        try {
            dumped = json::dump(value, options);
        } catch (const Error&) {
            // Only a text that is not UTF-8 may refuse to be written.
            fuzz::check(!text::is_valid_utf8(text), "dump refused a value read from UTF-8 text");
            return 0;
        }
        const json::Value again = json::parse(dumped);
        fuzz::check(fuzz::same_json(value, again), "dump then parse changed the value");
        fuzz::check(json::dump(again, options) == dumped, "a second dump differs from the first");
    }
    return 0;
}
