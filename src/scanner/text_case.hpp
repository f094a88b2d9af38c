// Python's str.lower()/str.upper(), with a fast path for the ASCII names and words that make up
// nearly every text the rules case-map.
#pragma once

#include <string>
#include <string_view>

#include "text/unicode.hpp"

namespace lingwell::scanner {

inline bool all_ascii(std::string_view s) {
    for (char c : s)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

inline std::string lower_text(std::string_view s) {
    if (!all_ascii(s)) return text::lower(s);
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

inline std::string upper_text(std::string_view s) {
    if (!all_ascii(s)) return text::upper(s);
    std::string out(s);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

}  // namespace lingwell::scanner
