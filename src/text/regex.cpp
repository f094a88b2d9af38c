// PCRE2 behind Python re semantics: the pattern is rewritten where the two dialects differ
// (\Z, \s, \v, \uXXXX, {,n}), matching runs with UTF + UCP on JIT code when available, and
// iteration follows Python's rules for empty matches.
#include "text/regex.hpp"

// Must come before the include of pcre2.h: it makes the plain names such as pcre2_match stand for
// the 8-bit functions, so offsets count bytes of UTF-8.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <mutex>

namespace lingwell::text {

namespace detail {

// One compiled pattern, shared as const by a Regex and the Match objects it yields. It owns its
// three code pointers, so copying is deleted: a copy would free them twice.
struct CompiledRegex {
    std::string pattern;      // as given (Python syntax)
    std::string translated;   // PCRE2 syntax
    std::uint32_t options = 0;
    bool verbose = false;
    pcre2_code* code = nullptr;
    std::uint32_t groups = 0;

    // match() and fullmatch() use anchored variants, compiled on first use.
    mutable std::once_flag anchored_once;
    // Each variant has its own flag, so a pattern used just for searching compiles once, and
    // threads racing on the first match() or fullmatch() wait for one compilation. The fields are
    // mutable because the owners hold a pointer to const.
    mutable std::once_flag full_once;
    mutable pcre2_code* anchored = nullptr;
    mutable pcre2_code* full = nullptr;

