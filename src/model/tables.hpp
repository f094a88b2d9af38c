// The fixed tables behind the windows' choice lists: AI providers and their suggested models,
// the common target languages with their labels, and the review list's confidence, filter and
// sort choices. All constexpr, English, never translated here.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace lingwell {

struct ProviderModels {
    std::string_view provider;
    std::array<std::string_view, 3> models;
};

// In the order of the AI settings dialog's provider choices; the first model of each is the
// provider's default model.
inline constexpr std::array<ProviderModels, 3> AI_PROVIDER_MODEL_SUGGESTIONS = {{
    {"OpenAI", {"gpt-4.1-mini", "gpt-4.1", "gpt-4o-mini"}},
    {"Gemini", {"gemini-2.5-flash", "gemini-2.5-pro", "gemini-2.0-flash"}},
    {"OpenRouter", {"openai/gpt-4.1-mini", "anthropic/claude-3.5-sonnet", "google/gemini-2.5-flash"}},
}};

// The suggestions for one provider, or nullptr when the name is not a provider.
constexpr const ProviderModels* provider_models(std::string_view provider) {
    for (const auto& p : AI_PROVIDER_MODEL_SUGGESTIONS)
        if (p.provider == provider) return &p;
    return nullptr;
}

struct LanguageChoice {
    std::string_view name;  // English name
    std::string_view code;
};

inline constexpr std::array<LanguageChoice, 57> COMMON_LANGUAGE_CHOICES = {{
    {"Afrikaans", "af"},          {"Albanian", "sq"},
    {"Arabic", "ar"},             {"Armenian", "hy"},
    {"Azerbaijani", "az"},        {"Basque", "eu"},
    {"Bengali", "bn"},            {"Bosnian", "bs"},
    {"Bulgarian", "bg"},          {"Catalan", "ca"},
    {"Chinese Simplified", "zh_CN"}, {"Chinese Traditional", "zh_TW"},
    {"Croatian", "hr"},           {"Czech", "cs"},
    {"Danish", "da"},             {"Dutch", "nl"},
    {"English", "en"},            {"Estonian", "et"},
    {"Finnish", "fi"},            {"French", "fr"},
    {"Galician", "gl"},           {"Georgian", "ka"},
    {"German", "de"},             {"Greek", "el"},
    {"Hebrew", "he"},             {"Hindi", "hi"},
    {"Hungarian", "hu"},          {"Icelandic", "is"},
    {"Indonesian", "id"},         {"Irish", "ga"},
    {"Italian", "it"},            {"Japanese", "ja"},
    {"Kazakh", "kk"},             {"Korean", "ko"},
    {"Latvian", "lv"},            {"Lithuanian", "lt"},
    {"Malay", "ms"},              {"Norwegian Bokmal", "nb"},
    {"Persian", "fa"},            {"Polish", "pl"},
    {"Portuguese", "pt"},         {"Portuguese Brazil", "pt_BR"},
    {"Romanian", "ro"},           {"Russian", "ru"},
    {"Serbian", "sr"},            {"Slovak", "sk"},
    {"Slovenian", "sl"},          {"Spanish", "es"},
    {"Spanish Mexico", "es_MX"},  {"Swahili", "sw"},
    {"Swedish", "sv"},            {"Thai", "th"},
    {"Turkish", "tr"},            {"Ukrainian", "uk"},
    {"Urdu", "ur"},               {"Vietnamese", "vi"},
    {"Welsh", "cy"},
}};

namespace detail {

// Every label "name (code)" back to back in one constant buffer, so the labels can be
// string_views with static storage and no start-up code.
constexpr std::size_t common_language_label_chars() {
    std::size_t n = 0;
    for (const auto& c : COMMON_LANGUAGE_CHOICES) n += c.name.size() + c.code.size() + 3;
    return n;
}

constexpr std::array<char, common_language_label_chars()> make_common_language_label_chars() {
    std::array<char, common_language_label_chars()> out{};
    std::size_t i = 0;
    auto put = [&](std::string_view s) {
        for (char ch : s) out[i++] = ch;
    };
    for (const auto& c : COMMON_LANGUAGE_CHOICES) {
        put(c.name);
        put(" (");
        put(c.code);
        put(")");
    }
    return out;
}

inline constexpr auto COMMON_LANGUAGE_LABEL_CHARS = make_common_language_label_chars();

constexpr std::array<std::string_view, COMMON_LANGUAGE_CHOICES.size()> make_common_language_labels() {
    std::array<std::string_view, COMMON_LANGUAGE_CHOICES.size()> out{};
    std::size_t pos = 0;
    for (std::size_t r = 0; r < COMMON_LANGUAGE_CHOICES.size(); ++r) {
        const auto& c = COMMON_LANGUAGE_CHOICES[r];
        const std::size_t len = c.name.size() + c.code.size() + 3;
        out[r] = std::string_view(COMMON_LANGUAGE_LABEL_CHARS.data() + pos, len);
        pos += len;
    }
    return out;
}

}  // namespace detail

// "Afrikaans (af)" ... "Welsh (cy)", one per row of COMMON_LANGUAGE_CHOICES, same order.
inline constexpr std::array<std::string_view, COMMON_LANGUAGE_CHOICES.size()> COMMON_LANGUAGE_LABELS =
    detail::make_common_language_labels();

struct CodeAndName {
    std::string_view code;
    std::string_view name;
    bool operator==(const CodeAndName&) const = default;
};

// COMMON_LANGUAGE_BY_LABEL: the (code, name) pair of a label, or nullopt (hashed look-up).
std::optional<CodeAndName> common_language_by_label(std::string_view label);

// The row of a code in COMMON_LANGUAGE_CHOICES, or nullptr.
const LanguageChoice* common_language_by_code(std::string_view code);

struct ConfidenceWeight {
    std::string_view confidence;
    int weight;
};

inline constexpr std::array<ConfidenceWeight, 3> CONFIDENCE_ORDER = {{
    {"High", 3},
    {"Medium", 2},
    {"Low", 1},
}};

// The sort weight of a confidence; 0 for one outside CONFIDENCE_ORDER.
constexpr int confidence_weight(std::string_view confidence) {
    for (const auto& c : CONFIDENCE_ORDER)
        if (c.confidence == confidence) return c.weight;
    return 0;
}

inline constexpr std::array<std::string_view, 4> CONFIDENCE_LABELS = {"All", "High", "Medium", "Low"};
inline constexpr std::array<std::string_view, 3> ENABLED_FILTER_LABELS = {"All", "Enabled", "Disabled"};
inline constexpr std::array<std::string_view, 5> SORT_MODE_LABELS = {
    "File order", "Confidence high to low", "Confidence low to high", "Text A to Z", "File A to Z"};

static_assert(COMMON_LANGUAGE_LABELS.front() == "Afrikaans (af)");
static_assert(COMMON_LANGUAGE_LABELS.back() == "Welsh (cy)");
static_assert(COMMON_LANGUAGE_LABELS[10] == "Chinese Simplified (zh_CN)");

}  // namespace lingwell
