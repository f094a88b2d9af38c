// libFuzzer entry for the AI replies: the bytes as a model's reply text, and as a provider's
// reply body read by each of the three providers' readers. Any input gives translations or a
// lingwell::Error, never a crash or undefined behaviour.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "ai/ai.hpp"
#include "text/json.hpp"

using namespace lingwell;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        (void)parse_json_object(text);
    } catch (const Error&) {
    }
    json::Value body;
    try {
        body = json::parse(text);
    } catch (const json::ParseError&) {
        return 0;
    }
    for (auto* read : {&read_openai_reply, &read_gemini_reply, &read_openrouter_reply}) {
        try {
            (void)read(body);
        } catch (const Error&) {
        }
    }
    return 0;
}
