// The two Python format languages as GNU gettext 0.21 reads them (xgettext's marks and msgfmt's
// checks follow the same parsers), written out here so that a catalog is judged the way msgfmt
// will judge it: the printf language of the % operator and the brace language of str.format.
#include "catalogs/python_format.hpp"

#include <algorithm>
#include <utility>

#include "app/i18n.hpp"
#include "text/unicode.hpp"

namespace lingwell::catalogs {

namespace {

// The argument types msgfmt tells apart; `any` comes from a zero precision (%.0s), which reads
// no characters of its argument.
enum class ArgType { none, any, character, string, integer, floating };

// What a %-format string asks of its arguments. `directives` counts "%%" too, so "100%%" has one
// directive but no argument. In a valid spec at most one of the two lists is filled, as Python
// takes either a mapping or a tuple.
struct PrintfSpec {
    unsigned directives = 0;
    std::vector<std::pair<std::string, ArgType>> named;  // sorted by name, each once
    std::vector<ArgType> unnamed;
};

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Returns nullopt as soon as one directive is malformed or named and unnamed arguments mix, as in
// "%(n)d of %s". Text without a percent sign is valid and gives an empty spec.
std::optional<PrintfSpec> parse_printf(std::string_view text) {
    PrintfSpec spec;
    std::size_t i = 0;
    const std::size_t n = text.size();
    // Reading past the end gives NUL, which matches no flag, digit or conversion, so a cut-off
    // "%5" falls to the default case and is refused.
    auto at = [&](std::size_t k) { return k < n ? text[k] : '\0'; };
    while (i < n) {
        if (text[i++] != '%') continue;
        ++spec.directives;
        std::optional<std::string> name;
        if (at(i) == '(') {
            const std::size_t start = ++i;
            // Parentheses inside a name must balance: "%(a(b))s" has the name "a(b)".
            unsigned depth = 0;
            while (i < n) {
                if (text[i] == '(') {
                    ++depth;
                } else if (text[i] == ')') {
                    if (depth == 0) break;
                    --depth;
                }
                ++i;
            }
            if (i >= n) return std::nullopt;
            name = std::string(text.substr(start, i - start));
            ++i;
        }
        while (at(i) == '-' || at(i) == '+' || at(i) == ' ' || at(i) == '#' || at(i) == '0') ++i;
        // A star takes its width or precision from the tuple as an extra integer, so "%*d" records
        // two unnamed integers.
        auto star = [&]() {
            ++i;
            if (!spec.named.empty()) return false;  // a mapping and a tuple at once
            spec.unnamed.push_back(ArgType::integer);
            return true;
        };
        if (at(i) == '*') {
            if (!star()) return std::nullopt;
        } else {
            while (is_digit(at(i))) ++i;
        }
        // Tells "%.0s" and "%.00s", which become `any`, from "%.10s" and "%.s", which stay
        // strings.
        bool zero_precision = false;
        if (at(i) == '.') {
            ++i;
            if (at(i) == '*') {
                if (!star()) return std::nullopt;
            } else if (is_digit(at(i))) {
                zero_precision = true;
                // Every digit is read, whatever the earlier ones were.
                for (; is_digit(at(i)); ++i) zero_precision = zero_precision && text[i] == '0';
            }
        }
        // A length modifier is accepted and skipped; it has no influence on the argument type.
        if (at(i) == 'h' || at(i) == 'l' || at(i) == 'L') ++i;
        ArgType type;
        switch (at(i)) {
            case '%': type = ArgType::none; break;
            case 'c': type = ArgType::character; break;
            case 's':
            case 'r': type = zero_precision ? ArgType::any : ArgType::string; break;
            case 'i': case 'd': case 'u': case 'o': case 'x': case 'X': type = ArgType::integer; break;
            case 'e': case 'E': case 'f': case 'g': case 'G': type = ArgType::floating; break;
            default: return std::nullopt;
        }
        if (name) {
            if (!spec.unnamed.empty()) return std::nullopt;
            // Unlike a plain "%%", which takes no argument and is not recorded, "%(a)%" keeps its
            // name with the type `none`.
            spec.named.emplace_back(std::move(*name), type);
        } else if (at(i) != '%') {
            if (!spec.named.empty()) return std::nullopt;
            spec.unnamed.push_back(type);
        }
        ++i;
    }
    // One name used twice must be used alike (a zero precision fits any use).
    std::stable_sort(spec.named.begin(), spec.named.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    // Sorting has put equal names side by side, so comparing with the last kept entry is enough.
    // "%(a).0s %(a)d" merges to one integer, while "%(a)s %(a)d" makes the whole text invalid.
    std::vector<std::pair<std::string, ArgType>> merged;
    for (auto& [name, type] : spec.named) {
        if (!merged.empty() && merged.back().first == name) {
            ArgType& kept = merged.back().second;
            if (type == kept || kept == ArgType::any) kept = type;
            else if (type != ArgType::any) return std::nullopt;
            continue;
        }
        merged.emplace_back(std::move(name), type);
    }
    spec.named = std::move(merged);
    return spec;
}

// A name includes its accessors and format spec: "{n:>5}" is stored as "n:>5", so it differs from
// "{n}" when two texts are compared.
struct BraceSpec {
    unsigned directives = 0;
    std::vector<std::string> names;  // the field's whole text inside the braces; sorted, each once
};

// ASCII letters only, independent of the locale. A field that starts with any other letter makes
// the text invalid as a brace format.
bool ident_start(char c) { return c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Leaves `i` untouched on failure, so a caller can try numeric_field at the same place.
bool named_field(std::string_view t, std::size_t& i) {
    if (i >= t.size() || !ident_start(t[i])) return false;
    while (i < t.size() && (ident_start(t[i]) || is_digit(t[i]))) ++i;
    return true;
}

bool numeric_field(std::string_view t, std::size_t& i) {
    if (i >= t.size() || !is_digit(t[i])) return false;
    while (i < t.size() && is_digit(t[i])) ++i;
    return true;
}

// One directive from its "{"; `i` ends after it. Only the top level counts its field.
bool brace_directive(std::string_view t, std::size_t& i, bool top, BraceSpec& spec) {
    auto at = [&](std::size_t k) { return k < t.size() ? t[k] : '\0'; };
    ++i;
    // An escaped brace returns before anything is counted, so "{{x}}" has no directives. Its
    // closing braces are later passed over by parse_brace.
    if (at(i) == '{') {
        ++i;
        return true;
    }
    const std::size_t name_start = i;
    // A field needs a name or a number, so the auto-numbered "{}" makes the whole text invalid
    // here.
    if (!named_field(t, i) && !numeric_field(t, i)) return false;
    // Accessors may be chained in any order, as in "{user.names[0]}".
    for (;;) {
        if (at(i) == '.') {
            ++i;
            if (!named_field(t, i)) return false;
        } else if (at(i) == '[') {
            ++i;
            if (!named_field(t, i) && !numeric_field(t, i)) return false;
            if (at(i) != ']') return false;
            ++i;
        } else {
            break;
        }
    }
    if (at(i) == ':') {
        // Nesting goes one level deep: "{n:{w}}" is accepted, but a nested field may not have a
        // spec of its own, as in "{n:{w:d}}".
        if (!top) return false;
        ++i;
        // A nested field has to be the entire spec. "{n:>{w}}" fails, because after the ">" the
        // parser expects a closing brace.
        if (at(i) == '{') {
            if (!brace_directive(t, i, false, spec)) return false;
        } else {
            // [[fill]align][sign][#][0][width][.precision][type]
            if (at(i) == '\0') return false;
            auto align = [](char c) { return c == '<' || c == '>' || c == '=' || c == '^'; };
            // The second character is tested first, since an alignment sign there makes the first
            // one a fill. In "*>8.2f" this skips "*>", then 8 is the width, ".2" the precision and
            // "f" the type.
            if (align(at(i + 1))) i += 2;
            else if (align(at(i))) ++i;
            if (at(i) == '+' || at(i) == '-' || at(i) == ' ') ++i;
            if (at(i) == '#') ++i;
            if (at(i) == '0') ++i;
            while (is_digit(at(i))) ++i;
            if (at(i) == '.') {
                ++i;
                while (is_digit(at(i))) ++i;
            }
            if (std::string_view("bcdoxXneEfFgG%s").find(at(i)) != std::string_view::npos && at(i) != '\0') ++i;
        }
    }
    // Whatever the optional parts above did not consume, such as an unknown type letter, is caught
    // here.
    if (at(i) != '}') return false;
    // A nested field is already part of the outer text: "{n:{w}}" counts once, with the name
    // "n:{w}".
    if (top) {
        ++spec.directives;
        spec.names.emplace_back(t.substr(name_start, i - name_start));
    }
    ++i;
    return true;
}

// One malformed directive makes the whole text invalid; text without braces is valid with zero
// directives.
std::optional<BraceSpec> parse_brace(std::string_view text) {
    BraceSpec spec;
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] == '{') {
            if (!brace_directive(text, i, true, spec)) return std::nullopt;
        } else {
            ++i;  // a lone "}" is let through, as gettext lets it
        }
    }
    // brace_mismatch uses binary_search on these names, so they must be sorted.
    std::sort(spec.names.begin(), spec.names.end());
    spec.names.erase(std::unique(spec.names.begin(), spec.names.end()), spec.names.end());
    return spec;
}

// Zero alone is ambiguous, so `valid` tells a text without directives from one that does not
// parse.
unsigned directives_of(PythonFormat kind, std::string_view text, bool& valid) {
    if (kind == PythonFormat::printf_style) {
        auto spec = parse_printf(text);
        valid = spec.has_value();
        return spec ? spec->directives : 0;
    }
    auto spec = parse_brace(text);
    valid = spec.has_value();
    return spec ? spec->directives : 0;
}

// A strict comparison wants equal types, so "%.0s" matches "%s" only when strict is false.
bool types_fit(ArgType a, ArgType b, bool strict) {
    return a == b || (!strict && (a == ArgType::any || b == ArgType::any));
}

// Fills the name in after translation, so a translator can move it within the sentence. For the
// name "n", "%({name})" becomes "%(n)" and "{{name}}" becomes "{n}", because only the inner
// "{name}" is replaced.
std::string with_name(std::string message, std::string_view name) {
    const std::string key = "{name}";
    const auto at = message.find(key);
    if (at != std::string::npos) message.replace(at, key.size(), name);
    return message;
}

// Reports the first difference found, or nullopt when the translation fits. Without strict, a
// translation may drop named placeholders and `any` fits other types; the remaining checks stay.
std::optional<std::string> printf_mismatch(const PrintfSpec& s, const PrintfSpec& t, bool strict) {
    if (!s.named.empty() && !t.unnamed.empty())
        return _("the text takes named placeholders, the translation unnamed ones");
    if (!s.unnamed.empty() && !t.named.empty())
        return _("the text takes unnamed placeholders, the translation named ones");
    // Entries by reference, not structured bindings: the look-ups' lambdas capture the name,
    // which clang 14 does not allow for a binding.
    for (const auto& entry : t.named) {
        const auto& name = entry.first;
        const auto& type = entry.second;
        auto found = std::find_if(s.named.begin(), s.named.end(), [&](const auto& p) { return p.first == name; });
        if (found == s.named.end()) return with_name(_("the translation uses %({name}), which the text lacks"), name);
        if (!types_fit(found->second, type, strict))
            return with_name(_("the translation formats %({name}) with another type"), name);
    }
    // Python ignores unused mapping keys, so leaving out a name does not break formatting and
    // counts as a mismatch only when strict.
    if (strict)
        for (const auto& entry : s.named) {
            const auto& name = entry.first;
            if (std::none_of(t.named.begin(), t.named.end(), [&](const auto& p) { return p.first == name; }))
                return with_name(_("the translation lacks %({name})"), name);
        }
    // Checked in both modes too: Python raises TypeError when a tuple has too few or too many
    // values for the string.
    if (s.unnamed.size() != t.unnamed.size())
        return _("the translation has another number of unnamed placeholders");
    // Unnamed arguments are matched by position, and the sizes are equal by now. Messages count
    // from 1, so k = 0 is reported as placeholder 1.
    for (std::size_t k = 0; k < s.unnamed.size(); ++k)
        if (!types_fit(s.unnamed[k], t.unnamed[k], strict))
            return with_name(_("unnamed placeholder {name} has another type in the translation"),
                             std::to_string(k + 1));
    return std::nullopt;
}

std::optional<std::string> brace_mismatch(const BraceSpec& s, const BraceSpec& t, bool strict) {
    if (!strict) return std::nullopt;  // msgfmt lets such a form take any fields
    // Both directions are tested, so the sets of fields must be equal, but order and repetition
    // are free: "{b} {a} {a}" fits "{a} {b}".
    for (const auto& name : t.names)
        if (!std::binary_search(s.names.begin(), s.names.end(), name))
            return with_name(_("the translation uses {{name}}, which the text lacks"), name);
    for (const auto& name : s.names)
        if (!std::binary_search(t.names.begin(), t.names.end(), name))
            return with_name(_("the translation lacks {{name}}"), name);
    return std::nullopt;
}

}  // namespace

