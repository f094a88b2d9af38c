// The request side and the reply side of the model's text: the prompt that asks for a JSON
// object, and the parser that digs that object out of what the model wrote.
#include <cmath>
#include <string>

#include "ai/ai.hpp"
#include "ai/model_reply.hpp"
#include "app/i18n.hpp"
#include "text/json.hpp"

namespace lingwell {

std::string translation_prompt(const std::vector<std::string>& strings, std::string_view language_name,
                               std::string_view language_code) {
    std::string prompt = _("Translate these app UI strings into ");
    prompt += language_name;
    prompt += " (";
    prompt += language_code;
    prompt += _(").\nReturn JSON only, as an object mapping each exact English source string to its translation.\n"
                "Keep every placeholder exactly as written: str.format fields such as {name}, {0}, {} and "
                "{count:>5}, printf placeholders such as %s, %d, %(name)s and %0.2f, and escaped newlines (%% "
                "and doubled braces are plain text).\n"
                "Do not translate code, variables, or placeholders. Do not add commentary.\n\n");
    if (strings.empty()) return prompt + "[]";
    prompt += "[\n";
    for (std::size_t i = 0; i < strings.size(); ++i) {
        prompt += "  ";
        prompt += json::quote(strings[i], /*ensure_ascii=*/false);
        prompt += i + 1 < strings.size() ? ",\n" : "\n";
    }
    prompt += "]";
    return prompt;
}

namespace {

// The text of a number as Python's str() writes it.
std::string number_text(const json::Value& v) {
    if (v.is_double()) {
        double d = v.as_double();
        if (std::isnan(d)) return "nan";
        if (std::isinf(d)) return d > 0 ? "inf" : "-inf";
    }
    return json::dump(v);
}

json::Value parse_reply(std::string_view text) {
    try {
        return json::parse(text);
    } catch (const std::exception&) {
        // Models like to wrap the object in a code fence or a sentence: take the widest
        // "{" ... "}" span, which must parse on its own.
        const auto first = text.find('{');
        const auto last = text.rfind('}');
        if (first == std::string_view::npos || last == std::string_view::npos || last < first)
            throw AIValueError("AI response did not contain JSON.");
        return json::parse(text.substr(first, last - first + 1));
    }
}

}  // namespace

json::Value detail::reply_json_object(std::string_view text) {
    json::Value value = parse_reply(text);
    if (value.is_object()) {
        if (const json::Value* inner = value.as_object().find("translations"); inner && inner->is_object()) {
            json::Value unwrapped = *inner;
            value = std::move(unwrapped);
        }
    }
    if (!value.is_object()) throw AIValueError("AI response JSON was not an object.");
    return value;
}

OrderedMap<std::string> parse_json_object(std::string_view text) {
    json::Value value = detail::reply_json_object(text);

    OrderedMap<std::string> out;
    const auto& object = value.as_object();
    out.reserve(object.size());
    for (const auto& [key, member] : object) {
        if (member.is_string()) {
            out.insert_or_assign(key, member.as_string());
        } else if (member.is_number()) {
            out.insert_or_assign(key, number_text(member));
        }
        // null, true/false, arrays and objects are no translation of anything: left out rather
        // than stored as "None" or "True".
    }
    return out;
}

}  // namespace lingwell
