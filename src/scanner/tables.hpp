// The scanner's vocabulary tables, fixed at compile time; sizes are checked where they are
// declared so a lost or added entry fails the build.
#pragma once

#include <array>
#include <string_view>

namespace lingwell::scanner {

inline constexpr std::array<std::string_view, 4> UI_ACTION_WORDS = {"ok", "okay", "cancel", "apply"};

inline constexpr std::array<std::string_view, 28> TRANSLATABLE_CALL_NAMES = {
    "Append",     "AppendItem",  "Button",        "CheckBox",       "DirDialog",          "Error",
    "FileDialog", "Info",        "InsertColumn",  "LogError",       "LogMessage",         "LogWarning",
    "MenuItem",   "MessageBox",  "MessageDialog", "RadioButton",    "SetHelpText",        "SetLabel",
    "SetName",    "SetStatusText", "SetTitle",    "SetToolTip",     "SingleChoiceDialog", "StaticText",
    "TextEntryDialog", "Warning", "input",        "print"};

inline constexpr std::array<std::string_view, 8> TRANSLATABLE_KEYWORDS = {
    "text", "label", "title", "name", "help", "caption", "tooltip", "message"};

inline constexpr std::array<std::string_view, 6> STRUCTURAL_STRING_CALLS = {
    "getattr", "setattr", "hasattr", "delattr", "isinstance", "issubclass"};

inline constexpr std::array<std::string_view, 9> REGEX_CALL_NAMES = {
    "compile", "match", "fullmatch", "search", "findall", "finditer", "split", "sub", "subn"};

inline constexpr std::array<std::string_view, 6> STRUCT_PACK_CALL_NAMES = {
    "pack", "pack_into", "unpack", "unpack_from", "iter_unpack", "calcsize"};

// Upper-case fragments of internal constant names, in order.
inline constexpr std::array<std::string_view, 24> NON_TRANSLATABLE_ASSIGNMENT_NAME_PATTERNS = {
    "VENDOR", "DOMAIN",      "FOLDER",      "PATH",          "DIR",            "SERVICE",
    "KEY",    "TOKEN",       "SECRET",      "URL",           "URI",            "EXTENSION",
    "WILDCARD", "REGEX",     "PATTERN",     "TRANSLATABLE",  "DISPLAYISH",     "INTERNAL",
    "KNOWN_GETTEXT", "CONFIDENCE", "ENABLED_FILTER", "SORT_MODE", "COMMON_LANGUAGE", "UI_ACTION_WORDS"};

// Whole internal constant names and the prefixes of internal constants.
inline constexpr std::array<std::string_view, 4> INTERNAL_CONSTANT_NAMES = {
    "APP_VENDOR", "APP_NAME", "DOMAIN", "KEYRING_SERVICE"};
inline constexpr std::array<std::string_view, 4> INTERNAL_CONSTANT_PREFIXES = {
    "KNOWN_", "STRUCT_", "REGEX_", "SKIP_"};

// Typed escape texts and the file-mode and encoding words of the text filter.
inline constexpr std::array<std::string_view, 5> TYPED_ESCAPE_TEXTS = {"\\n", "\\n\\n", "\\t", "\\t\\t", "\\r"};
inline constexpr std::array<std::string_view, 18> FILE_MODE_AND_ENCODING_WORDS = {
    "a", "a+", "ab", "ascii", "false", "ignore", "none", "r", "r+",
    "rb", "replace", "true", "utf-8", "utf8", "w", "w+", "wb", "x"};

// Display words of assignment names: the dictionary-key rule reads the first 13, the
// confidence rating all 15.
inline constexpr std::array<std::string_view, 13> DICT_KEY_DISPLAY_WORDS = {
    "label", "labels", "choice", "choices", "menu", "menus", "title",
    "titles", "message", "messages", "caption", "text", "display"};
inline constexpr std::array<std::string_view, 15> CONFIDENCE_DISPLAY_WORDS = {
    "label",    "labels", "choice", "choices", "menu", "menus",  "title",  "titles",
    "message", "messages", "caption", "text",  "display", "button", "buttons"};

// String and file methods whose arguments build code or file contents.
inline constexpr std::array<std::string_view, 13> CODE_TEMPLATE_METHOD_NAMES = {
    "strip", "lstrip", "rstrip", "split", "splitlines", "join", "replace",
    "startswith", "endswith", "encode", "decode", "write_text", "write_bytes"};
inline constexpr std::array<std::string_view, 4> SERIALISATION_CALL_NAMES = {"dumps", "json.dumps", "loads", "read_text"};
inline constexpr std::array<std::string_view, 3> SERIALISATION_KEYWORDS = {"indent", "encoding", "ensure_ascii"};

inline constexpr std::array<std::string_view, 14> TEXT_RENDER_CALL_NAMES = {
    "render",   "text",        "title",    "caption",      "drawText",  "draw_text", "drawLabel",
    "draw_label", "drawMessage", "draw_message", "showText", "show_text", "writeText", "write_text"};

inline constexpr std::array<std::string_view, 21> DISPLAYISH_FUNCTION_NAME_PARTS = {
    "alert", "caption", "dialog", "display", "draw",   "error",   "info",
    "label", "load",    "menu",   "message", "notice", "open",    "render",
    "save",  "select",  "status", "summary", "title",  "tooltip", "warning"};

inline constexpr std::array<std::string_view, 18> INTERNAL_FUNCTION_NAME_PARTS = {
    "bootstrap", "catalog", "compile", "dir",   "escape", "file",     "gettext", "json",     "key",
    "mo",        "parse",   "path",    "po_",   "regex",  "scan",     "scanner", "settings", "unescape"};

template <std::size_t N>
constexpr bool in_table(const std::array<std::string_view, N>& table, std::string_view word) {
    for (std::string_view w : table)
        if (w == word) return true;
    return false;
}

template <std::size_t N>
constexpr bool contains_any(std::string_view text, const std::array<std::string_view, N>& fragments) {
    for (std::string_view f : fragments)
        if (text.find(f) != std::string_view::npos) return true;
    return false;
}

}  // namespace lingwell::scanner

namespace lingwell::scanner {
constexpr std::size_t longest_word(auto const& table) {
    std::size_t n = 0;
    for (std::string_view w : table) n = w.size() > n ? w.size() : n;
    return n;
}
static_assert(longest_word(UI_ACTION_WORDS) <= 7 && longest_word(FILE_MODE_AND_ENCODING_WORDS) <= 7,
              "the text filter lower-cases only texts of up to seven bytes");
}  // namespace lingwell::scanner
