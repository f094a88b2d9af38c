// The entry point that picks the provider from the settings, and the endpoints the exchanges
// talk to (redirectable from the environment in test builds only).
#include <charconv>
#include <string>

#include "ai/ai.hpp"
#include "ai/model_reply.hpp"
#include "app/i18n.hpp"
#include "platform/environment.hpp"
#include "text/format.hpp"
#include "text/json.hpp"

namespace lingwell {

AIEndpoints ai_endpoints() {
    AIEndpoints endpoints;
#if defined(LINGWELL_TEST_SEAMS) && LINGWELL_TEST_SEAMS
    // Test builds only. An override must still be an https URL (the client refuses anything
    // else), and a CA file is trusted besides the system store: verification stays on.
    auto text = [](std::string_view name, std::string& into) {
        if (auto v = platform::get_env(name); v && !v->empty()) into = *v;
    };
    text("LINGWELL_TEST_OPENAI_URL", endpoints.openai_base);
    text("LINGWELL_TEST_GEMINI_URL", endpoints.gemini_base);
    text("LINGWELL_TEST_OPENROUTER_URL", endpoints.openrouter_base);
    if (auto v = platform::get_env("LINGWELL_TEST_CA_FILE"); v && !v->empty())
        endpoints.extra_ca_file = platform::path_from_utf8(*v);
    if (auto v = platform::get_env("LINGWELL_TEST_HTTP_TIMEOUT_MS"); v && !v->empty()) {
        long long ms = 0;
        auto [end, ec] = std::from_chars(v->data(), v->data() + v->size(), ms);
        if (ec == std::errc() && end == v->data() + v->size() && ms > 0)
            endpoints.connect_timeout = endpoints.idle_timeout = std::chrono::milliseconds(ms);
    }
#endif
    return endpoints;
}

namespace detail {

ModelReply exchange_with_settings(const Settings& settings, const std::string& prompt,
                                  const AIEndpoints& endpoints) {
    if (cancel_requested(endpoints.cancel)) throw Cancelled();
    std::string provider = "OpenAI";
    if (const json::Value* v = settings.find("ai_provider"))
        provider = v->is_string() ? v->as_string() : json::dump(*v);
    std::string model;
    if (const json::Value* v = settings.find("model"); v && v->is_string()) model = v->as_string();

    // The key comes first: without one, even an unknown provider reports the missing key.
    const std::string api_key = get_api_key(provider);
    if (api_key.empty()) throw AIValueError(_("No API key is set."));

    if (provider == "OpenAI") return openai_exchange(api_key, model, prompt, endpoints);
    if (provider == "Gemini") return gemini_exchange(api_key, model, prompt, endpoints);
    if (provider == "OpenRouter") return openrouter_exchange(api_key, model, prompt, endpoints);
    throw AIValueError(text::format_named(_("Unknown AI provider: {provider}"), {{"provider", provider}}));
}

}  // namespace detail

AITranslateResult translate_with_ai(const Settings& settings, const std::vector<std::string>& strings,
                                    const Language& lang, const AIEndpoints& endpoints) {
    detail::ModelReply reply =
        detail::exchange_with_settings(settings, translation_prompt(strings, lang.name, lang.code), endpoints);
    return AITranslateResult{parse_json_object(reply.text), reply.prompt_tokens, reply.completion_tokens,
                             reply.total_tokens};
}

}  // namespace lingwell
