// The three provider exchanges: each builds its request, sends it through the HTTPS client and
// reads the reply text and token counts from the places that provider puts them.
#include <cmath>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <limits>
#include <optional>
#include <string>

#include "ai/ai.hpp"
#include "ai/model_reply.hpp"
#include "app/i18n.hpp"
#include "platform/https_client.hpp"
#include "text/json.hpp"

namespace lingwell {

namespace {

// Turns a finished prompt into a provider's reply text and token counts. An exchange refuses a key
// with control characters, builds the JSON body, posts it through post_json and hands the parsed
// reply to that provider's read function, all but the key check inside without_key_in_failures.
// The result is a ModelReply holding raw text, which singular_result parses into translations for
// the call and public read functions. Token counts are read leniently and fall back to 0, while a
// text member of the wrong type throws ReplyShapeError. The functions share no mutable state.
constexpr std::string_view OPENAI_DEFAULT_MODEL = "gpt-4.1-mini";
// The default model names apply only when the caller's model is empty. Each must stay equal to the
// first model suggested for its provider in model/tables.hpp, because the settings dialog presents
// that one as the default.
constexpr std::string_view GEMINI_DEFAULT_MODEL = "gemini-2.5-flash";
constexpr std::string_view OPENROUTER_DEFAULT_MODEL = "openai/gpt-4.1-mini";
// Sent as HTTP-Referer beside X-Title; OpenRouter uses the two headers to attribute a request to
// an application.
constexpr std::string_view OPENROUTER_REFERER = "https://ashgrovelabs.app/lingwell";
constexpr std::string_view KEY_MASK = "***";

// Thrown when a reply is valid JSON but its members are not where or what the reader expects. The
// type is local to this file, so callers can catch it only as Error.
class ReplyShapeError : public Error {
public:
    ReplyShapeError(std::string_view provider, std::string_view what)
        : Error("Unexpected reply from " + std::string(provider) + ": " + std::string(what)) {}
};

// A key with a line end would end the header early and smuggle in headers of its own.
void check_api_key(const std::string& key) {
    for (char c : key) {
        // Without the cast, a platform with signed char would see bytes from 0x80 up as negative,
        // hence below 0x20, and would refuse them as control characters.
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7f)
            throw AIValueError(_("The API key contains a line break or another control character. "
                                 "Enter the key again in the AI settings."));
    }
}

std::string masked(std::string text, const std::string& key) {
    // An empty key matches at every position, so the loop below would never finish.
    if (key.empty()) return text;
    // The search resumes behind the inserted mask, not at it. With the key "*", the text "a*b"
    // becomes "a***b" and the search goes on at index 4; starting again at index 1 would find the
    // mask's own stars forever.
    for (auto pos = text.find(key); pos != std::string::npos; pos = text.find(key, pos + KEY_MASK.size()))
        text.replace(pos, key.size(), KEY_MASK);
    return text;
}

// No failure that leaves an exchange carries the key, whichever layer wrote its text.
detail::ModelReply without_key_in_failures(const std::string& key, const std::function<detail::ModelReply()>& run) {
    try {
        return run();
    } catch (const Error& e) {
        const std::string text = e.what();
        // A bare throw passes on the original exception with its type, so a caller can still tell
        // an AIValueError or a cancelled run from other failures. Only a text that holds the key
        // is replaced, and that failure arrives as a plain Error.
        if (key.empty() || text.find(key) == std::string::npos) throw;
        throw Error(masked(text, key));
    }
}

std::string base_url(const std::string& base) {
    std::string b = base;
    while (!b.empty() && b.back() == '/') b.pop_back();
    return b;
}

// Everything but the unreserved characters, so the model stays one path segment.
std::string percent_encode_segment(std::string_view s) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    for (char c : s) {
        // The shift and mask below need a value from 0 to 255; a negative char would index outside
        // the hex table.
        const auto u = static_cast<unsigned char>(c);
        if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '-' || u == '.' ||
            u == '_' || u == '~') {
            out += c;
        } else {
            out += '%';
            // High half first, then low half: "/" is 0x2F, giving "2" and "F", so "a/b" becomes
            // "a%2Fb". Text beyond ASCII is encoded byte by byte, so a two-byte UTF-8 character
            // becomes two escapes.
            out += hex[u >> 4];
            out += hex[u & 15];
        }
    }
    return out;
}

