// Streaming writer and reader of the review cache.
#include "model/cache_codec.hpp"

#include <array>
#include <charconv>
#include <cstring>
#include <optional>

#include "model/project_state.hpp"
#include "platform/environment.hpp"
#include "text/error.hpp"
#include "text/utf8.hpp"

namespace lingwell::cache_codec {

namespace {

// ---------------------------------------------------------------- writing

constexpr std::array<bool, 256> make_plain() {
    // Marks the bytes that may stand unescaped in a JSON string. Bytes from 0x80 up count as
    // plain, so UTF-8 sequences are copied whole without being decoded. Writer::str and
    // Reader::string share the table, so what one leaves raw the other accepts.
    std::array<bool, 256> t{};
    for (int c = 0; c < 256; ++c) t[c] = c >= 0x20 && c != '"' && c != '\\';
    return t;
}
constexpr std::array<bool, 256> PLAIN = make_plain();

// Appends JSON to one growing string and keeps no record of the structure. Callers place braces
// and commas themselves and pass the nesting level, which sets an indent of two spaces per level.
class Writer {
public:
    explicit Writer(std::size_t reserve) { out_.reserve(reserve); }

    void raw(std::string_view s) { out_.append(s); }
    void newline(int level) {
        out_ += '\n';
        out_.append(static_cast<std::size_t>(2 * level), ' ');
    }
    void str(std::string_view v) {
        out_ += '"';
        const char* p = v.data();
        const char* const e = p + v.size();
        while (p < e) {
            // Copies the longest stretch of plain bytes in one append and then escapes a single
            // byte, so ordinary text costs few appends.
            const char* run = p;
            while (run < e && PLAIN[static_cast<unsigned char>(*run)]) ++run;
            out_.append(p, static_cast<std::size_t>(run - p));
            p = run;
            if (p == e) break;
            const auto c = static_cast<unsigned char>(*p++);
            switch (c) {
                case '"': out_ += "\\\""; break;
                case '\\': out_ += "\\\\"; break;
                case '\n': out_ += "\\n"; break;
                case '\r': out_ += "\\r"; break;
                case '\t': out_ += "\\t"; break;
                case '\b': out_ += "\\b"; break;
                case '\f': out_ += "\\f"; break;
                default: {
                    static constexpr char hex[] = "0123456789abcdef";
                    const char esc[6] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 0xF]};
                    out_.append(esc, 6);
                }
            }
        }
        out_ += '"';
    }
    void key(std::string_view k) {
        str(k);
        out_ += ": ";
    }
    void integer(std::int64_t v) {
        // The longest 64-bit value, -9223372036854775808, takes 20 characters, so to_chars has
        // room for every value and its error code needs no check.
        char buf[24];
        auto r = std::to_chars(buf, buf + sizeof buf, v);
        out_.append(buf, r.ptr);
    }
    void boolean(bool b) { out_ += b ? "true" : "false"; }
    // The level is that of the line on which the list opens: items go one level deeper and the
    // closing bracket returns to it. An empty list stays on one line as "[]".
    void string_list(const std::vector<std::string>& items, int level) {
        if (items.empty()) {
            out_ += "[]";
            return;
        }
        out_ += '[';
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (i) out_ += ',';
            newline(level + 1);
            str(items[i]);
        }
        newline(level);
        out_ += ']';
    }
    // Writes the members in the map's own order. The callback gets the value and its level and
    // must write exactly one JSON value; the commas are placed here.
    template <class Map, class F>
    void object(const Map& map, int level, F&& value) {
        if (map.empty()) {
            out_ += "{}";
            return;
        }
        out_ += '{';
        bool first = true;
        for (const auto& [k, v] : map) {
            if (!first) out_ += ',';
            first = false;
            newline(level + 1);
            key(k);
            value(v, level + 1);
        }
        newline(level);
        out_ += '}';
    }
    std::string& text() { return out_; }

private:
    std::string out_;
};

// The names and their order match FINDING_LAYOUT, which lets read_finding match each name at its
// first try. The last member has no comma after it, because Reader refuses a trailing one. A new
// field needs a line here, an entry in the layout, a larger slot array and a case in the reader's
// switch.
void write_finding(Writer& w, const StringFinding& f, int level) {
    const int m = level + 1;
    w.raw("{");
    w.newline(m); w.key("id"); w.integer(f.id); w.raw(",");
    w.newline(m); w.key("file_path"); w.str(f.file_path); w.raw(",");
    w.newline(m); w.key("text"); w.str(f.text); w.raw(",");
    w.newline(m); w.key("line"); w.integer(f.line); w.raw(",");
    w.newline(m); w.key("col"); w.integer(f.col); w.raw(",");
    w.newline(m); w.key("end_line"); w.integer(f.end_line); w.raw(",");
    w.newline(m); w.key("end_col"); w.integer(f.end_col); w.raw(",");
    w.newline(m); w.key("replacement"); w.str(f.replacement); w.raw(",");
    w.newline(m); w.key("enabled"); w.boolean(f.enabled); w.raw(",");
    w.newline(m); w.key("context"); w.str(f.context); w.raw(",");
    w.newline(m); w.key("note"); w.str(f.note); w.raw(",");
    w.newline(m); w.key("is_plural"); w.boolean(f.is_plural); w.raw(",");
    w.newline(m); w.key("plural_text"); w.str(f.plural_text); w.raw(",");
    w.newline(m); w.key("plural_replacement"); w.str(f.plural_replacement); w.raw(",");
    w.newline(m); w.key("warnings"); w.string_list(f.warnings, m); w.raw(",");
    w.newline(m); w.key("confidence"); w.str(f.confidence); w.raw(",");
    w.newline(m); w.key("confidence_reason"); w.str(f.confidence_reason);
    w.newline(level);
    w.raw("}");
}

