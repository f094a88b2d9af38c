// JSON reading and writing with CPython's json module as the reference: the same documents
// accepted (NaN and Infinity included), the same error texts and positions, the same bytes out.
#include "text/json.hpp"

#include <algorithm>
#include <bit>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <locale.h>

#include "text/utf8.hpp"

namespace lingwell::json {

// ---------------------------------------------------------------------------------------------
// Value accessors

namespace {

// Turns JSON text into a Value tree and back, and lets callers read a Value by type. parse() hands
// the text to a Parser, which checks the encoding and then descends recursively; the first error
// throws with its position. dump() goes the other way, with a Writer walking the tree and
// appending to one string, and quote() uses the same string escaping alone. Reader and writer
// share the eight-byte scan that finds the next byte needing care. The accessors return the stored
// alternative or end in wrong_type, whose noreturn mark lets them have no return after it.
[[noreturn]] void wrong_type(const char* expected, const Value& v) {
    throw TypeError(std::string("expected ") + expected + ", got " + v.type_name());
}

}  // namespace

bool Value::as_bool() const {
    if (auto* b = std::get_if<bool>(&v_)) return *b;
    wrong_type("bool", *this);
}

// A BigInt is an integer too, so it gets its own message with the digits instead of a type
// mismatch. A bool or a float is refused, even 1.0.
std::int64_t Value::as_int() const {
    if (auto* i = std::get_if<std::int64_t>(&v_)) return *i;
    if (is_big_int()) throw TypeError("integer too large: " + std::get<BigInt>(v_).digits);
    wrong_type("int", *this);
}

// Accepts the three number forms but not a bool. An int64 beyond 2^53 in size may be rounded, and
// a BigInt outside the range of double comes back as infinity, since strtod returns HUGE_VAL on
// overflow.
double Value::as_double() const {
    if (auto* d = std::get_if<double>(&v_)) return *d;
    if (auto* i = std::get_if<std::int64_t>(&v_)) return static_cast<double>(*i);
    if (auto* b = std::get_if<BigInt>(&v_)) return std::strtod(b->digits.c_str(), nullptr);
    wrong_type("float", *this);
}

const std::string& Value::as_string() const {
    if (auto* s = std::get_if<std::string>(&v_)) return *s;
    wrong_type("str", *this);
}

const Array& Value::as_array() const {
    if (auto* a = std::get_if<Array>(&v_)) return *a;
    wrong_type("list", *this);
}

Array& Value::as_array() {
    if (auto* a = std::get_if<Array>(&v_)) return *a;
    wrong_type("list", *this);
}

const Object& Value::as_object() const {
    if (auto* o = std::get_if<Object>(&v_)) return *o;
    wrong_type("dict", *this);
}

Object& Value::as_object() {
    if (auto* o = std::get_if<Object>(&v_)) return *o;
    wrong_type("dict", *this);
}

const char* Value::type_name() const {
    // The case numbers are positions in the variant behind v_, so its order of alternatives must
    // match here and in Writer::write. An int64 and a BigInt share the name "int", as Python has
    // one integer type.
    switch (v_.index()) {
        case 0: return "NoneType";
        case 1: return "bool";
        case 2:
        case 3: return "int";
        case 4: return "float";
        case 5: return "str";
        case 6: return "list";
        default: return "dict";
    }
}

// ---------------------------------------------------------------------------------------------
// Parsing

namespace {

// Python's json C scanner recurses once per container; it gives up near this depth too.
constexpr int max_depth = 1000;

inline bool is_ws(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Eight bytes at a time: whether any of them may need a look (a quote, a backslash, a control
// character, and for writing DEL or a non-ASCII byte). False positives only cost the slow path.
constexpr std::uint64_t ones = 0x0101010101010101ULL;
constexpr std::uint64_t highs = 0x8080808080808080ULL;

// memcpy rather than a pointer cast, since p may have any alignment; eight bytes must be readable
// from it.
inline std::uint64_t load8(const char* p) {
    std::uint64_t w;
    std::memcpy(&w, p, 8);
    return w;
}
// Subtracting 1 from a zero byte borrows and sets its top bit; ~w drops bytes whose top bit was
// set already. A 0x01 just above a zero byte can be flagged too, because the borrow reaches it:
// 0x01 - 1 - 1 = 0xFF.
inline std::uint64_t has_zero_byte(std::uint64_t w) { return (w - ones) & ~w & highs; }
inline std::uint64_t has_byte(std::uint64_t w, unsigned char b) { return has_zero_byte(w ^ (ones * b)); }
// Valid for n up to 0x80. With n = 0x20, byte 0x1F gives 0xFF and is flagged, 0x20 gives 0 and is
// not, and 0xC3 is dropped by ~w.
inline std::uint64_t has_less_than(std::uint64_t w, unsigned char n) { return (w - ones * n) & ~w & highs; }

inline std::uint64_t special_in_parse(std::uint64_t w) {
    return has_byte(w, '"') | has_byte(w, '\\') | has_less_than(w, 0x20);
}
inline std::uint64_t special_in_dump(std::uint64_t w) {
    return has_byte(w, '"') | has_byte(w, '\\') | has_less_than(w, 0x20) | (w & highs) | has_byte(w, 0x7F);
}

// The lowest flagged byte of these masks is always a true one (a borrow only runs upwards),
// so on a little-endian machine it is the first byte to look at.
static_assert(std::endian::native == std::endian::little);

// Index of the first byte at or after i for which `is_special` holds, or s.size().
template <std::uint64_t (*Mask)(std::uint64_t), typename Byte>
inline std::size_t next_special(std::string_view s, std::size_t i, Byte is_special) {
    const std::size_t n = s.size();
    while (i + 8 <= n) {
        std::uint64_t m = Mask(load8(s.data() + i));
        // A flag sits in bit 7 of its byte, so a hit in the third byte gives bit 23, and 23 / 8 =
        // 2. Mask and is_special must describe the same set of bytes, or the result would depend
        // on where a byte falls in the text.
        if (m) return i + static_cast<std::size_t>(std::countr_zero(m) / 8);
        i += 8;
    }
    while (i < n && !is_special(static_cast<unsigned char>(s[i]))) ++i;
    return i;
}

inline bool parse_special_byte(unsigned char c) { return c == '"' || c == '\\' || c < 0x20; }
inline bool dump_special_byte(unsigned char c) { return c == '"' || c == '\\' || c < 0x20 || c >= 0x7F; }

// The fallback for what from_chars refuses, such as 1e999, which becomes infinity here. A fixed C
// locale keeps '.' as the decimal point whatever locale the process has set.
double parse_double_c_locale(const std::string& text) {
#ifdef _WIN32
    static const _locale_t c_locale = _create_locale(LC_ALL, "C");
    return _strtod_l(text.c_str(), nullptr, c_locale);
#else
    static locale_t c_locale = newlocale(LC_ALL_MASK, "C", locale_t(0));
    return strtod_l(text.c_str(), nullptr, c_locale);
#endif
}

// Each parsing method takes the index of its first character and returns the index just past its
// last, so no cursor is kept as a member. One object serves one run: after a throw the scratch
// stacks may still hold entries.
class Parser {
public:
    explicit Parser(std::string_view text) : s_(text) {}

    Value run() {
        // Must come first: the code below takes the bytes as valid UTF-8, and fail() counts code
        // points in them.
        check_encoding();
        Value result;
        std::size_t i = skip_ws(0);
        i = parse_value(i, result, 0);
        i = skip_ws(i);
        if (i != s_.size()) fail("Extra data", i);
        return result;
    }

private:
    [[noreturn]] void fail(const char* message, std::size_t pos) const {
        // Python reports positions in code points, columns counted from 1.
        std::size_t line = 1;
        std::size_t line_start = 0;  // byte just after the last line feed before pos
        for (std::size_t k = 0; k < pos; ++k) {
            if (s_[k] == '\n') {
                ++line;
                line_start = k + 1;
            }
        }
        std::size_t char_pos = text::code_point_index(s_, pos);
        std::size_t column = text::length(s_.substr(line_start, pos - line_start)) + 1;
        throw ParseError(std::string(message) + ": line " + std::to_string(line) + " column " +
                         std::to_string(column) + " (char " + std::to_string(char_pos) + ")");
    }

    // Throws on the first bad sequence with the reason Python's UTF-8 decoder would give;
    // positions are byte offsets here, not code points as in fail().
    void check_encoding() const {
        std::size_t bad = text::first_invalid_utf8(s_);
        if (bad != std::string_view::npos) {
            auto b = static_cast<unsigned char>(s_[bad]);
            const char* reason = "invalid continuation byte";
            if ((b >= 0x80 && b < 0xC2) || b >= 0xF5) {
                reason = "invalid start byte";
            } else {
                // As Python's decoder: the bytes present are all possible continuations, but the
                // text ends before the sequence does.
                std::size_t need = b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
                // The second byte has a tighter range after some lead bytes: this keeps out
                // overlong forms (E0, F0), surrogates (ED) and values above U+10FFFF (F4).
                unsigned char lo = b == 0xE0 ? 0xA0 : b == 0xF0 ? 0x90 : 0x80;
                unsigned char hi = b == 0xED ? 0x9F : b == 0xF4 ? 0x8F : 0xBF;
                bool continuation_ok = true;
                for (std::size_t k = 1; k < need && bad + k < s_.size(); ++k) {
                    auto c = static_cast<unsigned char>(s_[bad + k]);
                    if (k == 1 ? (c < lo || c > hi) : (c & 0xC0) != 0x80) continuation_ok = false;
                }
                // True for a cut-off text such as E2 82 at its end: need is 3 and only two bytes
                // are left. With more than one byte left the message names a range of positions;
                // with one it falls through to the single-byte form below.
                if (continuation_ok && bad + need > s_.size()) {
                    reason = "unexpected end of data";
                    if (s_.size() - bad > 1)
                        throw ParseError("'utf-8' codec can't decode bytes in position " + std::to_string(bad) +
                                         "-" + std::to_string(s_.size() - 1) + ": " + reason);
                }
            }
            char hex[8];
            std::snprintf(hex, sizeof hex, "0x%02x", b);
            throw ParseError(std::string("'utf-8' codec can't decode byte ") + hex + " in position " +
                             std::to_string(bad) + ": " + reason);
        }
        if (s_.size() >= 3 && s_.substr(0, 3) == "\xEF\xBB\xBF")
            throw ParseError("Unexpected UTF-8 BOM (decode using utf-8-sig): line 1 column 1 (char 0)");
    }

    std::size_t skip_ws(std::size_t i) const {
        while (i < s_.size() && is_ws(s_[i])) ++i;
        return i;
    }

    // substr cuts at the end of the text, so a short tail such as "nul" just compares unequal. i
    // must not exceed s_.size(), or substr throws.
    bool at(std::size_t i, std::string_view word) const { return s_.substr(i, word.size()) == word; }

    // Parses the value at i into out; returns the index just past it.
    std::size_t parse_value(std::size_t i, Value& out, int depth) {
        if (i >= s_.size()) fail("Expecting value", i);
        char c = s_[i];
        switch (c) {
            case '"': return parse_string(i, out.storage().emplace<std::string>());
            case '{': return parse_object(i, out, depth + 1);
            case '[': return parse_array(i, out, depth + 1);
            case 'n':
                if (at(i, "null")) {
                    out = Value(nullptr);
                    return i + 4;
                }
                break;
            case 't':
                if (at(i, "true")) {
                    out = Value(true);
                    return i + 4;
                }
                break;
            case 'f':
                if (at(i, "false")) {
                    out = Value(false);
                    return i + 5;
                }
                break;
            case 'N':
                if (at(i, "NaN")) {
                    out = Value(std::nan(""));
                    return i + 3;
                }
                break;
            case 'I':
                if (at(i, "Infinity")) {
                    out = Value(HUGE_VAL);
                    return i + 8;
                }
                break;
            case '-':
                if (at(i, "-Infinity")) {
                    out = Value(-HUGE_VAL);
                    return i + 9;
                }
                return parse_number(i, out);
            default:
                if (c >= '0' && c <= '9') return parse_number(i, out);
                break;
        }
        fail("Expecting value", i);
    }

    // Takes the longest prefix that is a number and leaves the rest to the caller: "01" yields 0
    // and "1.x" yields 1, and the leftover then fails there as extra data or a missing delimiter.
    std::size_t parse_number(std::size_t start, Value& out) {
        const std::size_t n = s_.size();
        std::size_t i = start;
        if (s_[i] == '-') ++i;
        if (i >= n || s_[i] < '0' || s_[i] > '9') fail("Expecting value", start);
        if (s_[i] == '0') {
            ++i;
        } else {
            while (i < n && s_[i] >= '0' && s_[i] <= '9') ++i;
        }
        bool is_float = false;
        if (i + 1 < n && s_[i] == '.' && s_[i + 1] >= '0' && s_[i + 1] <= '9') {
            is_float = true;
            i += 2;
            while (i < n && s_[i] >= '0' && s_[i] <= '9') ++i;
        }
        if (i < n && (s_[i] == 'e' || s_[i] == 'E')) {
            // j runs ahead and i follows only once a digit is found, so for "1e+" the number stays
            // 1 and i is left on the 'e'.
            std::size_t j = i + 1;
            if (j < n && (s_[j] == '+' || s_[j] == '-')) ++j;
            if (j < n && s_[j] >= '0' && s_[j] <= '9') {
                while (j < n && s_[j] >= '0' && s_[j] <= '9') ++j;
                is_float = true;
                i = j;
            }
        }
        const char* first = s_.data() + start;
        const char* last = s_.data() + i;
        if (!is_float) {
            std::int64_t v = 0;
            // Fails when the value does not fit: 9223372036854775807 is stored as an int64, while
            // 9223372036854775808 keeps its digits as a BigInt.
            auto r = std::from_chars(first, last, v);
            if (r.ec == std::errc() && r.ptr == last) {
                out.storage().emplace<std::int64_t>(v);
            } else {
                out = Value(BigInt{std::string(first, last)});
            }
            return i;
        }
        double d = 0;
        auto r = std::from_chars(first, last, d);
        if (r.ec != std::errc() || r.ptr != last) d = parse_double_c_locale(std::string(first, last));
        out.storage().emplace<double>(d);
        return i;
    }

    // i is at the opening quote; returns the index past the closing one.
    std::size_t parse_string(std::size_t i, std::string& out) {
        const std::size_t begin = i;
        const std::size_t n = s_.size();
        ++i;
        // Find the closing quote first: a string without escapes is one copy, and any other
        // needs one allocation, since the decoded text is never longer than its source.
        std::size_t end = i;
        bool plain = true;
        while (end < n && s_[end] != '"') {
            end = next_special<special_in_parse>(s_, end, parse_special_byte);
            if (end >= n) break;
            auto ch = static_cast<unsigned char>(s_[end]);
            if (ch == '\\') {
                plain = false;
                // Steps over the escaped character as well, so that \" does not end the string.
                // This may carry end past n, hence the min below.
                end += 2;
            } else if (ch != '"') {
                if (ch < 0x20) plain = false;
                ++end;
            }
        }
        // end < n means a closing quote was found. An unclosed string goes on to the slow loop,
        // which reports it at its opening quote.
        if (plain && end < n) {
            out.assign(s_.data() + i, end - i);
            return end + 1;
        }
        out.reserve(std::min(end, n) - i);
        while (true) {
            std::size_t run = next_special<special_in_parse>(s_, i, parse_special_byte);
            out.append(s_.data() + i, run - i);
            i = run;
            if (i >= n) fail("Unterminated string starting at", begin);
            char c = s_[i];
            if (c == '"') return i + 1;
            if (c != '\\') fail("Invalid control character at", i);
            // An escape.
            ++i;
            if (i >= n) fail("Unterminated string starting at", begin);
            char e = s_[i];
            switch (e) {
                case '"': out.push_back('"'); break;
                case '\\': out.push_back('\\'); break;
                case '/': out.push_back('/'); break;
                case 'b': out.push_back('\b'); break;
                case 'f': out.push_back('\f'); break;
                case 'n': out.push_back('\n'); break;
                case 'r': out.push_back('\r'); break;
                case 't': out.push_back('\t'); break;
                case 'u': {
                    char32_t cp = read_hex4(i + 1, i);
                    // Leaves i on the last hex digit; the shared ++i after the switch moves past
                    // it.
                    i += 4;
                    // Python pairs only when the second escape is followed by at least one more character.
                    if (cp >= 0xD800 && cp <= 0xDBFF && i + 7 < n && s_[i + 1] == '\\' && s_[i + 2] == 'u') {
                        char32_t low = read_hex4(i + 3, i + 2);
                        // Otherwise i stays put, and the second escape is read by itself on the
                        // next round.
                        if (low >= 0xDC00 && low <= 0xDFFF) {
                            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                            i += 6;
                        }
                    }
                    // A lone surrogate keeps its generalised UTF-8 form, as Python keeps it.
                    text::append_utf8(out, cp);
                    break;
                }
                default: fail("Invalid \\escape", i - 1);
            }
            ++i;
        }
    }

    // Four hex digits at i; `escape` is the position of the "u", where Python reports the error.
    char32_t read_hex4(std::size_t i, std::size_t escape) const {
        // Python wants a character after the digits (the closing quote at least).
        if (i + 4 >= s_.size()) fail("Invalid \\uXXXX escape", escape);
        char32_t v = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            int h = text::hex_value(s_[i + k]);
            if (h < 0) fail("Invalid \\uXXXX escape", escape);
            v = (v << 4) | static_cast<char32_t>(h);
        }
        return v;
    }

    // Members and elements gather on scratch stacks shared by all levels, so every container is
    // built once at its final size: no regrowth, no rehashing, no allocator churn.
    std::size_t parse_object(std::size_t i, Value& out, int depth) {
        // A depth of 1000 passes and 1001 fails; the limit bounds the recursion between
        // parse_value and the container methods.
        if (depth > max_depth) fail("maximum nesting depth exceeded while decoding a JSON object", i);
        // Entries below base belong to enclosing objects still being read. In {"a": 1, "b": {"c":
        // 2}} the inner object starts at base 1, adds "c" there and cuts back to 1, and only then
        // is "b" pushed.
        const std::size_t base = members_.size();
        i = skip_ws(i + 1);
        if (i < s_.size() && s_[i] == '}') {
            out.storage().emplace<Object>();
            return i + 1;
        }
        while (true) {
            if (i >= s_.size() || s_[i] != '"') fail("Expecting property name enclosed in double quotes", i);
            std::string key;
            i = parse_string(i, key);
            i = skip_ws(i);
            if (i >= s_.size() || s_[i] != ':') fail("Expecting ':' delimiter", i);
            i = skip_ws(i + 1);
            // A local, not a slot in members_: a nested object may grow that vector while this
            // value is being read, which would leave a reference into it dangling.
            Value value;
            i = parse_value(i, value, depth);
            members_.emplace_back(std::move(key), std::move(value));
            i = skip_ws(i);
            if (i < s_.size() && s_[i] == '}') break;
            if (i >= s_.size() || s_[i] != ',') fail("Expecting ',' delimiter", i);
            i = skip_ws(i + 1);
        }
        Object& obj = out.storage().emplace<Object>();
        obj.reserve(members_.size() - base);
        // A repeated key keeps its first place and takes the last value, as in Python.
        for (std::size_t k = base; k < members_.size(); ++k)
            obj.insert_or_assign(members_[k].first, std::move(members_[k].second));
        // Drops the moved-from entries so the enclosing object finds its own ones on top; the
        // capacity stays for later containers.
        members_.resize(base);
        return i + 1;
    }

    // Works as parse_object does, on elements_. After a comma parse_value must find a value, so
    // [1,] fails at the ']'.
    std::size_t parse_array(std::size_t i, Value& out, int depth) {
        if (depth > max_depth) fail("maximum nesting depth exceeded while decoding a JSON array", i);
        const std::size_t base = elements_.size();
        i = skip_ws(i + 1);
        if (i < s_.size() && s_[i] == ']') {
            out.storage().emplace<Array>();
            return i + 1;
        }
        while (true) {
            Value value;
            i = parse_value(i, value, depth);
            elements_.push_back(std::move(value));
            i = skip_ws(i);
            if (i < s_.size() && s_[i] == ']') break;
            if (i >= s_.size() || s_[i] != ',') fail("Expecting ',' delimiter", i);
            i = skip_ws(i + 1);
        }
        Array& arr = out.storage().emplace<Array>();
        arr.reserve(elements_.size() - base);
        for (std::size_t k = base; k < elements_.size(); ++k) arr.push_back(std::move(elements_[k]));
        elements_.resize(base);
        return i + 1;
    }

    std::vector<std::pair<std::string, Value>> members_;
    std::vector<Value> elements_;
    std::string_view s_;
};

// ---------------------------------------------------------------------------------------------
// Writing

constexpr char hex_digits[] = "0123456789abcdef";

// Writes the low 16 bits as four lowercase hex digits; a code point above 0xFFFF has to be split
// by the caller first.
inline void append_u_escape(std::string& out, unsigned v) {
    char buf[6] = {'\\', 'u', hex_digits[(v >> 12) & 0xF], hex_digits[(v >> 8) & 0xF],
                   hex_digits[(v >> 4) & 0xF], hex_digits[v & 0xF]};
    out.append(buf, 6);
}

// Copies runs of ordinary ASCII whole and takes the other bytes singly or by code point. Throws on
// invalid UTF-8, by which time out may already hold part of the string.
void append_quoted(std::string& out, std::string_view s, bool ensure_ascii) {
    out.push_back('"');
    const std::size_t n = s.size();
    std::size_t i = 0;
    while (i < n) {
        std::size_t run = next_special<special_in_dump>(s, i, dump_special_byte);
        out.append(s.data() + i, run - i);
        i = run;
        if (i >= n) break;
        auto ch = static_cast<unsigned char>(s[i]);
        if (ch < 0x80) {
            switch (ch) {
                case '"': out += "\\\""; break;
                case '\\': out += "\\\\"; break;
                case '\n': out += "\\n"; break;
                case '\r': out += "\\r"; break;
                case '\t': out += "\\t"; break;
                case '\b': out += "\\b"; break;
                case '\f': out += "\\f"; break;
                case 0x7F:
                    if (ensure_ascii) {
                        append_u_escape(out, ch);
                    } else {
                        out.push_back(static_cast<char>(ch));
                    }
                    break;
                default: append_u_escape(out, ch); break;
            }
            ++i;
            continue;
        }
        std::size_t start = i;
        std::size_t probe = i;
        char32_t cp = text::next_code_point(s, probe);
        // The decoder gives U+FFFD for a bad sequence, but a text may truly hold that character;
        // only its exact three bytes EF BF BD pass.
        if (cp == text::replacement_character && !(probe - start == 3 && s.substr(start, 3) == "\xEF\xBF\xBD"))
            throw Error("invalid UTF-8 in a JSON string at offset " + std::to_string(start));
        i = probe;
        if (cp >= 0xD800 && cp <= 0xDFFF) {
            // A lone surrogate has no UTF-8 form: the escape keeps the text valid UTF-8 and
            // still reads back (in JSON and in Python source) as the same code point.
            append_u_escape(out, static_cast<unsigned>(cp));
        } else if (!ensure_ascii) {
            out.append(s.data() + start, i - start);
        } else if (cp >= 0x10000) {
            char32_t v = cp - 0x10000;
            append_u_escape(out, 0xD800 + static_cast<unsigned>(v >> 10));
            append_u_escape(out, 0xDC00 + static_cast<unsigned>(v & 0x3FF));
        } else {
            append_u_escape(out, static_cast<unsigned>(cp));
        }
    }
    out.push_back('"');
}

// repr(float): the shortest text that reads back as the same double, in Python's layout.
void append_float(std::string& out, double d) {
    if (std::isnan(d)) {
        out += "NaN";
        return;
    }
    if (std::isinf(d)) {
        out += d > 0 ? "Infinity" : "-Infinity";
        return;
    }
    char buf[64];
    // Without a precision to_chars gives the fewest digits that read back as d, as in 1.2345e+03;
    // the code below only rearranges them.
    auto r = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific);
    std::string_view sci(buf, static_cast<std::size_t>(r.ptr - buf));
    bool negative = false;
    if (!sci.empty() && sci.front() == '-') {
        negative = true;
        sci.remove_prefix(1);
    }
    std::size_t epos = sci.find('e');
    std::string digits;
    for (char c : sci.substr(0, epos))
        if (c != '.') digits.push_back(c);
    int exp10 = 0;
    // from_chars accepts a minus but no plus, so a '+' is stepped over.
    std::from_chars(sci.data() + epos + 1 + (sci[epos + 1] == '+' ? 1 : 0), sci.data() + sci.size(), exp10);
    int decpt = exp10 + 1;  // digits d1 d2 ... with the point after decpt of them
    if (negative) out.push_back('-');
    const int nd = static_cast<int>(digits.size());
    // Exponent form is for values below 0.0001 and from 1e16 up: 0.0001 has decpt -3 and stays
    // fixed, 0.00001 has -4 and gives 1e-05, 1e16 has 17 and gives 1e+16.
    if (decpt <= -4 || decpt > 16) {
        out.push_back(digits[0]);
        if (nd > 1) {
            out.push_back('.');
            out.append(digits, 1, std::string::npos);
        }
        int e = decpt - 1;
        out.push_back('e');
        out.push_back(e < 0 ? '-' : '+');
        int ae = e < 0 ? -e : e;
        if (ae < 10) out.push_back('0');
        out += std::to_string(ae);
    } else if (decpt <= 0) {
        out += "0.";
        out.append(static_cast<std::size_t>(-decpt), '0');
        out += digits;
    } else if (decpt >= nd) {
        out += digits;
        // 100.0 has one digit and decpt 3, so two zeros are added; the ".0" keeps it a float when
        // read back.
        out.append(static_cast<std::size_t>(decpt - nd), '0');
        out += ".0";
    } else {
        // For 1234.5, digits 12345 and decpt 4 give 1234, a point, and 5.
        out.append(digits, 0, static_cast<std::size_t>(decpt));
        out.push_back('.');
        out.append(digits, static_cast<std::size_t>(decpt), std::string::npos);
    }
}

// Walks a Value recursively and appends its text to out_. level is the nesting depth of the value
// being written and matters only for indentation.
class Writer {
public:
    Writer(std::string& out, DumpOptions options) : out_(out), opt_(options) {}