// Sends one request and returns the parsed reply body. Connection, status and JSON failures all
// leave as exceptions, so a caller that gets a value knows the status check passed.
json::Value post_json(const std::string& url, const platform::HttpHeaders& headers, const json::Value& body,
                      const AIEndpoints& endpoints) {
    platform::HttpsOptions options;
    options.connect_timeout = endpoints.connect_timeout;
    options.idle_timeout = endpoints.idle_timeout;
    options.extra_ca_file = endpoints.extra_ca_file;
    options.cancel = endpoints.cancel;
    const auto response =
        platform::https_post(url, headers, json::dump(body, {.indent = -1, .ensure_ascii = false}), options);
    // The status is checked before the body is parsed, so an error page that is not JSON is
    // reported by its HTTP status and not as a parse failure. The URL goes into that failure text,
    // which is one more reason to keep the key out of it.
    platform::raise_for_status(response, url);
    return json::parse(response.body);
}

// --- reading the reply ---------------------------------------------------------------------

bool truthy(const json::Value& v) {
    // Follows Python's idea of truth: null, false, zero and empty texts, arrays and objects are
    // false. The text "0" is not empty and therefore true.
    if (v.is_null()) return false;
    if (v.is_bool()) return v.as_bool();
    if (v.is_int()) return v.as_int() != 0;
    if (v.is_double()) return v.as_double() != 0.0;
    if (v.is_string()) return !v.as_string().empty();
    if (v.is_array()) return !v.as_array().empty();
    if (v.is_object()) return !v.as_object().empty();
    return true;  // a big integer is never 0
}

// Decimal digits with optional surrounding white space, a sign and single underscores between
// digits, as int() reads a text; nullopt for anything else or a value beyond 64 bits.
std::optional<std::int64_t> integer_text(std::string_view s) {
    auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    while (!s.empty() && space(s.front())) s.remove_prefix(1);
    while (!s.empty() && space(s.back())) s.remove_suffix(1);
    bool negative = false;
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        // The sign is taken off once, after the white space, so "-5" is read but "- 5" and "+-5"
        // fail at the first character that is no digit.
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    // Rejects an empty rest, as from "" or "-", and underscores at either end. Together with the
    // check on the previous character this accepts "1_000" as 1000 and refuses "_1", "1_" and
    // "1__0".
    if (s.empty() || s.front() == '_' || s.back() == '_') return std::nullopt;
    std::int64_t value = 0;
    char previous = 0;
    for (char c : s) {
        if (c == '_') {
            if (previous == '_') return std::nullopt;
        } else if (c >= '0' && c <= '9') {
            // Tests for overflow before multiplying, because signed overflow is undefined. The
            // maximum ends in 807: with 922337203685477580 read so far, a next digit 7 is accepted
            // and gives exactly the maximum, while for 8 the limit drops to 922337203685477579 and
            // the text is refused.
            if (value > (std::numeric_limits<std::int64_t>::max() - (c - '0')) / 10) return std::nullopt;
            value = value * 10 + (c - '0');
        } else {
            return std::nullopt;
        }
        previous = c;
    }
    // The value was built as a positive number no larger than the maximum, so negating it cannot
    // overflow.
    return negative ? -value : value;
}

// A counter as an integer: fractions cut toward zero, digit texts read; a counter of any other
// shape counts as 0 so the translations already received are not lost over it.
std::int64_t count_value(const json::Value& v) {
    if (v.is_int()) return v.as_int();
    if (v.is_bool()) return v.as_bool() ? 1 : 0;
    if (v.is_double()) {
        const double d = std::trunc(v.as_double());
        // Converting a double outside the 64-bit range is undefined, so the bounds sit just inside
        // 2^63, about 9.22e18. Infinities and NaN count as 0 too. Within the bounds, 12.9 becomes
        // 12 and -3.7 becomes -3.
        if (!std::isfinite(d) || d >= 9.2e18 || d <= -9.2e18) return 0;
        return static_cast<std::int64_t>(d);
    }
    if (v.is_string()) return integer_text(v.as_string()).value_or(0);
    return 0;
}