// The two maps are written one level below the language, and the callback's level is passed on so
// that the lists of plural forms indent correctly. The four names must stay those read_language
// looks up.
void write_language(Writer& w, const Language& l, int level) {
    const int m = level + 1;
    w.raw("{");
    w.newline(m); w.key("code"); w.str(l.code); w.raw(",");
    w.newline(m); w.key("name"); w.str(l.name); w.raw(",");
    w.newline(m); w.key("translations");
    w.object(l.translations, m, [&](const std::string& v, int) { w.str(v); });
    w.raw(",");
    w.newline(m); w.key("plural_translations");
    w.object(l.plural_translations, m, [&](const std::vector<std::string>& v, int lv) { w.string_list(v, lv); });
    w.newline(level);
    w.raw("}");
}

void optional_text(Writer& w, const std::optional<std::string>& v) {
    if (v) w.str(*v);
    else w.raw("null");
}

// Lone surrogates, held in their 3-byte form, become \uXXXX escapes; they only occur inside
// strings, so the JSON stays valid.
void escape_lone_surrogates(std::string& text) {
    std::string out;
    out.reserve(text.size() + 64);
    static constexpr char hex[] = "0123456789abcdef";
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        // After a lead byte 0xED, a second byte of 0xA0 to 0xBF means a surrogate. Second bytes
        // 0x80 to 0x9F belong to ordinary characters below U+D800 and are copied as they are.
        if (c == 0xED && i + 2 < text.size() && (static_cast<unsigned char>(text[i + 1]) & 0xE0) == 0xA0) {
            const unsigned cp = 0xD000u | ((static_cast<unsigned char>(text[i + 1]) & 0x3Fu) << 6) |
                                (static_cast<unsigned char>(text[i + 2]) & 0x3Fu);
            const char esc[6] = {'\\', 'u', hex[(cp >> 12) & 0xF], hex[(cp >> 8) & 0xF], hex[(cp >> 4) & 0xF],
                                 hex[cp & 0xF]};
            out.append(esc, 6);
            // Together with the loop's own step this passes the three bytes just replaced.
            i += 2;
        } else {
            out += static_cast<char>(c);
        }
    }
    text = std::move(out);
}

}  // namespace

std::string write(const ProjectState& s) {
    std::size_t estimate = 256;
    // Sums the sizes of the large texts plus a margin per entry; findings count as a flat 480
    // bytes each. It is a guess for the reserve alone, so a low value costs time, not correctness.
    for (const auto& [k, v] : s.files) estimate += k.size() + v.size() + 16;
    estimate += s.findings.size() * 480;
    for (const auto& [code, l] : s.languages)
        for (const auto& [k, v] : l.translations) estimate += k.size() + v.size() + 16;
    // Generous: pages reserved but never written cost nothing, a regrowth copies everything.
    Writer w(estimate + estimate / 2);
    w.raw("{");
    w.newline(1); w.key("root_path");
    // A missing path is written as null, so the member is present in every cache. root_path comes
    // first in the text, which lets stored_root_path stop after a few bytes.
    optional_text(w, s.root_path ? std::optional<std::string>(platform::path_to_utf8(*s.root_path)) : std::nullopt);
    w.raw(",");
    w.newline(1); w.key("single_file_mode"); w.boolean(s.single_file_mode); w.raw(",");
    w.newline(1); w.key("files");
    w.object(s.files, 1, [&](const std::string& v, int) { w.str(v); });
    w.raw(",");
    w.newline(1); w.key("findings");
    if (s.findings.empty()) {
        w.raw("[]");
    } else {
        w.raw("[");
        for (std::size_t i = 0; i < s.findings.size(); ++i) {
            if (i) w.raw(",");
            w.newline(2);
            write_finding(w, s.findings[i], 2);
        }
        w.newline(1);
        w.raw("]");
    }
    w.raw(",");
    w.newline(1); w.key("languages");
    w.object(s.languages, 1, [&](const Language& l, int lv) { write_language(w, l, lv); });
    w.raw(",");
    w.newline(1); w.key("current_language_code"); optional_text(w, s.current_language_code); w.raw(",");
    w.newline(1); w.key("last_output_dir");
    optional_text(w, s.last_output_dir ? std::optional<std::string>(platform::path_to_utf8(*s.last_output_dir))
                                       : std::nullopt);
    w.newline(0);
    w.raw("}");
    std::string& text = w.text();
    // Validity is checked once over the finished text instead of for each string. The strict check
    // comes first, so the usual text is returned without a second pass; the lenient one then tells
    // lone surrogates, which can be escaped, from broken bytes, which are an error.
    if (!text::is_valid_utf8(text)) {
        if (!text::is_valid_utf8(text, true)) {
            // The offset counts bytes in the JSON text being written, not in the string that holds
            // the bad byte.
            const std::size_t at = text::first_invalid_utf8(text, true);
            throw Error("The review cache cannot be written: a text is not valid UTF-8 (byte " + std::to_string(at) + ")");
        }
        escape_lone_surrogates(text);
    }
    // The move is needed because text is a reference to the writer's buffer; a plain return would
    // copy the whole cache.
    return std::move(text);
}

