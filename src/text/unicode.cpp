// Python str semantics over ICU's character database: classes per code point, full case
// mappings through ICU's root-locale functions, and the strip/split family on UTF-8 views.
#include "text/unicode.hpp"

#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <array>

#include "text/error.hpp"

namespace lingwell::text {
namespace {

// ASCII answers without a database look-up; the scanner asks about ASCII most of the time.
enum : unsigned char { SPACE = 1, ALPHA = 2, DIGIT = 4, UPPER = 8, LOWER = 16 };

// Each entry is a set of class bits, so one look-up answers a question about several classes. A
// letter carries ALPHA plus its case bit: 'a' is 2 | 16 = 18.
constexpr std::array<unsigned char, 128> make_ascii_table() {
    std::array<unsigned char, 128> t{};
    for (int c = 0x09; c <= 0x0D; ++c) t[c] |= SPACE;
    // 0x1F is white space here, yet line_end_at doesn't treat it as a line end; the two sets
    // differ on purpose of their Python counterparts, str.isspace and str.splitlines.
    for (int c = 0x1C; c <= 0x20; ++c) t[c] |= SPACE;
    for (int c = 'a'; c <= 'z'; ++c) t[c] |= ALPHA | LOWER;
    for (int c = 'A'; c <= 'Z'; ++c) t[c] |= ALPHA | UPPER;
    for (int c = '0'; c <= '9'; ++c) t[c] |= DIGIT;
    return t;
}
constexpr auto ascii_table = make_ascii_table();

inline int numeric_type(char32_t c) {
    return u_getIntPropertyValue(static_cast<UChar32>(c), UCHAR_NUMERIC_TYPE);
}

// Stops at the first code point that fails. The empty case needs its own test, since the loop
// alone would answer true; all_chars is the variant that does so.
template <typename Pred>
bool all_nonempty(std::string_view s, Pred pred) {
    if (s.empty()) return false;
    std::size_t pos = 0;
    while (pos < s.size())
        if (!pred(next_code_point(s, pos))) return false;
    return true;
}

// Generalised UTF-8 to UTF-16; a lone surrogate stays a lone UTF-16 unit, which ICU's case
// functions pass through unchanged.
std::u16string to_utf16(std::string_view s) {
    std::u16string out;
    // The byte count is an upper bound: one to three bytes give one unit, four bytes give two, and
    // an invalid byte gives one.
    out.reserve(s.size());
    std::size_t pos = 0;
    while (pos < s.size()) {
        char32_t c = next_code_point(s, pos);
        if (c >= 0x10000) {
            // Splits the 20-bit offset into two halves. U+1F600 leaves 0xF600, whose top bits 0x3D
            // give D83D and whose low bits 0x200 give DE00.
            c -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(c));
        }
    }
    return out;
}

// The inverse of to_utf16. The reserve is only a starting size, as one unit can need up to three
// bytes.
std::string from_utf16(const std::u16string& s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        char32_t c = s[i];
        // The bound check comes before the look ahead, so a high surrogate in last place is not
        // paired. A surrogate without its partner falls through as a code point of its own.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        }
        append_utf8(out, c);
    }
    return out;
}