    void write(const Value& v, int level) {
        const auto& st = v.storage();
        switch (st.index()) {
            case 0: out_ += "null"; break;
            case 1: out_ += std::get<bool>(st) ? "true" : "false"; break;
            case 2: {
                char buf[24];
                auto r = std::to_chars(buf, buf + sizeof buf, std::get<std::int64_t>(st));
                out_.append(buf, r.ptr);
                break;
            }
            // The digits are held as text, so nothing is lost to rounding.
            case 3: out_ += std::get<BigInt>(st).digits; break;
            case 4: append_float(out_, std::get<double>(st)); break;
            case 5: append_quoted(out_, std::get<std::string>(st), opt_.ensure_ascii); break;
            case 6: write_array(std::get<Array>(st), level); break;
            default: write_object(std::get<Object>(st), level); break;
        }
    }

private:
    // Called only with indent at 0 or more, as a negative one would turn into a huge count. An
    // indent of 0 gives line breaks with no spaces.
    void newline(int level) {
        out_.push_back('\n');
        out_.append(static_cast<std::size_t>(level) * static_cast<std::size_t>(opt_.indent), ' ');
    }

    void write_array(const Array& a, int level) {
        if (a.empty()) {
            out_ += "[]";
            return;
        }
        out_.push_back('[');
        bool first = true;
        for (const Value& item : a) {
            // Items sit one level deeper than the brackets, hence level + 1 here and plain level
            // in close().
            separator(first, level + 1);
            write(item, level + 1);
        }
        close(level, ']');
    }