// ---------------------------------------------------------------- reading

namespace {

// A type of its own lets read and stored_root_path catch failures of the JSON syntax alone. read
// turns it into a plain Error, so it does not reach the caller as this type.
class SyntaxError : public Error {
public:
    using Error::Error;
};

enum class Kind { Int, Str, Bool, StrList };

struct FieldLayout {
    std::string_view name;
    Kind kind;
    bool required;
};

// The position of a field is its number in the slots array and in the switch of read_finding, so
// entries cannot be moved or inserted without changing that switch. It also sets the order in
// which field errors are reported. Fields marked false may be absent and then keep the defaults of
// read_finding.
constexpr std::array<FieldLayout, 17> FINDING_LAYOUT = {{
    {"id", Kind::Int, true},          {"file_path", Kind::Str, true},   {"text", Kind::Str, true},
    {"line", Kind::Int, true},        {"col", Kind::Int, true},         {"end_line", Kind::Int, true},
    {"end_col", Kind::Int, true},     {"replacement", Kind::Str, true}, {"enabled", Kind::Bool, false},
    {"context", Kind::Str, false},    {"note", Kind::Str, false},       {"is_plural", Kind::Bool, false},
    {"plural_text", Kind::Str, false}, {"plural_replacement", Kind::Str, false},
    {"warnings", Kind::StrList, false}, {"confidence", Kind::Str, false}, {"confidence_reason", Kind::Str, false},
}};

// The words that follow "must be" in the error for a field of the wrong type.
const char* expected_text(Kind k) {
    switch (k) {
        case Kind::Int: return "an integer";
        case Kind::Str: return "a string";
        case Kind::Bool: return "true or false";
        case Kind::StrList: return "a list of strings";
    }
    return "";
}

// One field's state while its object is read: duplicates overwrite it, as the last member of a
// name wins in a JSON object.
struct Slot {
    // absent is the starting state, which is how a missing required field is noticed. wrong and
    // too_big are recorded instead of thrown, so reading goes on to the end of the text.
    enum : unsigned char { absent, ok, wrong, too_big } state = absent;
    // Points to one of the string literals type_at returns, so nothing has to own or free it.
    const char* found = nullptr;  // type name when wrong
};

// A cursor over a text it does not copy, so the text must outlive it. To walk an object, call
// begin_object; if it returns true, loop over member_key, one value and next_member until that
// returns false. Arrays work the same way without the key. When the begin call returns false, the
// empty container is already closed and next_member must not be called.
class Reader {
public:
    explicit Reader(std::string_view text) : begin_(text.data()), p_(text.data()), end_(text.data() + text.size()) {}

    void ws() {
        while (p_ < end_ && (*p_ == ' ' || *p_ == '\t' || *p_ == '\n' || *p_ == '\r')) ++p_;
    }
    bool at_end() {
        ws();
        return p_ == end_;
    }
    char peek() {
        // Moves the cursor past white space and leaves it on the value's first character; type_at
        // and skip build on that.
        ws();
        if (p_ == end_) fail("Expecting value");
        return *p_;
    }
    bool consume(char c) {
        // White space is passed even when the character does not match, so a failure raised next
        // names the following token, not the gap before it.
        ws();
        if (p_ < end_ && *p_ == c) {
            ++p_;
            return true;
        }
        return false;
    }
    void expect(char c, const char* what) {
        if (!consume(c)) fail(what);
    }

    // Positions count characters, not bytes, as Python's do.
    [[noreturn]] void fail(const char* what) const {
        // The place reported is wherever p_ stands, so callers that have read too far set p_ back
        // first. The count starts from the beginning of the text, a cost paid once since the
        // function throws.
        std::size_t line = 1, col = 1, chars = 0;
        for (const char* q = begin_; q < p_; ++q) {
            // UTF-8 continuation bytes are passed over. In {"é" 1}, where the colon is missing,
            // the 1 is reported as column 6 (char 5), though six bytes come before it.
            if ((static_cast<unsigned char>(*q) & 0xC0) == 0x80) continue;
            ++chars;
            if (*q == '\n') {
                ++line;
                col = 1;
            } else {
                ++col;
            }
        }
        throw SyntaxError(std::string(what) + ": line " + std::to_string(line) + " column " + std::to_string(col) +
                          " (char " + std::to_string(chars) + ")");
    }

    // The Python type name of the value that starts here.
    const char* type_at() {
        // Judges by the first characters and consumes nothing beyond white space, so the value may
        // still be malformed: "tru" gives "bool" and fails when it is read. The type names start
        // with different letters, which is why callers can compare the first letter alone.
        switch (peek()) {
            case '"': return "str";
            case '{': return "dict";
            case '[': return "list";
            case 't':
            case 'f': return "bool";
            case 'n': return "NoneType";
            case 'N':
            case 'I': return "float";
            // Anything else counts as a number, stray characters included; number() then reports
            // those. A point or exponent after the digits makes it "float", so 1.0 does not fit an
            // integer field.
            default: {
                const char* q = p_;
                if (q < end_ && *q == '-') ++q;
                if (q < end_ && *q == 'I') return "float";
                while (q < end_ && *q >= '0' && *q <= '9') ++q;
                if (q < end_ && (*q == '.' || *q == 'e' || *q == 'E')) return "float";
                return "int";
            }
        }
    }