// The first of `names` that holds a value other than absent, null or 0 (or empty), as a count.
std::int64_t first_count(const json::Object* usage, std::initializer_list<std::string_view> names) {
    // A missing usage object arrives here as null and makes each count 0.
    if (!usage) return 0;
    for (auto name : names)
        if (const json::Value* v = usage->find(std::string(name)); v && truthy(*v)) return count_value(*v);
    return 0;
}

// A usage member of the wrong type gives null instead of throwing, unlike member(), so odd
// bookkeeping does not cost the translations. The pointer refers into the reply and is valid only
// as long as the reply is.
const json::Object* usage_object(const json::Object& reply, std::string_view name) {
    const json::Value* v = reply.find(std::string(name));
    return v && v->is_object() ? &v->as_object() : nullptr;
}

// The returned reference points into the reply, which must outlive its use.
const json::Object& reply_object(const json::Value& reply, std::string_view provider) {
    if (!reply.is_object()) throw ReplyShapeError(provider, "the reply is not a JSON object.");
    return reply.as_object();
}

// A member that may be absent (then `fallback`) but must otherwise have the expected type.
const json::Value* member(const json::Object& o, std::string_view name, bool (json::Value::*is)() const,
                          std::string_view provider, std::string_view expected) {
    const json::Value* v = o.find(std::string(name));
    // Only an absent member passes as null. A JSON null is present with the wrong type, so
    // "content": null throws where a text or a list is expected.
    if (v && !(v->*is)())
        throw ReplyShapeError(provider, "\"" + std::string(name) + "\" is not " + std::string(expected) + ".");
    return v;
}

// Joins the texts of the parts in order, with nothing between them, so JSON split over several
// parts comes together again. A part without "text" adds nothing.
std::string concat_texts(const json::Array& parts, std::string_view provider, bool typed) {
    std::string text;
    for (const auto& part : parts) {
        if (!part.is_object()) throw ReplyShapeError(provider, "a content part is not an object.");
        const auto& p = part.as_object();
        // With typed set, the type is tested before "text" is looked at, so parts of other kinds
        // are skipped whatever they hold. Gemini's parts are read without this test.
        if (typed) {
            const json::Value* type = p.find("type");
            if (!type || !type->is_string() ||
                (type->as_string() != "output_text" && type->as_string() != "text"))
                continue;
        }
        if (const json::Value* t = member(p, "text", &json::Value::is_string, provider, "a text")) text += t->as_string();
    }
    return text;
}

std::string model_or(const std::string& model, std::string_view fallback) {
    return model.empty() ? std::string(fallback) : model;
}

detail::ModelReply read_openai_text(const json::Value& reply) {
    constexpr std::string_view provider = "OpenAI";
    const auto& data = reply_object(reply, provider);

    std::string text;
    // A non-empty top-level "output_text" wins. When it is absent, null or empty, the text is
    // gathered from the items of "output" instead.
    if (const json::Value* ot = data.find("output_text"); ot && truthy(*ot)) {
        if (!ot->is_string()) throw ReplyShapeError(provider, "\"output_text\" is not a text.");
        text = ot->as_string();
    } else if (const json::Value* output = member(data, "output", &json::Value::is_array, provider, "a list")) {
        for (const auto& item : output->as_array()) {
            if (!item.is_object()) throw ReplyShapeError(provider, "an output item is not an object.");
            // An output item without "content" is passed over, so items that carry no message text
            // can stand among the others.
            if (const json::Value* content =
                    member(item.as_object(), "content", &json::Value::is_array, provider, "a list"))
                text += concat_texts(content->as_array(), provider, /*typed=*/true);
        }
    }
    // Text is settled before the counts are read. If no text was found it stays empty here, and
    // the failure comes later, from the parser of the reply text.
    const json::Object* usage = usage_object(data, "usage");
    return detail::ModelReply{std::move(text), first_count(usage, {"input_tokens", "prompt_tokens"}),
                              first_count(usage, {"output_tokens", "completion_tokens"}),
                              first_count(usage, {"total_tokens"})};
}

