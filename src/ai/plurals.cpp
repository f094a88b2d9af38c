// The request for plural texts: its prompt, which names the language's plural rule, and the
// reader of the reply, which takes a text only with all of its forms.
#include <cmath>
#include <string>
#include <unordered_set>

#include "ai/ai.hpp"
#include "ai/model_reply.hpp"
#include "app/i18n.hpp"
#include "catalogs/plural_forms.hpp"
#include "text/format.hpp"
#include "text/json.hpp"
#include "text/unicode.hpp"

namespace lingwell {

namespace {

// A form as the singular reader takes a value: a text, or a number as its decimal text.
std::optional<std::string> form_text(const json::Value& v) {
    // Text is passed on exactly as the model wrote it; blank text is turned away later, in
    // forms_of.
    if (v.is_string()) return v.as_string();
    if (v.is_number()) {
        // An infinite or NaN double counts as no form, and forms_of then refuses the whole entry.
        if (v.is_double() && !std::isfinite(v.as_double())) return std::nullopt;
        return json::dump(v);
    }
    return std::nullopt;
}

// All or nothing: the forms come back only if each one converts, none is blank and their number is
// exactly nplurals. With nplurals 2, ["file", "files"] is taken, while ["file"] and ["file", null]
// give nullopt.
std::optional<std::vector<std::string>> forms_of(const json::Value& v, std::size_t nplurals) {
    std::vector<std::string> forms;
    if (v.is_array()) {
        for (const auto& item : v.as_array()) {
            auto text = form_text(item);
            if (!text) return std::nullopt;
            forms.push_back(std::move(*text));
        }
    } else if (nplurals == 1) {
        // With a single form, a bare text can stand for the one-item list. With more forms it
        // could not say which form it is, so it is refused.
        auto text = form_text(v);
        if (!text) return std::nullopt;
        forms.push_back(std::move(*text));
    } else {
        return std::nullopt;
    }
    // A form's position is its index under the plural rule, so a list that is too long is refused
    // as well as one that is too short.
    if (forms.size() != nplurals) return std::nullopt;
    // Stripping is for the test alone: an accepted form keeps its outer spaces.
    for (const auto& f : forms)
        if (text::strip(f).empty()) return std::nullopt;
    return forms;
}

}  // namespace

std::string plural_translation_prompt(const std::vector<PluralSource>& texts, std::string_view language_name,
                                      std::string_view language_code, int nplurals,
                                      std::string_view plural_rule) {
    std::string prompt = _("Translate these app UI strings, which have plural forms, into ");
    prompt += language_name;
    prompt += " (";
    prompt += language_code;
    prompt += ").\n";
    // Only this piece goes through format_named. The next one shows literal fields such as {name}
    // and {count:>5}, so it is appended unformatted.
    prompt += text::format_named(
        _("The language has {count} plural forms. For a number n, the gettext rule plural={rule} gives the "
          "index of the form to use: 0 for the first form, 1 for the second, and so on.\n"
          "Return JSON only, as an object mapping each exact English singular string to a list of exactly "
          "{count} translations, one for each form in that order.\n"),
        {{"count", nplurals}, {"rule", std::string(plural_rule)}});
    prompt += _("Keep every placeholder exactly as written: str.format fields such as {name}, {0}, {} and "
                "{count:>5}, printf placeholders such as %s, %d, %(name)s and %0.2f, and escaped newlines (%% "
                "and doubled braces are plain text).\n"
                "Do not translate code, variables, or placeholders. Do not add commentary.\n\n");
    if (texts.empty()) return prompt + "[]";
    prompt += "[\n";
    for (std::size_t i = 0; i < texts.size(); ++i) {
        // The list is JSON put together by hand: quote escapes each text, and the comma is left
        // off after the last item.
        prompt += "  {\n    \"singular\": ";
        prompt += json::quote(texts[i].first, /*ensure_ascii=*/false);
        prompt += ",\n    \"plural\": ";
        prompt += json::quote(texts[i].second, /*ensure_ascii=*/false);
        prompt += i + 1 < texts.size() ? "\n  },\n" : "\n  }\n";
    }
    prompt += "]";
    return prompt;
}

// Walks the texts that were asked, not the reply, so members the model made up are ignored. Each
// distinct singular ends up either in translations or in unanswered.
AIPluralResult parse_plural_object(std::string_view text, const std::vector<PluralSource>& asked, int nplurals) {
    json::Value value = detail::reply_json_object(text);
    const auto& object = value.as_object();
    // Raised to at least 1 before the cast, since a negative number would turn into a huge
    // unsigned count.
    const auto count = static_cast<std::size_t>(nplurals < 1 ? 1 : nplurals);
    AIPluralResult result;
    std::unordered_set<std::string> seen;
    for (const auto& [singular, plural] : asked) {
        // The reply is keyed by the singular alone, so a singular asked twice, even with another
        // plural, is handled once.
        if (!seen.insert(singular).second) continue;
        const json::Value* member = object.find(singular);
        auto forms = member ? forms_of(*member, count) : std::nullopt;
        if (forms)
            result.translations.insert_or_assign(singular, std::move(*forms));
        else
            result.unanswered.push_back(singular);
    }
    return result;
}

AIPluralResult translate_plurals_with_ai(const Settings& settings, const std::vector<PluralSource>& texts,
                                         const Language& lang, const AIEndpoints& endpoints) {
    // Tested before the empty list, so a cancelled call throws even when there is nothing to ask.
    if (cancel_requested(endpoints.cancel)) throw Cancelled();
    // Nothing is sent, so no key or provider is needed here and the token counts keep their
    // defaults.
    if (texts.empty()) return {};
    // The rule the catalogs are written with, so the forms land where gettext looks for them.
    const auto known = catalogs::known_plural_rule(lang.code);
    // A language with no known rule gets two forms, where n = 1 takes index 0 and other numbers
    // index 1. The same nplurals goes to the prompt and to the parser; if they differed, replies
    // that did as asked would be refused.
    const int nplurals = known ? known->nplurals : 2;
    const std::string rule(known ? known->expression : std::string_view("(n != 1)"));
    detail::ModelReply reply = detail::exchange_with_settings(
        settings, plural_translation_prompt(texts, lang.name, lang.code, nplurals, rule), endpoints);
    AIPluralResult result = parse_plural_object(reply.text, texts, nplurals);
    result.prompt_tokens = reply.prompt_tokens;
    result.completion_tokens = reply.completion_tokens;
    result.total_tokens = reply.total_tokens;
    return result;
}

}  // namespace lingwell