    void string(std::string& out) {
        expect('"', "Expecting value");
        // Kept so that an unending string can be reported at its start, however far the scan has
        // run.
        const char* opening = p_ - 1;
        // The JSON reader names the opening quote of a string that never ends, as Python does.
        auto unterminated = [&] {
            p_ = opening;
            fail("Unterminated string starting at");
        };
        out.clear();
        for (;;) {
            const char* run = p_;
            while (run < end_ && PLAIN[static_cast<unsigned char>(*run)]) ++run;
            out.append(p_, static_cast<std::size_t>(run - p_));
            p_ = run;
            if (p_ == end_) unterminated();
            const char c = *p_++;
            if (c == '"') return;
            // A byte that is not plain and neither a quote nor a backslash is a raw control
            // character, which JSON forbids inside a string. The cursor steps back so that the
            // message names that character.
            if (c != '\\') {
                --p_;
                fail("Invalid control character at");
            }
            if (p_ == end_) unterminated();
            const char e = *p_++;
            switch (e) {
                case '"': out += '"'; break;
                case '\\': out += '\\'; break;
                case '/': out += '/'; break;
                case 'b': out += '\b'; break;
                case 'f': out += '\f'; break;
                case 'n': out += '\n'; break;
                case 'r': out += '\r'; break;
                case 't': out += '\t'; break;
                case 'u': {
                    char32_t cp = hex4();
                    if (cp >= 0xD800 && cp <= 0xDBFF && end_ - p_ >= 6 && p_[0] == '\\' && p_[1] == 'u') {
                        // If the second escape is no low surrogate, the cursor returns here and
                        // the loop reads that escape on its own; the first is kept as a lone
                        // surrogate, which escape_lone_surrogates writes back as an escape.
                        const char* save = p_;
                        p_ += 2;
                        const char32_t low = hex4();
                        if (low >= 0xDC00 && low <= 0xDFFF) cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                        else p_ = save;
                    }
                    text::append_utf8(out, cp);
                    break;
                }
                // Two characters have been read, so this puts the cursor back on the backslash.
                default: p_ -= 2; fail("Invalid \\escape");
            }
        }
    }

    // An integer value; false when it is too big for 64 bits (still consumed).
    bool integer(std::int64_t& v) {
        ws();
        const char* start = p_;
        // number() finds the end of the token by the JSON rules and from_chars then converts just
        // that stretch. Too large a value gives an error code and leaves v unchanged, while the
        // cursor is already past the token, so the caller can note the problem and read on.
        number();
        auto r = std::from_chars(start, p_, v);
        return r.ec == std::errc() && r.ptr == p_;
    }

    bool boolean() {
        ws();
        if (end_ - p_ >= 4 && std::memcmp(p_, "true", 4) == 0) {
            p_ += 4;
            return true;
        }
        if (end_ - p_ >= 5 && std::memcmp(p_, "false", 5) == 0) {
            p_ += 5;
            return false;
        }
        // fail does not return, so no value has to follow it.
        fail("Expecting value");
    }

    // Returns false without consuming the value and without failing, so the caller decides whether
    // something else is an error.
    bool null() {
        ws();
        if (end_ - p_ >= 4 && std::memcmp(p_, "null", 4) == 0) {
            p_ += 4;
            return true;
        }
        return false;
    }

    // Skips one value of any kind, checking its syntax; returns its Python type name.
    const char* skip() {
        // type_at has moved past white space and made sure that a character is there, so *p_ can
        // be read on the next line.
        const char* type = type_at();
        const char c = *p_;
        if (c == '"') {
            // scratch_ is shared by every level of the recursion. That works because its content
            // is not used after the call, and reusing it saves an allocation for each skipped
            // string.
            string(scratch_);
        } else if (c == '{') {
            if (begin_object()) {
                do {
                    member_key(scratch_);
                    // Recurses once per nesting level; begin_object and begin_array count the
                    // levels and stop at MAX_DEPTH.
                    skip();
                } while (next_member('}'));
            }
        } else if (c == '[') {
            if (begin_array()) {
                do skip();
                while (next_member(']'));
            }
        } else if (c == 't' || c == 'f') {
            boolean();
        } else if (c == 'n') {
            if (!null()) fail("Expecting value");
        } else if (literal("NaN") || literal("Infinity") || literal("-Infinity")) {
        } else {
            // Also the place where a character that starts no value at all is refused.
            number();
        }
        return type;
    }

    // After a member or element: true when another follows, false at the closer.
    bool next_member(char closer) {
        // A comma promises another member, and this is not checked here: for "[1,]" the next read
        // finds the bracket and fails with "Expecting value".
        if (consume(',')) return true;
        if (consume(closer)) {
            // Undoes the count enter made for this container; an empty container is uncounted in
            // closes instead.
            --depth_;
            return false;
        }
        fail("Expecting ',' delimiter");
    }