detail::ModelReply read_gemini_text(const json::Value& reply) {
    constexpr std::string_view provider = "Gemini";
    const auto& data = reply_object(reply, provider);

    std::string text;
    const json::Value* candidates = member(data, "candidates", &json::Value::is_array, provider, "a list");
    if (candidates) {
        // An absent list leaves the text empty, but a present, empty one must throw here, since
        // front() on an empty array is undefined.
        if (candidates->as_array().empty()) throw ReplyShapeError(provider, "\"candidates\" is empty.");
        // Only the first candidate is read; any further ones are ignored.
        const json::Value& first = candidates->as_array().front();
        if (!first.is_object()) throw ReplyShapeError(provider, "the first candidate is not an object.");
        if (const json::Value* c = member(first.as_object(), "content", &json::Value::is_object, provider,
                                          "an object"))
            if (const json::Value* parts =
                    member(c->as_object(), "parts", &json::Value::is_array, provider, "a list"))
                text = concat_texts(parts->as_array(), provider, /*typed=*/false);
    }
    const json::Object* usage = usage_object(data, "usageMetadata");
    const std::int64_t prompt_tokens = first_count(usage, {"promptTokenCount"});
    const std::int64_t completion_tokens = first_count(usage, {"candidatesTokenCount"});
    std::int64_t total_tokens = first_count(usage, {"totalTokenCount"});
    // A total that is missing, 0 or unreadable is replaced by the sum: 120 prompt and 30
    // completion tokens give 150. The other two readers leave such a total at 0.
    if (total_tokens == 0) total_tokens = prompt_tokens + completion_tokens;
    return detail::ModelReply{std::move(text), prompt_tokens, completion_tokens, total_tokens};
}

// Reads the first choice's message only, and its "content" must be one text; a list of parts
// throws. An absent "message" or "content" leaves the text empty.
detail::ModelReply read_openrouter_text(const json::Value& reply) {
    constexpr std::string_view provider = "OpenRouter";
    const auto& data = reply_object(reply, provider);

    std::string text;
    const json::Value* choices = member(data, "choices", &json::Value::is_array, provider, "a list");
    if (choices) {
        if (choices->as_array().empty()) throw ReplyShapeError(provider, "\"choices\" is empty.");
        const json::Value& first = choices->as_array().front();
        if (!first.is_object()) throw ReplyShapeError(provider, "the first choice is not an object.");
        if (const json::Value* m = member(first.as_object(), "message", &json::Value::is_object, provider,
                                          "an object"))
            if (const json::Value* c = member(m->as_object(), "content", &json::Value::is_string, provider,
                                              "a text"))
                text = c->as_string();
    }
    const json::Object* usage = usage_object(data, "usage");
    return detail::ModelReply{std::move(text), first_count(usage, {"prompt_tokens"}),
                              first_count(usage, {"completion_tokens"}), first_count(usage, {"total_tokens"})};
}

// Parses the reply text as a singular batch. If the text holds no usable object, the parser's
// exception passes through and the token counts are lost with it.
AITranslateResult singular_result(detail::ModelReply reply) {
    return AITranslateResult{parse_json_object(reply.text), reply.prompt_tokens, reply.completion_tokens,
                             reply.total_tokens};
}

}  // namespace

AITranslateResult read_openai_reply(const json::Value& reply) { return singular_result(read_openai_text(reply)); }
AITranslateResult read_gemini_reply(const json::Value& reply) { return singular_result(read_gemini_text(reply)); }
AITranslateResult read_openrouter_reply(const json::Value& reply) {
    return singular_result(read_openrouter_text(reply));
}

