// The state words that the lists' filter boxes take in place of a text to search. A user types
// what the filter hint shows, so each word is taken in English and in the interface language.
#pragma once

#include <string_view>

namespace lingwell::ui {

enum class FilterKeyword { none, untranslated, translated, warnings };

// The state word that `query` (the filter text, stripped and lower-cased) names, if any:
// "untranslated", "translated", "warning" or "warnings", or the translation of one of them.
FilterKeyword filter_keyword(std::string_view query);

}  // namespace lingwell::ui