    // Starts an object: false when it is empty ("{}" consumed).
    bool begin_object() {
        expect('{', "Expecting value");
        enter("maximum nesting depth exceeded while decoding a JSON object");
        return !closes('}');
    }
    bool begin_array() {
        expect('[', "Expecting value");
        enter("maximum nesting depth exceeded while decoding a JSON array");
        return !closes(']');
    }
    void member_key(std::string& key) {
        ws();
        // Checked before string() is called, because string() would report a missing quote as
        // "Expecting value".
        if (p_ == end_ || *p_ != '"') fail("Expecting property name enclosed in double quotes");
        string(key);
        expect(':', "Expecting ':' delimiter");
    }

private:
    // The generic reader's nesting limit, so both refuse the same texts at the same place (and a
    // hostile cache cannot exhaust the stack).
    static constexpr int MAX_DEPTH = 1000;

    void enter(const char* too_deep) {
        // The opening bracket is already consumed, so the cursor goes back one character to name
        // it. The thousandth level is still accepted and the next one fails.
        if (++depth_ > MAX_DEPTH) {
            --p_;
            fail(too_deep);
        }
    }
    bool closes(char closer) {
        if (!consume(closer)) return false;
        --depth_;
        return true;
    }

    // Four hex digits after "\\u"; a failure names the "u", as Python's does, and Python wants a
    // character after the digits (the closing quote at least).
    char32_t hex4() {
        // Both calls come right after the "u" was passed, so it is the character before the
        // cursor.
        const char* u = p_ - 1;
        if (end_ - p_ < 5) {
            p_ = u;
            fail("Invalid \\uXXXX escape");
        }
        char32_t v = 0;
        for (int i = 0; i < 4; ++i) {
            const char h = *p_++;
            v <<= 4;
            if (h >= '0' && h <= '9') v |= static_cast<char32_t>(h - '0');
            else if (h >= 'a' && h <= 'f') v |= static_cast<char32_t>(h - 'a' + 10);
            else if (h >= 'A' && h <= 'F') v |= static_cast<char32_t>(h - 'A' + 10);
            else {
                p_ = u;
                fail("Invalid \\uXXXX escape");
            }
        }
        return v;
    }
    bool literal(std::string_view word) {
        if (static_cast<std::size_t>(end_ - p_) >= word.size() && std::memcmp(p_, word.data(), word.size()) == 0) {
            p_ += word.size();
            return true;
        }
        return false;
    }
    void number() {
        const char* q = p_;
        if (q < end_ && *q == '-') ++q;
        // A leading zero ends the integer part. "01" is therefore read as 0, and the caller then
        // fails on the 1, where it wants a comma or a closer.
        if (q < end_ && *q == '0') {
            ++q;
        } else if (q < end_ && *q >= '1' && *q <= '9') {
            while (q < end_ && *q >= '0' && *q <= '9') ++q;
        } else {
            fail("Expecting value");
        }
        // The point is taken just when a digit follows, and the exponent below likewise. For "1.x"
        // the number ends after the 1 and the point is left for the caller to refuse.
        if (q + 1 < end_ && *q == '.' && q[1] >= '0' && q[1] <= '9') {
            q += 2;
            while (q < end_ && *q >= '0' && *q <= '9') ++q;
        }
        if (q < end_ && (*q == 'e' || *q == 'E')) {
            const char* r = q + 1;
            if (r < end_ && (*r == '+' || *r == '-')) ++r;
            if (r < end_ && *r >= '0' && *r <= '9') {
                while (r < end_ && *r >= '0' && *r <= '9') ++r;
                q = r;
            }
        }
        p_ = q;
    }

