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

}  // namespace lingwell::output