    CompiledRegex() = default;
    CompiledRegex(const CompiledRegex&) = delete;
    CompiledRegex& operator=(const CompiledRegex&) = delete;
    ~CompiledRegex() {
        // Variants that were never requested are still null, which pcre2_code_free accepts.
        pcre2_code_free(code);
        pcre2_code_free(anchored);
        pcre2_code_free(full);
    }
};

}  // namespace detail

namespace {

using detail::CompiledRegex;

// Python's white space (str.isspace), which PCRE2's Unicode \s differs from (U+001C..U+001F
// are space to Python, U+180E is not).
constexpr std::string_view python_space_set =
    "\\t\\n\\x{0b}\\f\\r\\x{1c}-\\x{20}\\x{85}\\x{a0}\\x{1680}\\x{2000}-\\x{200a}"
    "\\x{2028}\\x{2029}\\x{202f}\\x{205f}\\x{3000}";

bool is_hex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Whether the pattern turns on verbose mode with leading global flags, e.g. "(?x)" or "(?ix)".
bool leading_verbose_flag(std::string_view p) {
    // Runs on the pattern after take_python_flags has dropped "a" and "u". The scan gives up at
    // the first character that is not a lower-case letter, so "(?ix)" is true at the x, while
    // "(?:" and "(?P<" are false at once.
    if (p.substr(0, 2) != "(?") return false;
    for (std::size_t i = 2; i < p.size(); ++i) {
        char c = p[i];
        if (c == 'x') return true;
        if (c == ')' || !(c >= 'a' && c <= 'z')) return false;
    }
    return false;
}

// Appends the PCRE2 form of the escape at p[i] (a backslash and at least one more character);
// returns the number of pattern characters it took. \S inside a set is left to the caller.
std::size_t translate_escape(std::string_view p, std::size_t i, bool in_class, bool ascii, std::string& out) {
    // Cases that do not apply break out of the switch to the verbatim copy at the end. In ASCII
    // mode that leaves \s and \S to PCRE2, which runs without UCP then.
    const char d = p[i + 1];
    switch (d) {
        case 'Z':
            out += in_class ? "\\Z" : "\\z";
            return 2;
        case 's':
            if (ascii) break;
            // Within a set the ranges join the brackets already open; outside one they need their
            // own pair.
            if (!in_class) out += '[';
            out += python_space_set;
            if (!in_class) out += ']';
            return 2;
        case 'S':
            if (ascii || in_class) break;
            out += "[^";
            out += python_space_set;
            out += ']';
            return 2;
        case 'v':
            // PCRE2 reads \v as any vertical white space, newline included, so the single
            // character is spelled out.
            out += "\\x{0b}";
            return 2;
        case 'u':
        case 'U': {
            const std::size_t digits = d == 'u' ? 4 : 8;
            bool ok = i + 2 + digits <= p.size();
            for (std::size_t k = 0; ok && k < digits; ++k) ok = is_hex(p[i + 2 + k]);
            if (!ok) break;
            out += "\\x{";
            out += p.substr(i + 2, digits);
            out += '}';
            return 2 + digits;
        }
        default: break;
    }
    // Taking both characters together matters for escapes such as \[ and \{: the second one never
    // reaches the caller's loop, where it would open a set or a quantifier.
    out += p.substr(i, 2);
    return 2;
}

// Translates the set starting at p[i] == '['; returns the index just past it. A set holding
// \S cannot keep it (PCRE2's \S is not Python's), so [a\S] becomes (?:[a]|[^space]) and
// [^a\S] becomes (?![a])[space].
std::size_t translate_class(std::string_view p, std::size_t i, bool ascii, std::string& out) {
    const std::size_t n = p.size();
    std::size_t k = i + 1;
    bool negated = false;
    if (k < n && p[k] == '^') {
        negated = true;
        ++k;
    }
    // The set's content is gathered apart from the output, since its final shape depends on
    // whether a \S turns up, perhaps at the very end.
    std::string body;
    bool has_non_space = false;
    bool first = true;
    while (k < n) {
        char c = p[k];
        // A "]" directly after "[" or "[^" is an ordinary member, so []a] is one set holding "]"
        // and "a".
        if (c == ']' && !first) break;
        first = false;
        if (c == '\\' && k + 1 < n) {
            if (p[k + 1] == 'S' && !ascii) {
                has_non_space = true;
                k += 2;
                continue;
            }
            k += translate_escape(p, k, true, ascii, body);
            continue;
        }
        if (c == '[') {
            // A "[" inside a set is a plain character to Python; PCRE2 would read [:alpha:].
            body += "\\[";
            ++k;
            continue;
        }
        body += c;
        ++k;
    }
    // The half-built body is dropped and the raw text passed on. Returning n also ends the loop in
    // translate.
    if (k >= n) {
        // Unterminated: let PCRE2 report it.
        out += p.substr(i);
        return n;
    }
    const std::string space = "[" + std::string(python_space_set) + "]";
    if (!has_non_space) {
        out += negated ? "[^" : "[";
        out += body;
        out += ']';
    } else if (!negated) {
        // An empty body needs its own form, because in "[]" PCRE2 would take the bracket as a
        // member and read on. So [\S] becomes just the negated space set.
        out += body.empty() ? "[^" + std::string(python_space_set) + "]"
                            : "(?:[" + body + "]|[^" + std::string(python_space_set) + "])";
    } else {
        // Excluding every non-space leaves the white space, minus the other members: [^\n\S]
        // becomes (?![\n]) followed by the space set, which matches a blank or a tab but no
        // newline.
        out += body.empty() ? space : "(?![" + body + "])" + space;
    }
    return k + 1;
}

// A single pass from left to right. Escapes are handled first and sets are consumed whole, so the
// quantifier and comment rules below see only characters that stand outside both.
std::string translate(std::string_view p, bool ascii, bool verbose) {
    std::string out;
    out.reserve(p.size() + 16);
    const std::size_t n = p.size();
    std::size_t i = 0;
    while (i < n) {
        char c = p[i];
        if (c == '\\' && i + 1 < n) {
            i += translate_escape(p, i, false, ascii, out);
            continue;
        }
        if (c == '[') {
            i = translate_class(p, i, ascii, out);
            continue;
        }
        if (c == '{' && i + 1 < n && p[i + 1] == ',') {
            std::size_t j = i + 2;
            while (j < n && p[j] >= '0' && p[j] <= '9') ++j;
            // The copied part runs from the first digit through the brace: for {,3} it is "3}",
            // giving {0,3}, and {,} gives {0,}. Anything else after the comma leaves the brace as
            // an ordinary character.
            if (j < n && p[j] == '}') {
                out += "{0,";
                out += p.substr(i + 2, j - i - 1);
                i = j + 1;
                continue;
            }
        }
        if (verbose && c == '#') {
            // Comment text is copied untranslated, as a stray "[" in it would otherwise start a
            // set and swallow the pattern after it. The newline stays for the next round.
            std::size_t eol = p.find('\n', i);
            if (eol == std::string_view::npos) eol = n;
            out += p.substr(i, eol - i);
            i = eol;
            continue;
        }
        out += c;
        ++i;
    }
    return out;
}

// Returns code the caller must free, or throws RegexError. `pattern` is the PCRE2 text to compile;
// `original` is the Python text, used only in the message.
pcre2_code* compile_pcre2(const std::string& pattern, std::uint32_t options, const std::string& original) {
    int error = 0;
    PCRE2_SIZE offset = 0;
    pcre2_compile_context* ctx = pcre2_compile_context_create(nullptr);
    // Fixes the line end in the pattern itself, whatever default the PCRE2 library was built with.
    pcre2_set_newline(ctx, PCRE2_NEWLINE_LF);
    pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(), options,
                                     &error, &offset, ctx);
    pcre2_compile_context_free(ctx);
    if (!code) {
        PCRE2_UCHAR buf[256];
        pcre2_get_error_message(error, buf, sizeof buf);
        throw RegexError("invalid regular expression '" + original + "': " +
                         reinterpret_cast<const char*>(buf) + " at offset " + std::to_string(offset));
    }
    // Without JIT support the interpreter runs the same code; nothing else changes.
    pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);
    return code;
}