    const char* begin_;
    const char* p_;
    const char* end_;
    std::string scratch_;
    int depth_ = 0;
};

// A finding object; record errors are thrown only after the whole object was read, so a syntax
// error later in the file still wins.
StringFinding read_finding(Reader& r, std::optional<std::string>& error) {
    StringFinding f{};
    // The defaults a finding keeps when its optional fields are absent.
    f.enabled = true;
    f.confidence = "Medium";
    if (r.type_at()[0] != 'd') {
        // skip leaves the cursor behind the whole value, so the caller can go on with the next
        // finding although this one is refused.
        const char* t = r.skip();
        error = std::string("Cannot read a StringFinding: expected a JSON object, found ") + t + ".";
        return f;
    }
    std::array<Slot, 17> slots{};
    std::optional<std::string> unknown;
    std::string key;
    // The place in the layout to try first for the next name. A cache in the order write_finding
    // uses matches at once: after "text" at place 2 the hint is 3, which is "line". Other orders
    // still work through the wrapping search, just with more comparisons.
    std::size_t hint = 0;
    if (r.begin_object()) {
        do {
            r.member_key(key);
            std::size_t index = FINDING_LAYOUT.size();
            for (std::size_t k = 0; k < FINDING_LAYOUT.size(); ++k) {
                const std::size_t i = (hint + k) % FINDING_LAYOUT.size();
                if (FINDING_LAYOUT[i].name == key) {
                    index = i;
                    break;
                }
            }
            if (index == FINDING_LAYOUT.size()) {
                if (!unknown) unknown = key;
                r.skip();
                // In a do-while loop, continue jumps to the condition, so next_member still takes
                // the comma or the closing brace. The other loops of this reader rely on the same
                // thing.
                continue;
            }
            hint = index + 1;
            Slot& slot = slots[index];
            const char* type = r.type_at();
            const Kind kind = FINDING_LAYOUT[index].kind;
            bool matches = (kind == Kind::Int && std::strcmp(type, "int") == 0) ||
                           (kind == Kind::Str && type[0] == 's') || (kind == Kind::Bool && type[0] == 'b') ||
                           (kind == Kind::StrList && type[0] == 'l');
            if (!matches) {
                r.skip();
                // Replaces whatever an earlier member of the same name left, just as the ok state
                // below clears an earlier wrong one.
                slot = {Slot::wrong, type};
                continue;
            }
            slot = {Slot::ok, nullptr};
            // The case numbers are positions in FINDING_LAYOUT.
            switch (index) {
                case 0: if (!r.integer(f.id)) slot.state = Slot::too_big; break;
                case 1: r.string(f.file_path); break;
                case 2: r.string(f.text); break;
                case 3: if (!r.integer(f.line)) slot.state = Slot::too_big; break;
                case 4: if (!r.integer(f.col)) slot.state = Slot::too_big; break;
                case 5: if (!r.integer(f.end_line)) slot.state = Slot::too_big; break;
                case 6: if (!r.integer(f.end_col)) slot.state = Slot::too_big; break;
                case 7: r.string(f.replacement); break;
                case 8: f.enabled = r.boolean(); break;
                case 9: r.string(f.context); break;
                case 10: r.string(f.note); break;
                case 11: f.is_plural = r.boolean(); break;
                case 12: r.string(f.plural_text); break;
                case 13: r.string(f.plural_replacement); break;
                case 14: {
                    // Needed for a repeated "warnings" member, whose items would otherwise be
                    // added to the earlier ones.
                    f.warnings.clear();
                    if (r.begin_array()) {
                        do {
                            const char* t = r.type_at();
                            if (t[0] != 's') {
                                r.skip();
                                // Keeps the type of the first item that does not fit; the
                                // remaining items are still read so that their syntax is checked.
                                if (slot.state == Slot::ok) slot = {Slot::wrong, t};
                                continue;
                            }
                            r.string(f.warnings.emplace_back());
                        } while (r.next_member(']'));
                    }
                    break;
                }
                case 15: r.string(f.confidence); break;
                case 16: r.string(f.confidence_reason); break;
            }
        } while (r.next_member('}'));
    }
    if (error) return f;
    // A field that is not known is reported before missing or wrong ones, and those follow in
    // layout order, not in the order of the text.
    if (unknown) {
        error = "Cannot read a StringFinding: \"" + *unknown + "\" is not a field.";
        return f;
    }
    for (std::size_t i = 0; i < FINDING_LAYOUT.size(); ++i) {
        const auto& field = FINDING_LAYOUT[i];
        const Slot& s = slots[i];
        std::string why;
        if (s.state == Slot::absent && field.required) why = "the field \"" + std::string(field.name) + "\" is missing";
        else if (s.state == Slot::wrong)
            why = "the field \"" + std::string(field.name) + "\" must be " + expected_text(field.kind) + ", not " + s.found;
        else if (s.state == Slot::too_big) why = "the field \"" + std::string(field.name) + "\" is out of range";
        if (!why.empty()) {
            error = "Cannot read a StringFinding: " + why + ".";
            return f;
        }
    }
    return f;
}

// The failure of a map whose keys may repeat. The generic reader keeps the last of equal keys at
// the first one's place and then checks the values in that order, so the failure to report is
// that of the first key, in order of first appearance, whose last value does not fit.
class MapFailure {
public:
    // Must be called for every occurrence of a key, with no failure for a good value, because that
    // call clears an earlier one. For {"a": 1, "b": 2, "a": "x"} the second "a" fits, so the
    // failure reported is that of "b".
    void note(const std::string& key, std::optional<std::string> failure) {
        by_key_.insert_or_assign(key, std::move(failure));
    }
    std::optional<std::string> first() const {
        for (const auto& [key, failure] : by_key_)
            if (failure) return failure;
        return std::nullopt;
    }

private:
    OrderedMap<std::optional<std::string>> by_key_;
};

// A map of strings to strings (translations); `error` is set for the first value, in the
// generic reader's order, that is not a string.
void read_string_map(Reader& r, OrderedMap<std::string>& out, const char* field, std::optional<std::string>& error) {
    std::string key, value;
    if (!r.begin_object()) return;
    MapFailure failure;
    do {
        r.member_key(key);
        const char* t = r.type_at();
        if (t[0] != 's') {
            r.skip();
            failure.note(key, std::string("Cannot read a Language: the field \"") + field +
                                  "\" must be an object of strings, not " + t + ".");
            continue;
        }
        // Clears a failure noted for an earlier member with the same key.
        failure.note(key, std::nullopt);
        r.string(value);
        // The moved-from string can be used again, as string() clears it before filling it.
        out.insert_or_assign(key, std::move(value));
    } while (r.next_member('}'));
    if (!error) error = failure.first();
}

Language read_language(Reader& r, std::optional<std::string>& error) {
    Language l{};
    if (r.type_at()[0] != 'd') {
        const char* t = r.skip();
        error = std::string("Cannot read a Language: expected a JSON object, found ") + t + ".";
        return l;
    }
    std::array<Slot, 4> slots{};
    static constexpr std::array<std::string_view, 4> names = {"code", "name", "translations", "plural_translations"};
    static constexpr std::array<const char*, 4> expected = {"a string", "a string", "an object of strings",
                                                            "an object of lists of strings"};
    // Failures inside the two maps are kept apart from the slots, so that they can be ranked
    // against the field errors once the whole object has been read.
    std::optional<std::string> unknown, inner_translations, inner_plural;
    std::string key, k2;
    if (r.begin_object()) {
        do {
            r.member_key(key);
            std::size_t index = 0;
            while (index < names.size() && names[index] != key) ++index;
            if (index == names.size()) {
                if (!unknown) unknown = key;
                r.skip();
                continue;
            }
            const char* type = r.type_at();
            // The first two names hold strings and the other two hold objects, so a change in the
            // order of names must be matched here, in the switch and in the check for missing
            // fields.
            const bool matches = index < 2 ? type[0] == 's' : type[0] == 'd';
            if (!matches) {
                r.skip();
                slots[index] = {Slot::wrong, type};
                continue;
            }
            slots[index] = {Slot::ok, nullptr};
            switch (index) {
                case 0: r.string(l.code); break;
                case 1: r.string(l.name); break;
                case 2:
                    l.translations.clear();
                    // A repeated member replaces the earlier one, so both its entries and the
                    // failure found inside it are dropped before reading.
                    inner_translations.reset();
                    read_string_map(r, l.translations, "translations", inner_translations);
                    break;
                case 3: {
                    l.plural_translations.clear();
                    inner_plural.reset();
                    MapFailure failure;
                    if (r.begin_object()) {
                        do {
                            r.member_key(k2);
                            std::vector<std::string> forms;
                            std::optional<std::string> bad;
                            const char* t = r.type_at();
                            if (t[0] == 'l') {
                                if (r.begin_array()) {
                                    do {
                                        const char* et = r.type_at();
                                        if (et[0] != 's') {
                                            r.skip();
                                            // The first item of a wrong type decides the message;
                                            // later ones are read for their syntax alone.
                                            if (!bad)
                                                bad = std::string("Cannot read a Language: the field \"plural_translations\" must be an object of lists of strings, not ") + et + ".";
                                            continue;
                                        }
                                        r.string(forms.emplace_back());
                                    } while (r.next_member(']'));
                                }
                            } else {
                                r.skip();
                                bad = std::string("Cannot read a Language: the field \"plural_translations\" must be an object of lists of strings, not ") + t + ".";
                            }
                            failure.note(k2, std::move(bad));
                            // Stored even when the forms were bad, since the failure noted above
                            // becomes this language's error and read then drops the language.
                            l.plural_translations.insert_or_assign(k2, std::move(forms));
                        } while (r.next_member('}'));
                    }
                    inner_plural = failure.first();
                    break;
                }
            }
        } while (r.next_member('}'));
    }
    if (error) return l;
    if (unknown) {
        error = "Cannot read a Language: \"" + *unknown + "\" is not a field.";
        return l;
    }
    for (std::size_t i = 0; i < names.size(); ++i) {
        // code and name must be present; without either of the two maps the language simply has no
        // entries of that kind.
        if (slots[i].state == Slot::absent && i < 2) {
            error = "Cannot read a Language: the field \"" + std::string(names[i]) + "\" is missing.";
            return l;
        }
        if (slots[i].state == Slot::wrong) {
            error = "Cannot read a Language: the field \"" + std::string(names[i]) + "\" must be " + expected[i] +
                    ", not " + slots[i].found + ".";
            return l;
        }
        // The generic reader reads the translations whole before it looks at the plural ones.
        if (i == 2 && inner_translations) {
            error = inner_translations;
            return l;
        }
    }
    // Comes last, so it is reported only when no field is missing or of the wrong type and the
    // translations are in order.
    if (inner_plural) error = inner_plural;
    return l;
}

const char* PREFIX = "The review cache cannot be read: ";

}  // namespace