bool is_ascii_only(std::string_view s) {
    for (char c : s)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

// Selects the ICU function in map_case, which lower, upper and casefold share.
enum class CaseOp { lower, upper, fold };

// Text that is all ASCII is mapped byte by byte; anything else goes through UTF-16 and back,
// because ICU's string functions work on UTF-16 and the result may differ in length from the
// input.
std::string map_case(std::string_view s, CaseOp op) {
    if (is_ascii_only(s)) {
        std::string out(s);
        for (char& c : out) {
            if (op == CaseOp::upper) {
                if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
            } else if (c >= 'A' && c <= 'Z') {
                c = static_cast<char>(c - 'A' + 'a');
            }
        }
        return out;
    }
    std::u16string src = to_utf16(s);
    // Full mappings grow a text at most threefold.
    std::u16string dst(src.size() * 3 + 4, u'\0');
    // The second round runs only after an overflow, with the buffer sized from the length ICU
    // reported.
    for (int attempt = 0; attempt < 2; ++attempt) {
        // ICU functions return at once when the code passed in already holds a failure, so it must
        // be reset for each attempt.
        UErrorCode err = U_ZERO_ERROR;
        auto* d = reinterpret_cast<UChar*>(dst.data());
        const auto* in = reinterpret_cast<const UChar*>(src.data());
        auto cap = static_cast<int32_t>(dst.size());
        auto len = static_cast<int32_t>(src.size());
        int32_t n = 0;
        switch (op) {
            case CaseOp::lower: n = u_strToLower(d, cap, in, len, "", &err); break;
            case CaseOp::upper: n = u_strToUpper(d, cap, in, len, "", &err); break;
            case CaseOp::fold: n = u_strFoldCase(d, cap, in, len, U_FOLD_CASE_DEFAULT, &err); break;
        }
        if (err == U_BUFFER_OVERFLOW_ERROR) {
            dst.assign(static_cast<std::size_t>(n) + 1, u'\0');
            continue;
        }
        if (U_FAILURE(err)) throw Error(std::string("case mapping failed: ") + u_errorName(err));
        // n is the length actually written; without the cut, the buffer's zero padding would end
        // up in the result.
        dst.resize(static_cast<std::size_t>(n));
        return from_utf16(dst);
    }
    throw Error("case mapping failed");
}

// Compares whole code points, not bytes, so a set holding one accented letter doesn't match
// another that shares its lead byte. An empty set matches nothing, and strip then returns the text
// unchanged.
bool in_set(char32_t c, std::string_view chars) {
    std::size_t pos = 0;
    while (pos < chars.size())
        if (next_code_point(chars, pos) == c) return true;
    return false;
}

template <typename Pred>
std::string_view lstrip_if(std::string_view s, Pred pred) {
    std::size_t pos = 0;
    while (pos < s.size()) {
        // Decoding advances a copy, so the code point that ends the run stays in the result.
        std::size_t next = pos;
        if (!pred(next_code_point(s, next))) break;
        pos = next;
    }
    return s.substr(pos);
}

template <typename Pred>
std::string_view rstrip_if(std::string_view s, Pred pred) {
    std::size_t end = s.size();
    while (end > 0) {
        std::size_t prev = end;
        if (!pred(prev_code_point(s, prev))) break;
        end = prev;
    }
    return s.substr(0, end);
}

// Length of the line end at pos (0 when there is none), for splitlines.
std::size_t line_end_at(std::string_view s, std::size_t pos) {
    auto b = static_cast<unsigned char>(s[pos]);
    switch (b) {
        case '\n':
        case '\v':
        case '\f':
        case 0x1C:
        case 0x1D:
        case 0x1E: return 1;
        case '\r': return pos + 1 < s.size() && s[pos + 1] == '\n' ? 2 : 1;
        default: break;
    }
    if (b < 0x80) return 0;
    std::size_t next = pos;
    char32_t c = next_code_point(s, next);
    if (c == 0x85 || c == 0x2028 || c == 0x2029) return next - pos;
    return 0;
}

}  // namespace

bool is_space(char32_t c) {
    if (c < 128) return ascii_table[c] & SPACE;
    // Both properties are needed: U+00A0 has a direction class outside these three and counts only
    // as a space separator, while U+0085 is a control character that counts only by its direction.
    auto d = u_charDirection(static_cast<UChar32>(c));
    return d == U_WHITE_SPACE_NEUTRAL || d == U_BLOCK_SEPARATOR || d == U_SEGMENT_SEPARATOR ||
           u_charType(static_cast<UChar32>(c)) == U_SPACE_SEPARATOR;
}

bool is_alpha(char32_t c) {
    if (c < 128) return ascii_table[c] & ALPHA;
    return (U_GET_GC_MASK(static_cast<UChar32>(c)) & U_GC_L_MASK) != 0;
}

bool is_decimal(char32_t c) {
    if (c < 128) return ascii_table[c] & DIGIT;
    return numeric_type(c) == U_NT_DECIMAL;
}

// Wider than is_decimal and narrower than is_numeric: superscript two (U+00B2) passes here but
// isn't decimal, and one half (U+00BD) passes only is_numeric.
bool is_digit(char32_t c) {
    if (c < 128) return ascii_table[c] & DIGIT;
    int t = numeric_type(c);
    return t == U_NT_DECIMAL || t == U_NT_DIGIT;
}

bool is_numeric(char32_t c) {
    if (c < 128) return ascii_table[c] & DIGIT;
    return numeric_type(c) != U_NT_NONE;
}

bool is_alnum(char32_t c) {
    if (c < 128) return ascii_table[c] & (ALPHA | DIGIT);
    return is_alpha(c) || is_numeric(c);
}

// The property is wider than the category Lu: the Roman numeral U+2160 has it without being a
// letter by category.
bool is_upper(char32_t c) {
    if (c < 128) return ascii_table[c] & UPPER;
    return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_UPPERCASE);
}

