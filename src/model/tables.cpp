// Hashed look-ups over the common language table.
#include "model/tables.hpp"

#include <unordered_map>

namespace lingwell {

// Answers look-ups by label or by code from two hash maps, each filled from the constant tables on
// the first call of its function and kept for later calls; a miss gives nullopt or nullptr.
std::optional<CodeAndName> common_language_by_label(std::string_view label) {
    static const std::unordered_map<std::string_view, CodeAndName> by_label = [] {
        std::unordered_map<std::string_view, CodeAndName> m;
        for (std::size_t i = 0; i < COMMON_LANGUAGE_CHOICES.size(); ++i)
            m.emplace(COMMON_LANGUAGE_LABELS[i], CodeAndName{COMMON_LANGUAGE_CHOICES[i].code, COMMON_LANGUAGE_CHOICES[i].name});
        return m;
    }();
    auto it = by_label.find(label);
    if (it == by_label.end()) return std::nullopt;
    return it->second;
}

const LanguageChoice* common_language_by_code(std::string_view code) {
    static const std::unordered_map<std::string_view, const LanguageChoice*> by_code = [] {
        std::unordered_map<std::string_view, const LanguageChoice*> m;
        // The row is taken by reference, so the stored pointer refers to the table itself and
        // stays valid after the loop.
        for (const auto& c : COMMON_LANGUAGE_CHOICES) m.emplace(c.code, &c);
        return m;
    }();
    auto it = by_code.find(code);
    return it == by_code.end() ? nullptr : it->second;
}

}  // namespace lingwell
