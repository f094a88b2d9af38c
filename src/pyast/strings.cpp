// Escape decoding for str and bytes literals, as Python's unicode-escape and bytes-escape
// codecs do it; \N{name} looks names and aliases up through ICU.
#include "pyast/strings.hpp"

#include <unicode/uchar.h>

#include "text/utf8.hpp"

namespace lingwell::pyast::detail {

namespace {

using text::hex_value;

// The one-character escapes that str and bytes literals share (a backslash before a line end
// gives nothing); false for every other character.
bool append_simple_escape(std::string& out, char c) {
    switch (c) {
    case '\n': return true;
    case '\\': out += '\\'; return true;
    case '\'': out += '\''; return true;
    case '"': out += '"'; return true;
    case 'a': out += '\a'; return true;
    case 'b': out += '\b'; return true;
    case 'f': out += '\f'; return true;
    case 'n': out += '\n'; return true;
    case 'r': out += '\r'; return true;
    case 't': out += '\t'; return true;
    case 'v': out += '\v'; return true;
    default: return false;
    }
}

// `to` is exclusive, so the printed range ends at to - 1: from 0 and to 3 give "bytes in position
// 0-2". The offsets count bytes of the literal body, with `from` at the backslash.
std::string unicode_error(std::size_t from, std::size_t to, const char* reason) {
    std::string pos = from + 1 == to ? "position " + std::to_string(from)
                                     : "bytes in position " + std::to_string(from) + "-" +
                                           std::to_string(to - 1);
    return std::string("(unicode error) 'unicodeescape' codec can't decode ") + pos + ": " +
           reason;
}

// ICU matches these names in upper case, so the name is folded first, which makes \N{dash} and
// \N{DASH} equal. A non-ASCII byte fails at once. `cp` may be overwritten even when the result is
// false.
bool lookup_name(std::string_view name, UChar32& cp) {
    std::string upper(name);
    for (char& c : upper) {
        if (static_cast<unsigned char>(c) >= 0x80) return false;
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    UErrorCode status = U_ZERO_ERROR;
    cp = u_charFromName(U_UNICODE_CHAR_NAME, upper.c_str(), &status);
    if (U_SUCCESS(status) && cp >= 0) return true;
    // ICU calls return at once when handed a failed status, so it has to be reset before the alias
    // lookup.
    status = U_ZERO_ERROR;
    cp = u_charFromName(U_CHAR_NAME_ALIAS, upper.c_str(), &status);
    return U_SUCCESS(status) && cp >= 0;
}

}  // namespace

// The lead byte carries the top bits and each following byte six more: 0x20AC gives E2 82 AC.
// There is no range check here, so callers must keep `cp` at or below 0x10FFFF.
void append_utf8(std::string& out, unsigned cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Appends to `out` in one pass, and a failure leaves the part decoded so far in it. `surrogates`
// is set but not cleared, so the caller has to initialise it.
bool decode_str_escapes(std::string_view s, std::string& out, bool& surrogates,
                        std::string& error) {
    out.reserve(out.size() + s.size());
    const std::size_t n = s.size();
    std::size_t i = 0;
    while (i < n) {
        char c = s[i];
        if (c != '\\') {
            out += c;
            ++i;
            continue;
        }
        // The offset of the backslash is kept because the error messages count from it, while `i`
        // moves on through the escape.
        const std::size_t esc = i;
        ++i;
        if (i >= n) {
            // Only an f-string piece can end in a backslash (before a field): 3.8 keeps it.
            out += '\\';
            break;
        }
        c = s[i++];
        if (append_simple_escape(out, c)) continue;
        switch (c) {
        case '0': case '1': case '2': case '3': case '4': case '5': case '6': case '7': {
            unsigned v = static_cast<unsigned>(c - '0');
            // At most three octal digits belong to the escape. \101 runs 1, 8, 65 and gives "A";
            // \777 gives code point 511, which is stored as two bytes and not cut to one.
            for (int k = 0; k < 2 && i < n && s[i] >= '0' && s[i] <= '7'; ++k)
                v = v * 8 + static_cast<unsigned>(s[i++] - '0');
            append_utf8(out, v);
            break;
        }
        case 'x': case 'u': case 'U': {
            const int digits = c == 'x' ? 2 : c == 'u' ? 4 : 8;
            unsigned v = 0;
            int k = 0;
            // The loop stops at the first character that is not a hex digit, so on a short escape
            // `i` marks the end of the error range: for \x4g at offset 0 that is 0-2.
            for (; k < digits && i < n && hex_value(s[i]) >= 0; ++k)
                v = v * 16 + static_cast<unsigned>(hex_value(s[i++]));
            if (k < digits) {
                error = unicode_error(esc, i, c == 'x'   ? "truncated \\xXX escape"
                                              : c == 'u' ? "truncated \\uXXXX escape"
                                                         : "truncated \\UXXXXXXXX escape");
                return false;
            }
            // Eight hex digits fit in 32 bits, so `v` does not wrap before this test. The two- and
            // four-digit forms cannot exceed the limit.
            if (v > 0x10FFFF) {
                error = unicode_error(esc, i, "illegal Unicode character");
                return false;
            }
            if (v >= 0xD800 && v <= 0xDFFF) surrogates = true;
            append_utf8(out, v);
            break;
        }
        case 'N': {
            if (i >= n || s[i] != '{') {
                error = unicode_error(esc, i, "malformed \\N character escape");
                return false;
            }
            std::size_t close = s.find('}', i + 1);
            if (close == std::string_view::npos || close == i + 1) {
                // Without a closing brace the error range runs to the end of the body; for an
                // empty \N{} it ends with the brace.
                error = unicode_error(esc, close == std::string_view::npos ? n : close + 1,
                                      "malformed \\N character escape");
                return false;
            }
            UChar32 cp;
            if (!lookup_name(s.substr(i + 1, close - i - 1), cp)) {
                error = unicode_error(esc, close + 1, "unknown Unicode character name");
                return false;
            }
            append_utf8(out, static_cast<unsigned>(cp));
            i = close + 1;
            break;
        }
        default:
            // Unknown escapes stay as written (the backslash included).
            out += '\\';
            // Stepping back lets the main loop copy the character as ordinary text, so \d gives a
            // backslash and "d". It cannot be a backslash itself, since append_simple_escape has
            // already taken that case.
            --i;
            break;
        }
    }
    return true;
}

bool decode_bytes_escapes(std::string_view s, std::string& out, std::string& error) {
    out.reserve(out.size() + s.size());
    const std::size_t n = s.size();
    std::size_t i = 0;
    while (i < n) {
        char c = s[i];
        if (c != '\\') {
            out += c;
            ++i;
            continue;
        }
        const std::size_t esc = i;
        ++i;
        if (i >= n) {
            error = "(value error) Trailing \\ in string";
            return false;
        }
        c = s[i++];
        if (append_simple_escape(out, c)) continue;
        switch (c) {
        case '0': case '1': case '2': case '3': case '4': case '5': case '6': case '7': {
            unsigned v = static_cast<unsigned>(c - '0');
            for (int k = 0; k < 2 && i < n && s[i] >= '0' && s[i] <= '7'; ++k)
                v = v * 8 + static_cast<unsigned>(s[i++] - '0');
            // Three octal digits can reach 511, so the mask keeps the low eight bits: \777 becomes
            // byte 255.
            out += static_cast<char>(v & 0xFF);
            break;
        }
        case 'x': {
            // Both digits must be present before either is used; testing i + 1 < n first keeps the
            // second read inside the body.
            if (i + 1 < n && hex_value(s[i]) >= 0 && hex_value(s[i + 1]) >= 0) {
                out += static_cast<char>(hex_value(s[i]) * 16 + hex_value(s[i + 1]));
                i += 2;
            } else {
                error = "(value error) invalid \\x escape at position " + std::to_string(esc);
                return false;
            }
            break;
        }
        default:
            out += '\\';
            --i;
            break;
        }
    }
    return true;
}

}  // namespace lingwell::pyast::detail