bool is_lower(char32_t c) {
    if (c < 128) return ascii_table[c] & LOWER;
    return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_LOWERCASE);
}

bool is_cased(char32_t c) {
    if (c < 128) return ascii_table[c] & (UPPER | LOWER);
    return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_CASED);
}

// Title-case characters such as U+01C5 are neither upper nor lower, so isupper, islower and
// istitle must ask for them separately. ASCII has none.
bool is_title(char32_t c) {
    return c >= 128 && u_charType(static_cast<UChar32>(c)) == U_TITLECASE_LETTER;
}

bool isspace(std::string_view s) { return all_nonempty(s, is_space); }
bool isalpha(std::string_view s) { return all_nonempty(s, is_alpha); }
bool isdecimal(std::string_view s) { return all_nonempty(s, is_decimal); }
bool isdigit(std::string_view s) { return all_nonempty(s, is_digit); }
bool isnumeric(std::string_view s) { return all_nonempty(s, is_numeric); }
bool isalnum(std::string_view s) { return all_nonempty(s, is_alnum); }
bool isascii(std::string_view s) { return is_ascii_only(s); }

// Uncased characters are skipped: "A1" gives true, "123" gives false because nothing set the flag.
bool isupper(std::string_view s) {
    bool cased = false;
    std::size_t pos = 0;
    while (pos < s.size()) {
        char32_t c = next_code_point(s, pos);
        if (is_lower(c) || is_title(c)) return false;
        if (!cased && is_upper(c)) cased = true;
    }
    return cased;
}

bool islower(std::string_view s) {
    bool cased = false;
    std::size_t pos = 0;
    while (pos < s.size()) {
        char32_t c = next_code_point(s, pos);
        if (is_upper(c) || is_title(c)) return false;
        if (!cased && is_lower(c)) cased = true;
    }
    return cased;
}

// An upper-case or title-case character must follow an uncased one, and a lower-case one must
// follow a cased one. "They're" fails: the apostrophe resets the state, so the r has no cased
// character before it.
bool istitle(std::string_view s) {
    bool cased = false;
    bool previous_is_cased = false;
    std::size_t pos = 0;
    while (pos < s.size()) {
        char32_t c = next_code_point(s, pos);
        if (is_upper(c) || is_title(c)) {
            if (previous_is_cased) return false;
            previous_is_cased = true;
            cased = true;
        } else if (is_lower(c)) {
            if (!previous_is_cased) return false;
            previous_is_cased = true;
            cased = true;
        } else {
            previous_is_cased = false;
        }
    }
    return cased;
}

bool any_char(std::string_view s, bool (*pred)(char32_t)) {
    std::size_t pos = 0;
    while (pos < s.size())
        if (pred(next_code_point(s, pos))) return true;
    return false;
}

bool all_chars(std::string_view s, bool (*pred)(char32_t)) {
    std::size_t pos = 0;
    while (pos < s.size())
        if (!pred(next_code_point(s, pos))) return false;
    return true;
}

std::string lower(std::string_view s) { return map_case(s, CaseOp::lower); }
std::string upper(std::string_view s) { return map_case(s, CaseOp::upper); }
std::string casefold(std::string_view s) { return map_case(s, CaseOp::fold); }

// ASCII bytes are told from the table; the first other byte hands the rest to the decoder.
std::string_view lstrip(std::string_view s) {
    std::size_t i = 0;
    for (; i < s.size(); ++i) {
        const auto b = static_cast<unsigned char>(s[i]);
        // Everything before i was ASCII, so i is on a code point boundary and decoding can start
        // there.
        if (b >= 0x80) return lstrip_if(s.substr(i), is_space);
        if (!(ascii_table[b] & SPACE)) break;
    }
    return s.substr(i);
}
std::string_view rstrip(std::string_view s) {
    std::size_t end = s.size();
    for (; end > 0; --end) {
        const auto b = static_cast<unsigned char>(s[end - 1]);
        if (b >= 0x80) return rstrip_if(s.substr(0, end), is_space);
        if (!(ascii_table[b] & SPACE)) break;
    }
    return s.substr(0, end);
}
std::string_view strip(std::string_view s) { return rstrip(lstrip(s)); }

std::string_view lstrip(std::string_view s, std::string_view chars) {
    return lstrip_if(s, [chars](char32_t c) { return in_set(c, chars); });
}
std::string_view rstrip(std::string_view s, std::string_view chars) {
    return rstrip_if(s, [chars](char32_t c) { return in_set(c, chars); });
}
std::string_view strip(std::string_view s, std::string_view chars) {
    return rstrip(lstrip(s, chars), chars);
}

