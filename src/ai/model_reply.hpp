// Inside the AI service: the three provider exchanges as "prompt in, model text out", shared by
// the singular and the plural requests, and the settings the entry points read.
#pragma once

#include <cstdint>
#include <string>

#include "ai/ai.hpp"
#include "text/json.hpp"

namespace lingwell::detail {

struct ModelReply {
    std::string text;  // what the model wrote, before any JSON is dug out of it
    std::int64_t prompt_tokens = 0;
    std::int64_t completion_tokens = 0;
    std::int64_t total_tokens = 0;
};

// One request each; `model` empty means the provider's default. Throw as call_openai and its
// siblings do (ai.hpp), except for what the reply text holds, which the caller reads.
ModelReply openai_exchange(const std::string& api_key, const std::string& model, const std::string& prompt,
                           const AIEndpoints& endpoints);
ModelReply gemini_exchange(const std::string& api_key, const std::string& model, const std::string& prompt,
                           const AIEndpoints& endpoints);
ModelReply openrouter_exchange(const std::string& api_key, const std::string& model, const std::string& prompt,
                               const AIEndpoints& endpoints);

// Sends `prompt` with the provider, model and key the settings give, as translate_with_ai does:
// Cancelled when the flag is set, "No API key is set." first, then "Unknown AI provider: ...".
ModelReply exchange_with_settings(const Settings& settings, const std::string& prompt,
                                  const AIEndpoints& endpoints);

// The object in a model's reply text, as parse_json_object finds it (ai.hpp), before its
// members are read. Throws as parse_json_object throws.
json::Value reply_json_object(std::string_view text);

}  // namespace lingwell::detail
