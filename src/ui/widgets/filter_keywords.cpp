// The filters' state words in English and in the interface language.
#include "ui/widgets/filter_keywords.hpp"

#include <string>

#include "app/i18n.hpp"
#include "text/unicode.hpp"

namespace lingwell::ui {

// Tests the query against each state word in English and then in its translation, and returns the
// first match. Only the translation is normalised here, so the query must arrive stripped and
// lower-cased.
FilterKeyword filter_keyword(std::string_view query) {
    // Otherwise an empty query would match a translation that strips to nothing.
    if (query.empty()) return FilterKeyword::none;
    const auto is = [query](std::string_view english, const std::string& translated) {
        return query == english || query == text::lower(text::strip(translated));
    };
    if (is("untranslated", lingwell::_("untranslated"))) return FilterKeyword::untranslated;
    if (is("translated", lingwell::_("translated"))) return FilterKeyword::translated;
    if (is("warning", lingwell::_("warning")) || is("warnings", lingwell::_("warnings"))) return FilterKeyword::warnings;
    return FilterKeyword::none;
}

}  // namespace lingwell::ui