// The pieces are views into s, so its storage must outlive them. With maxsplit 1, "a b c " gives
// "a" and "b c "; white space at the end of the remainder is kept.
std::vector<std::string_view> split(std::string_view s, int maxsplit) {
    std::vector<std::string_view> out;
    std::size_t i = 0;
    const std::size_t n = s.size();
    // Reports the following position through next and leaves the caller's i alone, so each loop
    // below stops on the code point that ended it.
    auto space_at = [&](std::size_t pos, std::size_t& next) {
        next = pos;
        return is_space(next_code_point(s, next));
    };
    // -1 stands for no limit: it is never decremented, so it never reaches the 0 that ends the
    // loop.
    long long remaining = maxsplit < 0 ? -1 : maxsplit;
    std::size_t next = 0;
    while (remaining != 0) {
        while (i < n && space_at(i, next)) i = next;
        if (i == n) break;
        std::size_t j = i;
        while (i < n && !space_at(i, next)) i = next;
        out.push_back(s.substr(j, i - j));
        if (remaining > 0) --remaining;
    }
    // Reached with text left only when the limit ran out, including maxsplit 0, where the whole
    // left-stripped text is the one piece.
    if (i < n) {
        while (i < n && space_at(i, next)) i = next;
        if (i != n) out.push_back(s.substr(i));
    }
    return out;
}

// Unlike the white-space form, this keeps empty pieces: "a,,b" gives "a", "" and "b", and an empty
// text gives one empty piece.
std::vector<std::string_view> split(std::string_view s, std::string_view sep, int maxsplit) {
    if (sep.empty()) throw Error("empty separator");
    std::vector<std::string_view> out;
    std::size_t start = 0;
    long long remaining = maxsplit < 0 ? -1 : maxsplit;
    while (remaining != 0) {
        // A byte search is enough for valid UTF-8, where an encoded separator can't match in the
        // middle of another character.
        std::size_t at = s.find(sep, start);
        if (at == std::string_view::npos) break;
        out.push_back(s.substr(start, at - start));
        start = at + sep.size();
        if (remaining > 0) --remaining;
    }
    out.push_back(s.substr(start));
    return out;
}

std::vector<std::string_view> splitlines(std::string_view s, bool keepends) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    std::size_t pos = 0;
    while (pos < s.size()) {
        std::size_t eol = line_end_at(s, pos);
        if (eol == 0) {
            // Stepping by one byte may land inside a character; a continuation byte decodes as
            // U+FFFD there, which is no line end.
            ++pos;
            continue;
        }
        out.push_back(s.substr(start, (keepends ? pos + eol : pos) - start));
        pos += eol;
        start = pos;
    }
    // Text that ends in a line end adds no empty last line: "a\n" gives just "a".
    if (start < s.size()) out.push_back(s.substr(start));
    return out;
}

std::string replace(std::string_view s, std::string_view old_text, std::string_view new_text, int count) {
    std::string out;
    long long remaining = count < 0 ? -1 : count;
    if (old_text.empty()) {
        // Python inserts the new text before every code point and at the end.
        std::size_t pos = 0;
        while (remaining != 0) {
            // The insertion comes before the end test, which puts one after the last code point
            // too: "ab" with "-" becomes "-a-b-", or "-a-b" with a count of 2.
            out += new_text;
            if (remaining > 0) --remaining;
            if (pos >= s.size()) return out;
            std::size_t next = pos;
            next_code_point(s, next);
            out.append(s.substr(pos, next - pos));
            pos = next;
        }
        out.append(s.substr(pos));
        return out;
    }
    std::size_t start = 0;
    while (remaining != 0) {
        std::size_t at = s.find(old_text, start);
        if (at == std::string_view::npos) break;
        out.append(s.substr(start, at - start));
        out += new_text;
        // The search resumes behind the match, so matches don't overlap and inserted text isn't
        // searched again: "aaa" with "aa" replaced by "b" gives "ba".
        start = at + old_text.size();
        if (remaining > 0) --remaining;
    }
    out.append(s.substr(start));
    return out;
}

std::string normalise_line_ends(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (c == '\r') {
            out += '\n';
            // Skips the LF of a pair, so that it doesn't add a second line: "\r\r\n" becomes two
            // line feeds, not three.
            if (i + 1 < s.size() && s[i + 1] == '\n') ++i;
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace lingwell::text