std::string_view format_flag_word(PythonFormat kind) {
    return kind == PythonFormat::printf_style ? "python-format" : "python-brace-format";
}

// Both kinds are tried independently, so "%s {name}" gets both flags. Parsing decides, not
// meaning: in "50% off" the space is a flag and "o" a conversion, which makes it a printf string.
std::vector<PythonFormat> format_flags_for(std::string_view msgid, std::string_view msgid_plural) {
    std::vector<PythonFormat> flags;
    for (PythonFormat kind : {PythonFormat::printf_style, PythonFormat::brace}) {
        bool valid = false;
        unsigned count = directives_of(kind, msgid, valid);
        if (!valid) continue;
        // The plural is consulted when the singular has no directive: "One file" with "%d files"
        // is still flagged. If that plural does not parse, `valid` turns false and the flag is
        // withheld.
        if (count == 0 && !msgid_plural.empty()) count = directives_of(kind, msgid_plural, valid);
        if (valid && count > 0) flags.push_back(kind);
    }
    return flags;
}

// Splits "#, fuzzy, python-format" into "fuzzy" and "python-format". The "#," prefix is optional,
// and blank words, as from a trailing comma, are dropped.
std::vector<std::string> flag_words(std::string_view flag_line) {
    std::vector<std::string> words;
    std::string_view rest = flag_line.substr(0, 2) == "#," ? flag_line.substr(2) : flag_line;
    while (!rest.empty()) {
        const auto comma = rest.find(',');
        std::string_view word = text::strip(rest.substr(0, comma));
        if (!word.empty()) words.emplace_back(word);
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
    }
    return words;
}

// Returns a translated reason, or nullopt if the translation fits. A source that is itself no
// valid format string of this kind sets no requirement, so it also gives nullopt.
std::optional<std::string> format_mismatch(PythonFormat kind, std::string_view source,
                                           std::string_view translation, bool strict) {
    if (kind == PythonFormat::printf_style) {
        auto s = parse_printf(source);
        if (!s) return std::nullopt;
        auto t = parse_printf(translation);
        if (!t) return _("the translation is no valid Python %-format string, unlike the text");
        return printf_mismatch(*s, *t, strict);
    }
    auto s = parse_brace(source);
    if (!s) return std::nullopt;
    auto t = parse_brace(translation);
    if (!t) return _("the translation is no valid Python {}-format string, unlike the text");
    return brace_mismatch(*s, *t, strict);
}

}  // namespace lingwell::catalogs
