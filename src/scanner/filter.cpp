// The candidate text filter: decides from a text alone whether it can be user-facing.
#include <span>

#include "scanner/scanner.hpp"
#include "scanner/tables.hpp"
#include "scanner/text_case.hpp"
#include "text/regex.hpp"
#include "text/unicode.hpp"
#include "text/utf8.hpp"

namespace lingwell::scanner {

namespace {

// A lone surrogate (from an escape in the literal) in its generalised UTF-8 form: ED A0..BF.
bool holds_surrogate(std::string_view text) {
    for (std::size_t i = text.find('\xED'); i != std::string_view::npos && i + 1 < text.size(); i = text.find('\xED', i + 1))
        if ((static_cast<unsigned char>(text[i + 1]) & 0xE0) == 0xA0) return true;
    return false;
}

bool ascii_ident_char(char c, bool upper_only) {
    if (c == '_' || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    return !upper_only && c >= 'a' && c <= 'z';
}

// The whole text matches [A-Za-z_][A-Za-z0-9_]* (upper_only: [A-Z_][A-Z0-9_]*).
bool is_ascii_identifier(std::string_view s, bool upper_only) {
    if (s.empty() || (s[0] >= '0' && s[0] <= '9')) return false;
    for (char c : s)
        if (!ascii_ident_char(c, upper_only)) return false;
    return true;
}

constexpr bool no_empty_word(std::span<const std::string_view> table) {
    for (std::string_view w : table)
        if (w.empty()) return false;
    return true;
}
// A longer text is never one of these words, so the tables are asked of short texts only.
static_assert(no_empty_word(UI_ACTION_WORDS) && no_empty_word(FILE_MODE_AND_ENCODING_WORDS));

}  // namespace

bool is_probably_translatable(std::string_view text) {
    // Such a text cannot be written into a UTF-8 source, cache or catalog.
    if (holds_surrogate(text)) return false;
    // NUL ends a key in a compiled catalog, so such a text could never be looked up.
    if (text.find('\0') != std::string_view::npos) return false;
    const std::string_view stripped = text::strip(text);
    if (stripped.empty()) return false;
    if (in_table(TYPED_ESCAPE_TEXTS, stripped)) return false;
    // One code point takes at most four bytes.
    if (stripped.size() <= 4 && text::length(stripped) == 1) return false;
    // Every action, file-mode and encoding word is at most seven bytes long; longer texts
    // need no lower-casing.
    const bool short_text = stripped.size() <= 7;
    const std::string lowered = short_text ? lower_text(stripped) : std::string();
    if (short_text && in_table(UI_ACTION_WORDS, lowered)) return true;
    if (!text::any_char(stripped, &text::is_alnum)) return false;
    if (short_text && in_table(FILE_MODE_AND_ENCODING_WORDS, lowered)) return false;
    if (stripped.front() == '_' || stripped.back() == '_') return false;
    if (stripped.find("__") != std::string_view::npos) return false;
    if (is_ascii_identifier(stripped, false) && stripped.find('_') != std::string_view::npos) return false;
    if (is_ascii_identifier(stripped, true)) return false;
    if (stripped.find("://") != std::string_view::npos || stripped.find('@') != std::string_view::npos) return false;
    // Case-insensitive as in Python's re, where an i also matches U+0130 and U+0131 (PCRE2's
    // caseless matching leaves those two out, so they are spelled out).
    static const text::Regex file_name(
        R"(\.(py|json|txt|wav|mp3|png|jpg|jpeg|g[i\u0130\u0131]f|db|sql[i\u0130\u0131]te|[i\u0130\u0131]n[i\u0130\u0131]|)"
        R"(cfg|toml|yaml|yml|html|css|js|exe|dll)$)",
        text::RegexOptions::ignore_case);
    // The pattern's extension follows the text's last dot: at most six letters of two bytes each
    // (an i may be an İ or ı, an s the long s that folds to it), no blank. Most texts with a dot
    // are sentences, with nothing or words after it, and need no search.
    const std::size_t dot = stripped.rfind('.');
    if (dot == std::string_view::npos) return true;
    const std::string_view extension = stripped.substr(dot + 1);
    if (extension.size() < 2 || extension.size() > 12 || extension.find(' ') != std::string_view::npos) return true;
    return !file_name.contains(stripped);
}

}  // namespace lingwell::scanner