// Works in two stages. The whole text is read into local values while record errors are noted, so
// a syntax error anywhere is reported first; then the members are checked and moved into state in
// a fixed order. root_path and single_file_mode are not set here, and a member missing from the
// text leaves its part of state empty.
void read(std::string_view text, ProjectState& state) {
    Reader r(text);
    // Each member's result and the first failure inside it; a repeated member starts afresh,
    // as the last of equal keys wins.
    OrderedMap<std::string> files;
    std::vector<StringFinding> findings;
    OrderedMap<Language> languages;
    std::optional<std::string> code;
    std::optional<std::filesystem::path> output;
    std::optional<std::string> files_error, findings_error, languages_error, code_error, output_error;
    std::optional<std::string> top_error;
    std::string key, value;
    try {
        // Python's json.loads refuses a byte-order mark before it reads anything.
        if (text.substr(0, 3) == "\xEF\xBB\xBF") r.fail("Unexpected UTF-8 BOM (decode using utf-8-sig)");
        if (r.type_at()[0] != 'd') {
            top_error = std::string(PREFIX) + "its top level is " + r.skip() + ", not an object";
        } else if (r.begin_object()) {
            do {
                r.member_key(key);
                if (key == "files") {
                    files.clear();
                    files_error.reset();
                    const char* t = r.type_at();
                    if (t[0] != 'd') {
                        // The value is passed over and not refused at once, so the syntax of the
                        // rest is still checked before this error can be thrown.
                        r.skip();
                        files_error = std::string(PREFIX) + "\"files\" is " + t + ", not an object";
                        continue;
                    }
                    if (r.begin_object()) {
                        MapFailure failure;
                        do {
                            r.member_key(value);
                            const char* vt = r.type_at();
                            if (vt[0] != 's') {
                                r.skip();
                                failure.note(value, std::string(PREFIX) + "the source text of \"" + value + "\" is " +
                                                        vt + ", not a string");
                                continue;
                            }
                            failure.note(value, std::nullopt);
                            // A repeated path finds its existing entry, and string() empties it
                            // before filling it, so the last text is the one that stays.
                            std::string& slot = files[value];
                            r.string(slot);
                        } while (r.next_member('}'));
                        files_error = failure.first();
                    }
                } else if (key == "findings") {
                    findings.clear();
                    findings_error.reset();
                    const char* t = r.type_at();
                    if (t[0] != 'l') {
                        r.skip();
                        findings_error = std::string(PREFIX) + "\"findings\" is " + t + ", not an array";
                        continue;
                    }
                    if (r.begin_array()) {
                        do {
                            std::optional<std::string> err;
                            StringFinding f = read_finding(r, err);
                            // The first failing finding decides the message. From then on findings
                            // are still parsed but no longer stored, as the result will not be
                            // used.
                            if (err && !findings_error) findings_error = std::move(err);
                            if (!findings_error) findings.push_back(std::move(f));
                        } while (r.next_member(']'));
                    }
                } else if (key == "languages") {
                    languages.clear();
                    languages_error.reset();
                    const char* t = r.type_at();
                    if (t[0] != 'd') {
                        r.skip();
                        languages_error = std::string(PREFIX) + "\"languages\" is " + t + ", not an object";
                        continue;
                    }
                    if (r.begin_object()) {
                        do {
                            r.member_key(value);
                            std::optional<std::string> err;
                            Language l = read_language(r, err);
                            if (err && !languages_error) languages_error = std::move(err);
                            if (!languages_error) languages.insert_or_assign(value, std::move(l));
                        } while (r.next_member('}'));
                    }
                } else if (key == "current_language_code" || key == "last_output_dir") {
                    const bool is_code = key == "current_language_code";
                    auto& error = is_code ? code_error : output_error;
                    error.reset();
                    if (is_code) code.reset();
                    else output.reset();
                    const char* t = r.type_at();
                    if (t[0] == 'N') {
                        // type_at answers "NoneType" for anything that starts with an n, so a
                        // misspelt null is caught here.
                        if (!r.null()) r.fail("Expecting value");
                    } else if (t[0] != 's') {
                        r.skip();
                        error = std::string(PREFIX) + "\"" + key + "\" is " + t + (is_code ? ", not a string" : ", not a path");
                    } else {
                        // An empty last_output_dir counts as no folder, while an empty language
                        // code is kept as an empty string.
                        r.string(value);
                        if (is_code) code = value;
                        else if (!value.empty()) output = platform::path_from_utf8(value);
                    }
                } else {
                    // Other members, root_path and single_file_mode among them, are ignored here,
                    // though their syntax still has to be right.
                    r.skip();
                }
            } while (r.next_member('}'));
        }
        // Only white space may follow the top-level value.
        if (!r.at_end()) r.fail("Extra data");
    } catch (const SyntaxError& e) {
        throw Error(std::string(PREFIX) + "it is not valid JSON (" + e.what() + ")");
    }
    // The first error in this order is thrown, whatever the order in the text. Each member is
    // assigned right after its own check: with an error in the findings, state.files is already
    // replaced while the languages, the code and the output folder keep their former values.
    if (top_error) throw Error(*top_error);
    if (files_error) throw Error(*files_error);
    state.files = std::move(files);
    if (findings_error) throw Error(*findings_error);
    state.findings = std::move(findings);
    if (languages_error) throw Error(*languages_error);
    state.languages = std::move(languages);
    if (code_error) throw Error(*code_error);
    state.current_language_code = std::move(code);
    if (output_error) throw Error(*output_error);
    state.last_output_dir = std::move(output);
}

// Reads no further than the first root_path member, so the rest of the text is neither parsed nor
// checked. The result is empty when the member is missing or not a string, null included, and also
// when the text breaks the syntax before that point.
std::optional<std::string> stored_root_path(std::string_view text) {
    Reader r(text);
    std::string key, value;
    try {
        if (r.type_at()[0] != 'd' || !r.begin_object()) return std::nullopt;
        do {
            r.member_key(key);
            if (key != "root_path") {
                // Members ahead of root_path are passed over whole, so a member of the same name
                // nested inside one of them is not mistaken for it.
                r.skip();
                continue;
            }
            if (r.type_at()[0] != 's') return std::nullopt;
            r.string(value);
            return value;
        } while (r.next_member('}'));
    } catch (const SyntaxError&) {
    }
    return std::nullopt;
}

}  // namespace lingwell::cache_codec