// Mode 0 is search, 1 is match, 2 is fullmatch. If a compilation throws, call_once leaves its flag
// unset, so the next call tries again.
pcre2_code* variant(const CompiledRegex& c, unsigned mode) {
    if (mode == 0) return c.code;
    // A trailing comment in verbose mode must not swallow the closing parenthesis.
    const std::string close = c.verbose ? "\n)" : ")";
    if (mode == 1) {
        std::call_once(c.anchored_once, [&c, &close] {
            c.anchored = compile_pcre2("(?:" + c.translated + close, c.options | PCRE2_ANCHORED, c.pattern);
        });
        return c.anchored;
    }
    // The group makes \z apply to every alternative: a|ab must match all of "ab", which forces a
    // retry with the second branch after "a" falls short. Checking the end of an ordinary anchored
    // match would reject it.
    std::call_once(c.full_once, [&c, &close] {
        c.full = compile_pcre2("(?:" + c.translated + close + "\\z", c.options | PCRE2_ANCHORED, c.pattern);
    });
    return c.full;
}

// Runs one match; returns the match count (> 0), 0 for no match. Fills `offsets` when given.
int run_pcre2(pcre2_code* code, std::string_view subject, std::size_t pos, std::uint32_t flags,
              std::vector<std::size_t>* offsets, const std::string& pattern) {
    // Match data is created per call, so threads can share the code. It is sized from the pattern,
    // with one pair for the whole match and one for each group. It is a raw pointer, so each exit
    // below frees it.
    pcre2_match_data* md = pcre2_match_data_create_from_pattern(code, nullptr);
    if (!md) throw RegexError("out of memory matching '" + pattern + "'");
    auto subj = reinterpret_cast<PCRE2_SPTR>(subject.data());
    int rc = pcre2_match(code, subj, subject.size(), pos, flags, md, nullptr);
    // The JIT's machine stack is small and fixed, so a deeply backtracking match can exhaust it.
    // The interpreter then repeats the match from the same position.
    if (rc == PCRE2_ERROR_JIT_STACKLIMIT)
        rc = pcre2_match(code, subj, subject.size(), pos, flags | PCRE2_NO_JIT, md, nullptr);
    if (rc == PCRE2_ERROR_NOMATCH) {
        pcre2_match_data_free(md);
        return 0;
    }
    if (rc < 0) {
        PCRE2_UCHAR buf[256];
        pcre2_get_error_message(rc, buf, sizeof buf);
        pcre2_match_data_free(md);
        throw RegexError("regular expression '" + pattern + "' failed: " + reinterpret_cast<const char*>(buf));
    }
    if (offsets) {
        std::uint32_t pairs = pcre2_get_ovector_count(md);
        PCRE2_SIZE* ov = pcre2_get_ovector_pointer(md);
        offsets->resize(2 * static_cast<std::size_t>(pairs));
        // Groups that took no part are stored as npos, the value Match::matched tests for.
        for (std::uint32_t k = 0; k < 2 * pairs; ++k)
            (*offsets)[k] = ov[k] == PCRE2_UNSET ? Match::npos : static_cast<std::size_t>(ov[k]);
    }
    pcre2_match_data_free(md);
    return rc;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Match

void Match::check(std::size_t group) const {
    // Equality is allowed because group 0 is the whole match: a pattern with two groups accepts 0,
    // 1 and 2.
    if (group > group_count()) throw RegexError("no such group: " + std::to_string(group));
}

std::size_t Match::index_of(std::string_view name) const {
    // PCRE2 wants a zero-terminated name, which a string_view does not guarantee.
    std::string key(name);
    int n = pcre2_substring_number_from_name(code_->code, reinterpret_cast<PCRE2_SPTR>(key.c_str()));
    if (n < 0) throw RegexError("no such group: " + key);
    return static_cast<std::size_t>(n);
}

std::size_t Match::group_count() const { return code_->groups; }

std::size_t Match::start(std::size_t group) const {
    check(group);
    return 2 * group < offsets_.size() ? offsets_[2 * group] : npos;
}

std::size_t Match::end(std::size_t group) const {
    check(group);
    return 2 * group + 1 < offsets_.size() ? offsets_[2 * group + 1] : npos;
}

bool Match::matched(std::size_t group) const { return start(group) != npos; }

std::string_view Match::group(std::size_t group) const {
    std::size_t s = start(group);
    // Needed before the substr, which throws std::out_of_range for a start of npos.
    if (s == npos) return {};
    return subject_.substr(s, end(group) - s);
}

// The overloads taking a name turn it into a number and call the numbered ones.
std::size_t Match::start(std::string_view name) const { return start(index_of(name)); }
std::size_t Match::end(std::string_view name) const { return end(index_of(name)); }
bool Match::matched(std::string_view name) const { return matched(index_of(name)); }
std::string_view Match::group(std::string_view name) const { return group(index_of(name)); }

// ---------------------------------------------------------------------------------------------
// Regex

namespace {

// Python's leading global flags "(?aiLmsux)": "a" and "u" have no PCRE2 letter and become
// options; the others PCRE2 reads itself.
std::string_view take_python_flags(std::string_view pattern, RegexOptions& options, std::string& rest) {
    // Returns either `pattern` itself or a view of `rest`, so the caller must keep `rest` alive
    // while using the result. "(?ai)b" sets ascii and gives "(?i)b"; "(?a)b" gives "b".
    if (pattern.substr(0, 2) != "(?") return pattern;
    std::size_t close = 2;
    while (close < pattern.size() && std::string_view("aiLmsux").find(pattern[close]) != std::string_view::npos) ++close;
    // No letters, or something other than ")" after them, as in "(?:b)" or "(?i:b)", means these
    // are not global flags, and the pattern stays untouched.
    if (close == 2 || close >= pattern.size() || pattern[close] != ')') return pattern;
    std::string_view letters = pattern.substr(2, close - 2);
    if (letters.find('a') != std::string_view::npos && letters.find('u') != std::string_view::npos)
        throw RegexError("invalid regular expression '" + std::string(pattern) +
                         "': ASCII and UNICODE flags are incompatible");
    std::string kept;
    for (char f : letters) {
        if (f == 'a') {
            options = options | RegexOptions::ascii;
        } else if (f == 'L') {
            throw RegexError("invalid regular expression '" + std::string(pattern) +
                             "': the locale flag is not supported");
        } else if (f != 'u') {
            kept.push_back(f);
        }
    }
    rest = kept.empty() ? std::string(pattern.substr(close + 1))
                        : "(?" + kept + ")" + std::string(pattern.substr(close + 1));
    return rest;
}

}  // namespace

Regex::Regex(std::string_view given, RegexOptions options) {
    auto c = std::make_shared<CompiledRegex>();
    c->pattern = std::string(given);
    std::string rewritten;
    // Must precede the option tests below, since it may add ascii to `options`.
    std::string_view pattern = take_python_flags(given, options, rewritten);
    bool ascii = has_option(options, RegexOptions::ascii);
    bool verbose = has_option(options, RegexOptions::verbose) || leading_verbose_flag(pattern);
    c->translated = translate(pattern, ascii, verbose);
    c->verbose = verbose;
    // With MATCH_INVALID_UTF, malformed bytes in a subject simply never match instead of making
    // the call fail.
    std::uint32_t o = PCRE2_UTF | PCRE2_MATCH_INVALID_UTF;
    if (!ascii) o |= PCRE2_UCP;
    if (has_option(options, RegexOptions::ignore_case)) o |= PCRE2_CASELESS;
    if (has_option(options, RegexOptions::multiline)) o |= PCRE2_MULTILINE;
    if (has_option(options, RegexOptions::dotall)) o |= PCRE2_DOTALL;
    // Set from the option alone; a leading "(?x)" is still in the translated text and PCRE2 acts
    // on it there.
    if (has_option(options, RegexOptions::verbose)) o |= PCRE2_EXTENDED;
    c->options = o;
    c->code = compile_pcre2(c->translated, o, c->pattern);
    pcre2_pattern_info(c->code, PCRE2_INFO_CAPTURECOUNT, &c->groups);
    code_ = std::move(c);
}

std::size_t Regex::group_count() const { return code_->groups; }
const std::string& Regex::pattern() const { return code_->pattern; }

std::optional<Match> Regex::run(std::string_view subject, std::size_t pos, unsigned mode) const {
    // A `pos` equal to the size is still valid, as an empty match can occur at the very end.
    if (pos > subject.size()) return std::nullopt;
    std::vector<std::size_t> offsets;
    if (run_pcre2(variant(*code_, mode), subject, pos, 0, &offsets, code_->pattern) == 0) return std::nullopt;
    return Match(subject, std::move(offsets), code_);
}

std::optional<Match> Regex::search(std::string_view subject, std::size_t pos) const { return run(subject, pos, 0); }
std::optional<Match> Regex::match(std::string_view subject, std::size_t pos) const { return run(subject, pos, 1); }
std::optional<Match> Regex::fullmatch(std::string_view subject, std::size_t pos) const {
    return run(subject, pos, 2);
}

bool Regex::contains(std::string_view subject) const {
    return run_pcre2(code_->code, subject, 0, 0, nullptr, code_->pattern) > 0;
}

// Traced for a* on "baac": empty at 0, "aa" at 1 to 3, empty at 3, empty at 4, then no match ends
// the loop.
void Regex::for_each_match(std::string_view subject, const std::function<bool(const Match&)>& visit) const {
    std::size_t pos = 0;
    bool after_empty = false;
    while (pos <= subject.size()) {
        std::vector<std::size_t> offsets;
        // After an empty match, one at the same place must not be empty again (Python 3.7+).
        std::uint32_t flags = after_empty ? PCRE2_NOTEMPTY_ATSTART : 0;
        if (run_pcre2(code_->code, subject, pos, flags, &offsets, code_->pattern) == 0) return;
        // Both are read before the vector is moved into the Match.
        std::size_t s = offsets[0];
        std::size_t e = offsets[1];
        Match m(subject, std::move(offsets), code_);
        if (!visit(m)) return;
        after_empty = s == e;
        pos = e;
    }
}

std::vector<Match> Regex::find_all(std::string_view subject) const {
    std::vector<Match> out;
    for_each_match(subject, [&out](const Match& m) {
        out.push_back(m);
        return true;
    });
    return out;
}

// `copied` marks the end of the last match; the text from there to the next match is carried over
// unchanged. Replacing b by X in "abcb" with count 1 appends "a" and "X", stops, and adds the tail
// "cb".
std::string Regex::sub(std::string_view subject, const std::function<std::string(const Match&)>& repl,
                       std::size_t count) const {
    std::string out;
    std::size_t copied = 0;
    std::size_t done = 0;
    for_each_match(subject, [&](const Match& m) {
        out.append(subject.substr(copied, m.start() - copied));
        out += repl(m);
        copied = m.end();
        ++done;
        // Zero is tested apart, since `done` is at least 1 here and would end the loop after one
        // match.
        return count == 0 || done < count;
    });
    out.append(subject.substr(copied));
    return out;
}

std::string Regex::sub(std::string_view subject, std::string_view replacement, std::size_t count) const {
    return sub(subject, [replacement](const Match&) { return std::string(replacement); }, count);
}

// Splitting "a,b" at (,) gives "a", ",", "b". `maxsplit` counts matches, not pieces.
std::vector<std::string> Regex::split(std::string_view subject, std::size_t maxsplit) const {
    std::vector<std::string> out;
    std::size_t last = 0;
    std::size_t done = 0;
    for_each_match(subject, [&](const Match& m) {
        out.emplace_back(subject.substr(last, m.start() - last));
        for (std::size_t g = 1; g <= m.group_count(); ++g) out.emplace_back(m.group(g));
        last = m.end();
        ++done;
        return maxsplit == 0 || done < maxsplit;
    });
    // Added even when empty, so the result has at least one piece: the whole subject without a
    // match, or "" after a separator at the end.
    out.emplace_back(subject.substr(last));
    return out;
}

std::string regex_escape(std::string_view text) {
    // The characters Python 3.7+ escapes: those that can mean something in a pattern.
    constexpr std::string_view special = "()[]{}?*+-|^$\\.&~# \t\n\r\v\f";
    std::string out;
    out.reserve(text.size() * 2);
    // Works byte by byte, which keeps UTF-8 intact: the special characters are all ASCII and never
    // occur inside a multi-byte sequence.
    for (char c : text) {
        if (special.find(c) != std::string_view::npos) out.push_back('\\');
        out.push_back(c);
    }
    return out;
}

}  // namespace lingwell::text
