// The AI translation service: the provider table, the prompt, the parser of a model's reply and
// the three provider exchanges, each one HTTPS request that turns a batch of English texts into
// translations and token counts. No state; any thread may call it.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/records.hpp"
#include "model/settings.hpp"
#include "model/tables.hpp"
#include "text/error.hpp"
#include "text/ordered_map.hpp"

namespace lingwell {

// A failure that marks a bad value (no key, an unknown provider, a reply without a usable JSON
// object) rather than a failed request. Callers show what() and need not tell the kinds apart.
class AIValueError : public Error {
public:
    using Error::Error;
};

// AI_PROVIDER_MODEL_SUGGESTIONS (provider name -> suggested models, in the settings dialog's
// order; the first model of each is the model its exchange sends when the model setting is
// empty) and its look-up provider_models() come from model/tables.hpp: one table for the
// dialog and this service.

// Where the exchanges send their requests. The defaults are the providers' public hosts and
// the system trust store. Base URLs are scheme and host (and port) without a trailing slash.
struct AIEndpoints {
    std::string openai_base = "https://api.openai.com";
    std::string gemini_base = "https://generativelanguage.googleapis.com";
    std::string openrouter_base = "https://openrouter.ai";
    // A CA certificate file (PEM) trusted in addition to the system store; empty: none.
    std::filesystem::path extra_ca_file;
    // For opening the connection, and for each wait for reply data (not the whole exchange).
    std::chrono::milliseconds connect_timeout{90'000};
    std::chrono::milliseconds idle_timeout{90'000};
    // Set by the caller to stop a run: the exchange in flight is aborted and Cancelled thrown.
    CancelFlag cancel = nullptr;
};

// The endpoints in effect: the defaults, or, in a build with LINGWELL_TEST_SEAMS, the defaults
// overridden by the environment variables LINGWELL_TEST_OPENAI_URL, LINGWELL_TEST_GEMINI_URL,
// LINGWELL_TEST_OPENROUTER_URL, LINGWELL_TEST_CA_FILE and LINGWELL_TEST_HTTP_TIMEOUT_MS (both
// time-outs, in milliseconds). Read afresh on every call. Overrides must still be https URLs;
// certificate verification can never be turned off.
AIEndpoints ai_endpoints();

// The complete prompt for one batch: instructions (through `_`) naming the language, then the
// texts as a JSON array indented by two spaces, written as Python's
// json.dumps(strings, ensure_ascii=False, indent=2) writes it.
std::string translation_prompt(const std::vector<std::string>& strings, std::string_view language_name,
                               std::string_view language_code);

// The translations in a model's reply text: the whole text as JSON, else the span from its first
// "{" to its last "}"; an object under "translations" is unwrapped. Text values are kept and
// numbers become their decimal text; members holding null, a boolean, an array or an object are
// no translations and are dropped. Throws AIValueError ("AI response did not contain JSON.",
// "AI response JSON was not an object.") or the JSON reader's json::ParseError.
OrderedMap<std::string> parse_json_object(std::string_view text);

// The translations and token counts in one provider's parsed reply body, as the exchange below
// reads them; throws lingwell::Error (or a subclass) for a reply of an unexpected shape or
// without a JSON object in its text.
AITranslateResult read_openai_reply(const json::Value& reply);
AITranslateResult read_gemini_reply(const json::Value& reply);
AITranslateResult read_openrouter_reply(const json::Value& reply);

// One request each to the provider; `model` empty means the provider's default model. Throw
// lingwell::Error (or a subclass) on every failure: refused key (a line end or other control
// character), connection, time-out, an HTTP status from 400 to 599 ("401 Client Error:
// Unauthorized for url: ..."), a body that is not JSON, a reply of an unexpected shape, a reply
// text without a JSON object. No failure text carries the API key.
AITranslateResult call_openai(const std::string& api_key, const std::string& model,
                              const std::vector<std::string>& strings, const Language& lang,
                              const AIEndpoints& endpoints = ai_endpoints());
AITranslateResult call_gemini(const std::string& api_key, const std::string& model,
                              const std::vector<std::string>& strings, const Language& lang,
                              const AIEndpoints& endpoints = ai_endpoints());
AITranslateResult call_openrouter(const std::string& api_key, const std::string& model,
                                  const std::vector<std::string>& strings, const Language& lang,
                                  const AIEndpoints& endpoints = ai_endpoints());

// Translates one batch with the provider and model of the settings mapping ("ai_provider",
// default "OpenAI"; "model", default empty) and the key get_api_key gives for that provider,
// fetched anew. Throws AIValueError "No API key is set." (checked first) or "Unknown AI
// provider: {provider}", and whatever the exchange throws.
AITranslateResult translate_with_ai(const Settings& settings, const std::vector<std::string>& strings,
                                    const Language& lang, const AIEndpoints& endpoints = ai_endpoints());

// ---------------------------------------------------------------------------------------------
// Plural texts: a request of their own, so the singular prompt above stays as it is
// ---------------------------------------------------------------------------------------------

// One plural text: its singular and its plural English text.
using PluralSource = std::pair<std::string, std::string>;

struct AIPluralResult {
    // singular English text -> its translations, one per plural form of the language, in the
    // order of the language's plural rule
    OrderedMap<std::vector<std::string>> translations;
    // The singular texts asked for that the reply left out or answered unusably (not a list
    // of exactly the language's number of non-blank texts), in the order asked.
    std::vector<std::string> unanswered;
    std::int64_t prompt_tokens = 0;
    std::int64_t completion_tokens = 0;
    std::int64_t total_tokens = 0;
};

// The complete prompt for plural texts: instructions (through `_`) naming the language, the
// number of its forms and its rule (the Plural-Forms "plural=" expression of n), then the texts
// as a JSON array of objects {"singular": ..., "plural": ...} indented as translation_prompt
// indents its array. The reply asked for is a JSON object mapping each exact singular text to
// a list of `nplurals` translations, form 0 first.
std::string plural_translation_prompt(const std::vector<PluralSource>& texts, std::string_view language_name,
                                      std::string_view language_code, int nplurals,
                                      std::string_view plural_rule);

// The forms in a model's reply text, found as parse_json_object finds its object (whole text,
// else the widest "{" ... "}" span; an object under "translations" unwrapped). Only the texts
// asked for are taken, each only when its value is a list of exactly `nplurals` non-blank texts
// (numbers become their text; with one form a lone text is taken too); every other text asked
// for is listed in `unanswered`. Throws as parse_json_object throws.
AIPluralResult parse_plural_object(std::string_view text, const std::vector<PluralSource>& asked, int nplurals);

// Translates one batch of plural texts into all the forms of the language's plural rule (two
// forms with the rule n != 1 when no rule is known for its code), with the provider, model and
// key that translate_with_ai uses, through the same exchanges. Throws as translate_with_ai:
// Cancelled when endpoints.cancel is set before or during the exchange. An empty batch sends
// nothing and returns an empty result.
AIPluralResult translate_plurals_with_ai(const Settings& settings, const std::vector<PluralSource>& texts,
                                         const Language& lang, const AIEndpoints& endpoints = ai_endpoints());

}  // namespace lingwell
