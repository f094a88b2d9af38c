// Python 3 str semantics on UTF-8 text: character classes, full case mappings, strip and
// split, decided by the Unicode character database (ICU) exactly as CPython decides them.
// Text is generalised UTF-8 (lone surrogates allowed); a byte that is not UTF-8 counts as U+FFFD.
#pragma once

#include <cctype>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "text/utf8.hpp"

// Windows' C library defines isascii as a macro, which would rewrite the str method of that
// name below; <cctype> is included first so that no later include brings the macro back.
#ifdef isascii
#undef isascii
#endif

namespace lingwell::text {

// One code point, as the same-named str method decides it for a one-character string.
bool is_space(char32_t c);    // bidirectional class WS, B or S, or general category Zs
bool is_alpha(char32_t c);    // general category Lu, Ll, Lt, Lm or Lo
bool is_decimal(char32_t c);  // numeric type Decimal
bool is_digit(char32_t c);    // numeric type Decimal or Digit
bool is_numeric(char32_t c);  // numeric type Decimal, Digit or Numeric
bool is_alnum(char32_t c);    // is_alpha or is_numeric
bool is_upper(char32_t c);    // Unicode property Uppercase
bool is_lower(char32_t c);    // Unicode property Lowercase
bool is_cased(char32_t c);    // Unicode property Cased
bool is_title(char32_t c);    // general category Lt

// Whole strings, as Python's str methods: false for the empty string (isascii: true).
bool isspace(std::string_view s);
bool isalpha(std::string_view s);
bool isdecimal(std::string_view s);
bool isdigit(std::string_view s);
bool isnumeric(std::string_view s);
bool isalnum(std::string_view s);
bool isupper(std::string_view s);  // at least one cased character, and no lower-case or title-case one
bool islower(std::string_view s);  // at least one cased character, and no upper-case or title-case one
bool istitle(std::string_view s);
bool isascii(std::string_view s);

// Whether any / every code point of `s` satisfies `pred` (every: true for the empty string).
bool any_char(std::string_view s, bool (*pred)(char32_t));
bool all_chars(std::string_view s, bool (*pred)(char32_t));

// Full case mappings, as str.lower(), str.upper(), str.casefold() (final sigma included;
// no language-specific rules).
std::string lower(std::string_view s);
std::string upper(std::string_view s);
std::string casefold(std::string_view s);

// str.strip() family: without `chars`, Python white space (is_space); with it, any code point
// of `chars`. The result is a view into `s`.
std::string_view strip(std::string_view s);
std::string_view lstrip(std::string_view s);
std::string_view rstrip(std::string_view s);
std::string_view strip(std::string_view s, std::string_view chars);
std::string_view lstrip(std::string_view s, std::string_view chars);
std::string_view rstrip(std::string_view s, std::string_view chars);

// str.split() without a separator: runs of white space separate, none at the ends; at most
// `maxsplit` splits when maxsplit >= 0 (the rest, left-stripped, is the last piece).
std::vector<std::string_view> split(std::string_view s, int maxsplit = -1);
// str.split(sep, maxsplit). Throws lingwell::Error for an empty separator, as Python does.
std::vector<std::string_view> split(std::string_view s, std::string_view sep, int maxsplit = -1);
// str.splitlines(keepends): line ends are \n, \r\n, \r, \v, \f, \x1c, \x1d, \x1e, \x85,
// U+2028 and U+2029.
std::vector<std::string_view> splitlines(std::string_view s, bool keepends = false);

// str.replace(old, new, count): count < 0 replaces all; an empty `old` inserts between code points.
std::string replace(std::string_view s, std::string_view old_text, std::string_view new_text,
                    int count = -1);

// The text with every CR LF and lone CR turned into LF, as Python's universal newlines read it;
// line numbers stay the same.
std::string normalise_line_ends(std::string_view s);

// sep.join(parts).
template <typename Range>
std::string join(const Range& parts, std::string_view sep) {
    std::string out;
    bool first = true;
    for (const auto& part : parts) {
        if (!first) out += sep;
        first = false;
        out += std::string_view(part);
    }
    return out;
}

}  // namespace lingwell::text
