// Placeholder checks: the printf placeholders of Python's % operator and the fields of
// str.format must survive the replacement code and the translation of a message.
#include <algorithm>
#include <map>

#include "app/i18n.hpp"
#include "scanner/scanner.hpp"
#include "text/char_set.hpp"
#include "text/unicode.hpp"

namespace lingwell::scanner {

namespace {

struct Placeholder {
    std::string text;
    // An unnamed printf placeholder or an automatically numbered field takes the next
    // argument, so how often it stands and in which order matters, not only whether it does.
    bool positional = false;
};

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A printf placeholder from the "%" at `pos`, as Python's % operator reads one: an optional
// mapping key in balanced parentheses, flags, width, precision, one length modifier and the
// conversion. Its end, or npos when no placeholder starts there; `%%` ends one with the letter %.
std::size_t printf_end(std::string_view text, std::size_t pos, bool& named) {
    const std::size_t n = text.size();
    std::size_t i = pos + 1;
    named = false;
    if (i < n && text[i] == '(') {
        int depth = 1;
        for (++i; i < n && depth > 0; ++i) depth += text[i] == '(' ? 1 : text[i] == ')' ? -1 : 0;
        if (depth > 0) return std::string_view::npos;
        named = true;
    }
    while (i < n && std::string_view("-+ #0").find(text[i]) != std::string_view::npos) ++i;
    if (i < n && text[i] == '*') ++i;
    else while (i < n && is_digit(text[i])) ++i;
    if (i < n && text[i] == '.') {
        ++i;
        if (i < n && text[i] == '*') ++i;
        else while (i < n && is_digit(text[i])) ++i;
    }
    if (i < n && (text[i] == 'h' || text[i] == 'l' || text[i] == 'L')) ++i;
    if (i >= n || std::string_view("diouxXeEfFgGcrsa%").find(text[i]) == std::string_view::npos)
        return std::string_view::npos;
    return i + 1;
}

// A replacement field from the "{" at `pos`, as str.format reads one: a field name (argument
// name or number, then .attribute and [index] parts), an optional !conversion and an optional
// :format spec, which may hold nested fields. Its end, or npos when no field starts there.
std::size_t field_end(std::string_view text, std::size_t pos, bool& automatic) {
    const std::size_t n = text.size();
    std::size_t i = pos + 1;
    std::size_t name_end = std::string_view::npos;
    while (i < n && std::string_view("!:}{").find(text[i]) == std::string_view::npos) {
        if ((text[i] == '.' || text[i] == '[') && name_end == std::string_view::npos) name_end = i;
        if (text[i] == '[') {
            const std::size_t close = text.find(']', i);
            if (close == std::string_view::npos) return std::string_view::npos;
            i = close;
        }
        ++i;
    }
    automatic = (name_end == std::string_view::npos ? i : name_end) == pos + 1;
    if (i >= n || text[i] == '{') return std::string_view::npos;
    if (text[i] == '!') {
        if (i + 2 >= n || (text[i + 2] != ':' && text[i + 2] != '}')) return std::string_view::npos;
        i += 2;
    }
    if (text[i] == ':') {
        int depth = 1;
        for (++i; i < n; ++i) {
            if (text[i] == '{') ++depth;
            else if (text[i] == '}' && --depth == 0) break;
        }
        if (i >= n) return std::string_view::npos;
    }
    return i + 1;
}

// Every placeholder of the text, left to right. Each language is read on its own, as a text
// may be formatted either way; a "%" or "{" that starts no placeholder is plain text.
std::vector<Placeholder> placeholders_of(std::string_view text) {
    std::vector<Placeholder> out;
    for (std::size_t pos = text.find('%'); pos != std::string_view::npos; pos = text.find('%', pos)) {
        bool named = false;
        const std::size_t end = printf_end(text, pos, named);
        if (end == std::string_view::npos) {
            ++pos;
            continue;
        }
        if (text[end - 1] != '%') out.push_back({std::string(text.substr(pos, end - pos)), !named});
        pos = end;
    }
    static constexpr text::CharSet braces("{}");
    // Only a brace starts or escapes a field: the bytes between are passed over at once.
    for (std::size_t pos = braces.find_in(text); pos < text.size(); pos = braces.find_in(text, pos)) {
        const char c = text[pos];
        if ((c == '{' || c == '}') && pos + 1 < text.size() && text[pos + 1] == c) {
            pos += 2;
            continue;
        }
        bool automatic = false;
        const std::size_t end = c == '{' ? field_end(text, pos, automatic) : std::string_view::npos;
        if (end == std::string_view::npos) {
            ++pos;
            continue;
        }
        out.push_back({std::string(text.substr(pos, end - pos)), automatic});
        pos = end;
    }
    return out;
}

std::map<std::string, std::size_t> counted(const std::vector<Placeholder>& all) {
    std::map<std::string, std::size_t> counts;
    for (const Placeholder& p : all) {
        std::size_t& c = counts[p.text];
        c = p.positional ? c + 1 : 1;
    }
    return counts;
}

std::vector<std::string> positional_order(const std::vector<Placeholder>& all) {
    std::vector<std::string> order;
    for (const Placeholder& p : all)
        if (p.positional) order.push_back(p.text);
    return order;
}

std::string joined(const std::set<std::string>& items) { return text::join(items, ", "); }

// Every placeholder starts with one of these.
bool may_hold_placeholders(std::string_view text) {
    return text.find('%') != std::string_view::npos || text.find('{') != std::string_view::npos;
}

}  // namespace

std::set<std::string> extract_placeholders(std::string_view text) {
    std::set<std::string> out;
    if (!may_hold_placeholders(text)) return out;
    for (Placeholder& p : placeholders_of(text)) out.insert(std::move(p.text));
    return out;
}

std::vector<std::string> validate_finding(const StringFinding& finding) {
    std::vector<std::string> warnings;
    const auto in_text = may_hold_placeholders(finding.text) ? counted(placeholders_of(finding.text))
                                                             : std::map<std::string, std::size_t>{};
    if (!in_text.empty()) {
        const auto in_replacement = counted(placeholders_of(finding.replacement));
        for (const auto& [p, count] : in_text) {
            auto kept = in_replacement.find(p);
            if (kept == in_replacement.end() || kept->second < count) {
                warnings.push_back(_("replacement may have lost placeholders"));
                break;
            }
        }
    }
    if (finding.is_plural) warnings.push_back(_("plural candidate; review ngettext suggestion"));
    return warnings;
}

std::vector<std::string> validate_translation(std::string_view source, std::string_view translated) {
    std::vector<std::string> warnings;
    const auto source_all = placeholders_of(source);
    const auto translated_all = placeholders_of(translated);
    const auto s = counted(source_all);
    const auto t = counted(translated_all);
    std::set<std::string> missing, extra;
    for (const auto& [p, count] : s) {
        auto found = t.find(p);
        if (found == t.end() || found->second < count) missing.insert(p);
    }
    for (const auto& [p, count] : t) {
        auto found = s.find(p);
        if (found == s.end() || found->second < count) extra.insert(p);
    }
    if (!missing.empty()) warnings.push_back(_("missing placeholders: ") + joined(missing));
    if (!extra.empty()) warnings.push_back(_("extra placeholders: ") + joined(extra));
    if (text::strip(translated).empty()) {
        warnings.push_back(_("empty translation"));
        return warnings;
    }
    // Unnamed placeholders take the arguments in order: the same ones in another order
    // format the wrong values, or fail on a type.
    if (missing.empty() && extra.empty()) {
        const auto order = positional_order(translated_all);
        if (positional_order(source_all) != order)
            warnings.push_back(_("placeholders in another order: ") + text::join(order, ", "));
    }
    // GNU msgfmt --check refuses a catalog whose msgid and msgstr differ in this.
    if (source.starts_with('\n') != translated.starts_with('\n'))
        warnings.push_back(_("the translation and the text differ in a leading line feed"));
    if (source.ends_with('\n') != translated.ends_with('\n'))
        warnings.push_back(_("the translation and the text differ in a trailing line feed"));
    return warnings;
}

}  // namespace lingwell::scanner
