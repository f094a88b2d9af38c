// Internal helpers of the output folder: cutting a module's text into lines the way the parser
// counts them (LF, CR LF, lone CR) and the lines of the block that other files need by value.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "text/unicode.hpp"

namespace lingwell::output {

inline constexpr std::string_view kPluralBindingLine = "_n = _translation.ngettext";
// `_n` for an older marked block that binds neither translation name for certain: whichever it
// did bind, else the untranslated pair.
inline constexpr std::string_view kPluralBindingAnyBlock =
    "_n = getattr(globals().get('_translation', globals().get('_lingwell_translation')), 'ngettext', None) "
    "or __import__('gettext').NullTranslations().ngettext";

// Start offsets of every line (each line keeps its line end). An empty text has no lines; a
// text ending with a line end has no further empty line.
inline std::vector<std::size_t> line_starts(std::string_view text) {
    std::vector<std::size_t> starts;
    if (text.empty()) return starts;
    starts.push_back(0);
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        if (c == '\n' || c == '\r') {
            if (i + 1 < text.size()) starts.push_back(i + 1);
        }
    }
    return starts;
}

using text::normalise_line_ends;

// Whether one of the text's lines (cut at LF), trailing white space aside, is `line`.
inline bool holds_line(std::string_view text, std::string_view line) {
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t lf = text.find('\n', start);
        std::string_view piece = text.substr(start, lf == std::string_view::npos ? std::string_view::npos : lf - start);
        if (text::rstrip(piece) == line) return true;
        if (lf == std::string_view::npos) break;
        start = lf + 1;
    }
    return false;
}

}  // namespace lingwell::output
