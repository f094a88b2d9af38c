// Placeholder checks: {name}, %(name)s and %s placeholders must survive the replacement code
// and the translation of a message.
#include "app/i18n.hpp"
#include "scanner/scanner.hpp"
#include "text/unicode.hpp"

namespace lingwell::scanner {

namespace {

bool ident_start(char c) { return c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool ident_char(char c) { return ident_start(c) || (c >= '0' && c <= '9'); }
bool percent_letter(char c) { return c == 's' || c == 'd' || c == 'i' || c == 'f' || c == 'r'; }

// End of an ASCII identifier starting at `pos`, or npos when none starts there.
std::size_t identifier_end(std::string_view text, std::size_t pos) {
    if (pos >= text.size() || !ident_start(text[pos])) return std::string_view::npos;
    ++pos;
    while (pos < text.size() && ident_char(text[pos])) ++pos;
    return pos;
}

std::string joined(const std::set<std::string>& items) { return text::join(items, ", "); }

}  // namespace

// Each of the three forms is searched on its own, left to right, without overlaps; every form
// starts with a delimiter that its body cannot hold, so trying each delimiter in turn finds
// the same matches as a regular-expression search.
std::set<std::string> extract_placeholders(std::string_view text) {
    std::set<std::string> out;
    if (text.find_first_of("{%") == std::string_view::npos) return out;
    // \{[a-zA-Z_][a-zA-Z0-9_]*\}
    for (std::size_t pos = text.find('{'); pos != std::string_view::npos; pos = text.find('{', pos + 1)) {
        const std::size_t end = identifier_end(text, pos + 1);
        if (end != std::string_view::npos && end < text.size() && text[end] == '}')
            out.emplace(text.substr(pos, end + 1 - pos));
    }
    // %\([a-zA-Z_][a-zA-Z0-9_]*\)[sdifr]
    for (std::size_t pos = text.find('%'); pos != std::string_view::npos; pos = text.find('%', pos + 1)) {
        if (pos + 1 >= text.size() || text[pos + 1] != '(') continue;
        const std::size_t end = identifier_end(text, pos + 2);
        if (end != std::string_view::npos && end + 1 < text.size() && text[end] == ')' && percent_letter(text[end + 1]))
            out.emplace(text.substr(pos, end + 2 - pos));
    }
    // %[sdifr]
    for (std::size_t pos = text.find('%'); pos != std::string_view::npos; pos = text.find('%', pos + 1)) {
        if (pos + 1 < text.size() && percent_letter(text[pos + 1])) {
            out.emplace(text.substr(pos, 2));
            ++pos;
        }
    }
    return out;
}

std::vector<std::string> validate_finding(const StringFinding& finding) {
    std::vector<std::string> warnings;
    const std::set<std::string> in_text = extract_placeholders(finding.text);
    if (!in_text.empty()) {
        const std::set<std::string> in_replacement = extract_placeholders(finding.replacement);
        for (const std::string& p : in_text)
            if (!in_replacement.count(p)) {
                warnings.push_back(_("replacement may have lost placeholders"));
                break;
            }
    }
    if (finding.is_plural) warnings.push_back(_("plural candidate; review ngettext suggestion"));
    return warnings;
}

std::vector<std::string> validate_translation(std::string_view source, std::string_view translated) {
    std::vector<std::string> warnings;
    const std::set<std::string> s = extract_placeholders(source);
    const std::set<std::string> t = extract_placeholders(translated);
    std::set<std::string> missing, extra;
    for (const std::string& p : s)
        if (!t.count(p)) missing.insert(p);
    for (const std::string& p : t)
        if (!s.count(p)) extra.insert(p);
    if (!missing.empty()) warnings.push_back(_("missing placeholders: ") + joined(missing));
    if (!extra.empty()) warnings.push_back(_("extra placeholders: ") + joined(extra));
    if (text::strip(translated).empty()) {
        warnings.push_back(_("empty translation"));
        return warnings;
    }
    // GNU msgfmt --check refuses a catalog whose msgid and msgstr differ in this.
    if (source.starts_with('\n') != translated.starts_with('\n'))
        warnings.push_back(_("the translation and the text differ in a leading line feed"));
    if (source.ends_with('\n') != translated.ends_with('\n'))
        warnings.push_back(_("the translation and the text differ in a trailing line feed"));
    return warnings;
}

}  // namespace lingwell::scanner