namespace detail {

// Takes a finished prompt and returns the unparsed reply text, so that singular and plural
// requests can share one exchange.
ModelReply openai_exchange(const std::string& api_key, const std::string& model, const std::string& prompt,
                           const AIEndpoints& endpoints) {
    // Runs before the key is put into a header. The message it throws does not quote the key, so
    // it can stay outside the masking wrapper.
    check_api_key(api_key);
    // The lambda captures by reference, which holds because the wrapper runs it before returning.
    return without_key_in_failures(api_key, [&] {
        json::Object format;
        format["type"] = "json_object";
        json::Object text_options;
        text_options["format"] = std::move(format);
        json::Object body;
        body["model"] = model_or(model, OPENAI_DEFAULT_MODEL);
        body["input"] = prompt;
        body["text"] = std::move(text_options);

        // The parsed reply is a temporary that lives until the end of this statement, long enough
        // for the references the reader takes into it.
        return read_openai_text(post_json(base_url(endpoints.openai_base) + "/v1/responses",
                                           {{"Authorization", "Bearer " + api_key},
                                           {"Content-Type", "application/json"}},
                                           json::Value(std::move(body)), endpoints));
    });
}

ModelReply gemini_exchange(const std::string& api_key, const std::string& model, const std::string& prompt,
                           const AIEndpoints& endpoints) {
    check_api_key(api_key);
    return without_key_in_failures(api_key, [&] {
        json::Object part;
        part["text"] = prompt;
        json::Object content;
        // Gemini wants the prompt nested as contents, then parts, then text, with a list at both
        // outer levels, even for a single prompt.
        content["parts"] = json::Array{json::Value(std::move(part))};
        json::Object config;
        config["response_mime_type"] = "application/json";
        json::Object body;
        body["contents"] = json::Array{json::Value(std::move(content))};
        body["generationConfig"] = std::move(config);

        // The key goes in a header, not the query, so it stays out of proxy and server logs.
        const std::string url = base_url(endpoints.gemini_base) + "/v1beta/models/" +
                                percent_encode_segment(model_or(model, GEMINI_DEFAULT_MODEL)) + ":generateContent";
        return read_gemini_text(post_json(url, {{"Content-Type", "application/json"}, {"x-goog-api-key", api_key}},
                                           json::Value(std::move(body)), endpoints));
    });
}

ModelReply openrouter_exchange(const std::string& api_key, const std::string& model, const std::string& prompt,
                               const AIEndpoints& endpoints) {
    check_api_key(api_key);
    return without_key_in_failures(api_key, [&] {
        json::Object message;
        message["role"] = "user";
        message["content"] = prompt;
        json::Object format;
        format["type"] = "json_object";
        json::Object body;
        body["model"] = model_or(model, OPENROUTER_DEFAULT_MODEL);
        // The whole prompt, instructions and texts together, goes out as one user message.
        body["messages"] = json::Array{json::Value(std::move(message))};
        body["response_format"] = std::move(format);

        return read_openrouter_text(post_json(base_url(endpoints.openrouter_base) + "/api/v1/chat/completions",
                                               {{"Authorization", "Bearer " + api_key},
                                               {"Content-Type", "application/json"},
                                               {"HTTP-Referer", std::string(OPENROUTER_REFERER)},
                                               {"X-Title", "Lingwell"}},
                                               json::Value(std::move(body)), endpoints));
    });
}

}  // namespace detail

// The prompt is built first and the key is checked inside the exchange, so a refused key still
// sends nothing.
AITranslateResult call_openai(const std::string& api_key, const std::string& model,
                              const std::vector<std::string>& strings, const Language& lang,
                              const AIEndpoints& endpoints) {
    return singular_result(
        detail::openai_exchange(api_key, model, translation_prompt(strings, lang.name, lang.code), endpoints));
}

AITranslateResult call_gemini(const std::string& api_key, const std::string& model,
                              const std::vector<std::string>& strings, const Language& lang,
                              const AIEndpoints& endpoints) {
    return singular_result(
        detail::gemini_exchange(api_key, model, translation_prompt(strings, lang.name, lang.code), endpoints));
}

AITranslateResult call_openrouter(const std::string& api_key, const std::string& model,
                                  const std::vector<std::string>& strings, const Language& lang,
                                  const AIEndpoints& endpoints) {
    return singular_result(
        detail::openrouter_exchange(api_key, model, translation_prompt(strings, lang.name, lang.code), endpoints));
}

}  // namespace lingwell