    void write_object(const Object& o, int level) {
        if (o.empty()) {
            out_ += "{}";
            return;
        }
        out_.push_back('{');
        bool first = true;
        for (const auto& [key, value] : o) {
            separator(first, level + 1);
            append_quoted(out_, key, opt_.ensure_ascii);
            out_ += ": ";
            write(value, level + 1);
        }
        close(level, '}');
    }

    // Runs before each item. A negative indent keeps everything on one line with ", " between
    // items; otherwise the comma is followed by a line break, with no space before it.
    void separator(bool& first, int level) {
        if (opt_.indent >= 0) {
            if (!first) out_.push_back(',');
            newline(level);
        } else if (!first) {
            out_ += ", ";
        }
        first = false;
    }

    void close(int level, char bracket) {
        if (opt_.indent >= 0) newline(level);
        out_.push_back(bracket);
    }

    // Owned by the caller, and must outlive the Writer.
    std::string& out_;
    DumpOptions opt_;
};

}  // namespace

Value parse(std::string_view text) { return Parser(text).run(); }

std::string dump(const Value& value, DumpOptions options) {
    std::string out;
    Writer(out, options).write(value, 0);
    return out;
}

std::string quote(std::string_view text, bool ensure_ascii) {
    std::string out;
    // Room for the text and its two quotes; escapes may still make it grow.
    out.reserve(text.size() + 2);
    append_quoted(out, text, ensure_ascii);
    return out;
}

}  // namespace lingwell::json
