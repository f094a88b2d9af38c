// The scanner's vocabulary tables, fixed at compile time; sizes are checked where they are
// declared so a lost or added entry fails the build.
#pragma once

#include <array>
#include <cstdint>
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

// ---------------------------------------------------------------------------------------------
// Data uses: a literal in one of these places is a value the program computes with, so a
// translation would change what it stores, sends or compares. Such findings start disabled.
// None of these names commonly takes interface text.
// ---------------------------------------------------------------------------------------------

// Look-ups and accessors whose every string argument is a key, a name or a needle.
inline constexpr std::array<std::string_view, 40> DATA_LOOKUP_CALL_NAMES = {
    "getattr",      "hasattr",        "setattr",         "delattr",        "index",        "rindex",
    "count",        "find",           "rfind",           "startswith",     "endswith",     "partition",
    "rpartition",   "getAttribute",   "setAttribute",    "hasAttribute",   "removeAttribute",
    "getElementsByTagName", "getElementById", "findtext", "SubElement",    "getLogger",    "import_module",
    "__import__",   "namedtuple",     "getint",          "getfloat",       "getboolean",   "has_option",
    "has_section",  "add_section",    "remove_option",   "remove_section", "FindWindowByName",
    "setValue",     "__getitem__",    "__contains__",    "removeprefix",   "removesuffix", "get_object"};

// Look-ups whose first argument is the key; a default after it may be shown to the user.
inline constexpr std::array<std::string_view, 4> DATA_KEY_CALL_NAMES = {"get", "pop", "setdefault", "value"};

// Configuration readers and writers (wx.Config, QSettings and alike): keys and stored values.
inline constexpr std::array<std::string_view, 20> DATA_CONFIG_CALL_NAMES = {
    "Read",       "Write",      "ReadInt",     "WriteInt",    "ReadBool",   "WriteBool",   "ReadFloat",
    "WriteFloat", "ReadDouble", "WriteDouble", "ReadLong",    "WriteLong",  "Exists",      "HasEntry",
    "HasGroup",   "DeleteEntry", "DeleteGroup", "RenameEntry", "RenameGroup", "SetPath"};

// Modules whose functions take commands, paths, file names or environment names.
inline constexpr std::array<std::string_view, 12> DATA_MODULE_NAMES = {
    "os", "os.path", "posixpath", "ntpath", "subprocess", "glob", "shutil", "pathlib", "tempfile", "fnmatch",
    "webbrowser", "sqlite3"};

// The same calls by their bare names (after `from os import system` and alike) and file openers.
inline constexpr std::array<std::string_view, 21> DATA_COMMAND_CALL_NAMES = {
    "open",     "system",   "popen",    "Popen",     "check_call", "check_output", "getenv",
    "putenv",   "makedirs", "listdir",  "glob",      "iglob",      "copyfile",     "copytree",
    "rmtree",   "Path",     "PurePath", "expanduser", "expandvars", "execute",     "executemany"};

// Colour constructors and setters.
inline constexpr std::array<std::string_view, 13> DATA_COLOUR_CALL_NAMES = {
    "Colour",        "Color",           "Brush",          "Pen",                     "NamedColour",
    "SetBackgroundColour", "SetForegroundColour", "SetOwnBackgroundColour", "SetOwnForegroundColour",
    "SetColour",     "SetTextForeground", "SetTextBackground", "SetFaceName"};

// Calls that write or send their argument: to a file, a socket, a pipe, a device, a CSV file,
// a database.
inline constexpr std::array<std::string_view, 12> DATA_WRITE_CALL_NAMES = {
    "write",  "writelines", "send",  "sendall",  "sendto", "sendline", "communicate", "writerow",
    "writerows", "executescript", "writestr", "writeln"};
// Calls that run their argument as code (the built-in compile, and eval and exec of Python or of
// an interpreter such as Tcl's).
inline constexpr std::array<std::string_view, 3> DATA_EVAL_CALL_NAMES = {"eval", "exec", "compile"};
// The warning filters, the keywords of their patterns (matched against a warning's own English
// text and its module's name) and the positions of those in filterwarnings.
inline constexpr std::array<std::string_view, 2> WARNING_FILTER_CALL_NAMES = {"filterwarnings", "simplefilter"};
inline constexpr std::array<std::string_view, 2> WARNING_FILTER_KEYWORDS = {"message", "module"};
inline constexpr std::array<int, 2> WARNING_FILTER_PATTERN_POSITIONS = {1, 3};
// Receivers whose `write` is console output, so interface text.
inline constexpr std::array<std::string_view, 4> CONSOLE_STREAM_NAMES = {"stdout", "stderr", "__stdout__", "__stderr__"};
// Lower-case fragments of names that stand for the console.
inline constexpr std::array<std::string_view, 5> CONSOLE_NAME_PARTS = {"stream", "std", "console", "terminal", "tty"};

