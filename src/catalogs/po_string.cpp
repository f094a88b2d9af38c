// The quoted strings of PO text: the one encoding every writer uses and the decoding every
// reader uses, which also takes the escapes GNU tools write.
#include <string>
#include <string_view>

#include "catalogs/catalog_build.hpp"
#include "catalogs/catalogs.hpp"
#include "text/utf8.hpp"

namespace lingwell::catalogs {

namespace detail {

void append_po_escaped(std::string& out, std::string_view text) {
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char* escape;
        switch (text[i]) {
            case '\\': escape = "\\\\"; break;
            case '"': escape = "\\\""; break;
            case '\n': escape = "\\n"; break;
            // A raw CR would end the line for every PO reader.
            case '\r': escape = "\\r"; break;
            default: continue;
        }
        out.append(text, start, i - start);
        out += escape;
        start = i + 1;
    }
    out.append(text, start, text.size() - start);
}

}  // namespace detail

std::string po_escape(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 16 + 2);
    detail::append_po_escaped(out, text);
    return out;
}

std::string po_unescape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n) {
        char c = text[i];
        if (c != '\\' || i + 1 >= n) {
            out += c;
            ++i;
            continue;
        }
        char e = text[i + 1];
        switch (e) {
            case 'n': out += '\n'; i += 2; continue;
            case 't': out += '\t'; i += 2; continue;
            case 'r': out += '\r'; i += 2; continue;
            case 'a': out += '\a'; i += 2; continue;
            case 'b': out += '\b'; i += 2; continue;
            case 'f': out += '\f'; i += 2; continue;
            case 'v': out += '\v'; i += 2; continue;
            case '"': out += '"'; i += 2; continue;
            case '\\': out += '\\'; i += 2; continue;
            default: break;
        }
        if (e >= '0' && e <= '7') {
            // Like GNU: up to three octal digits give one byte.
            unsigned value = 0;
            std::size_t j = i + 1;
            for (int k = 0; k < 3 && j < n && text[j] >= '0' && text[j] <= '7'; ++k, ++j)
                value = value * 8 + static_cast<unsigned>(text[j] - '0');
            out += static_cast<char>(value & 0xFF);
            i = j;
            continue;
        }
        if (e == 'x' && i + 2 < n && text::hex_value(text[i + 2]) >= 0) {
            // Like GNU: every following hex digit belongs to the escape; the value is one byte.
            unsigned value = 0;
            std::size_t j = i + 2;
            while (j < n && text::hex_value(text[j]) >= 0) {
                value = (value * 16 + static_cast<unsigned>(text::hex_value(text[j]))) & 0xFFFF;
                ++j;
            }
            out += static_cast<char>(value & 0xFF);
            i = j;
            continue;
        }
        // Unknown escapes are kept as written.
        out += c;
        out += e;
        i += 2;
    }
    return out;
}

std::string po_quoted_value(std::string_view line) {
    std::size_t first = line.find('"');
    if (first == std::string_view::npos) return {};
    std::size_t last = line.rfind('"');
    if (last == first) return {};
    return po_unescape(line.substr(first + 1, last - first - 1));
}

}  // namespace lingwell::catalogs