// String methods called on a literal whose result keeps its use: the call stands for the literal.
inline constexpr std::array<std::string_view, 9> VALUE_KEEPING_STRING_METHODS = {
    "format", "format_map", "encode", "lower", "upper", "strip", "rstrip", "lstrip", "casefold"};

// Keywords whose value is a setting rather than text: colours, fonts, layout words, codecs.
inline constexpr std::array<std::string_view, 22> DATA_KEYWORDS = {
    "bg",      "fg",       "background", "foreground", "colour", "color",  "font",    "cursor",
    "relief",  "anchor",   "sticky",     "side",       "fill",   "justify", "orient", "encoding",
    "errors",  "newline",  "mode",       "faceName",   "fmt",    "datefmt"};
// Keywords that name an element for the program (markup ids and classes), whatever the text.
inline constexpr std::array<std::string_view, 2> DATA_NAME_KEYWORDS = {"id", "class_"};

// Python and C statement words that open a line of generated code.
inline constexpr std::array<std::string_view, 20> CODE_STATEMENT_WORDS = {
    "def",   "class",  "import", "from",  "return", "raise", "if",     "elif",   "else", "for",
    "while", "with",   "try",    "except", "finally", "lambda", "yield", "assert", "pass", "global"};

// Translation calls and markers a program defines for itself, besides the gettext names the
// scanner treats as calls of gettext: a text passed to them is translated by the program's own
// means. Names ending in one of the suffixes (ugettext, dgettext, lazy_gettext, gettext_lazy,
// gettext_noop) are the gettext family under other spellings. Besides, the methods `_` and `tr`
// (Qt's QObject.tr) of any object and Qt's QCoreApplication.translate; a plain function named
// tr or translate is too often something else.
inline constexpr std::array<std::string_view, 5> PROGRAM_TRANSLATION_CALL_NAMES = {
    "N_", "_T_", "trans_text", "_translate", "GetTranslation"};
inline constexpr std::array<std::string_view, 3> PROGRAM_TRANSLATION_NAME_SUFFIXES = {
    "gettext", "gettext_lazy", "gettext_noop"};

// The scanner asks these tables for most names it meets, and most are in none: the length
// and first letter rule out an entry before any comparison of the whole word.
template <std::size_t N>
constexpr bool in_table(const std::array<std::string_view, N>& table, std::string_view word) {
    if (word.empty()) {
        for (std::string_view w : table)
            if (w.empty()) return true;
        return false;
    }
    for (std::string_view w : table)
        if (w.size() == word.size() && w[0] == word[0] && w == word) return true;
    return false;
}

template <std::size_t N>
constexpr bool contains_any(std::string_view text, const std::array<std::string_view, N>& fragments) {
    for (std::string_view f : fragments)
        if (text.find(f) != std::string_view::npos) return true;
    return false;
}

// Parts of names (letters and "_", at least two), looked for in one pass over a name: the same
// answer as contains_any without a search of the whole name for each part. A table of the two
// letters each part opens with (either case) tells at each position, in one load, whether any
// part can start there; only then are the parts compared, exactly.
template <std::size_t N>
class NameParts {
public:
    constexpr explicit NameParts(const std::array<std::string_view, N>& parts) : parts_(parts) {
        for (std::string_view p : parts) {
            if (p.size() < 2 || code(p[0]) < 0 || code(p[1]) < 0) throw "a part opens with two letters or '_'";
            openings_[static_cast<std::size_t>(code(p[0]))] |= std::uint32_t{1} << code(p[1]);
        }
    }

    constexpr bool any_in(std::string_view name) const {
        for (std::size_t i = 0; i + 1 < name.size(); ++i) {
            const int first = code(name[i]), second = code(name[i + 1]);
            if (first < 0 || second < 0 || !((openings_[static_cast<std::size_t>(first)] >> second) & 1)) continue;
            for (std::string_view p : parts_)
                if (name.substr(i, p.size()) == p) return true;
        }
        return false;
    }

private:
    static constexpr int code(char c) {
        return c >= 'a' && c <= 'z' ? c - 'a' : c >= 'A' && c <= 'Z' ? c - 'A' : c == '_' ? 26 : -1;
    }

    const std::array<std::string_view, N>& parts_;
    std::array<std::uint32_t, 27> openings_{};  // bit s of openings_[f]: a part opens with f, s
};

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
