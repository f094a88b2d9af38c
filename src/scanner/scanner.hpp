// The string scanner: finds the string literals of a Python file or project that look like
// user-facing text, rates them, and proposes the gettext code that replaces them; also the
// placeholder checks on findings and translations.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "model/records.hpp"
#include "pyast/pyast.hpp"
#include "text/error.hpp"
#include "text/ordered_map.hpp"

namespace lingwell::scanner {

class SourceIndex;
class FlowCollector;
struct AncestorFacts;

// ---------------------------------------------------------------------------------------------
// Gettext names shared with the bootstrap block
// ---------------------------------------------------------------------------------------------

// The standard gettext call names: the seed of every module's name set.
inline constexpr std::array<std::string_view, 6> KNOWN_GETTEXT_FUNCTION_NAMES = {
    "_", "_n", "gettext", "ngettext", "pgettext", "npgettext"};
// Names that count when imported from the gettext module, and attribute names that make any
// call a gettext call.
inline constexpr std::array<std::string_view, 4> KNOWN_GETTEXT_METHOD_NAMES = {
    "gettext", "ngettext", "pgettext", "npgettext"};

constexpr bool is_known_gettext_function_name(std::string_view name) {
    for (auto n : KNOWN_GETTEXT_FUNCTION_NAMES)
        if (n == name) return true;
    return false;
}
constexpr bool is_known_gettext_method_name(std::string_view name) {
    for (auto n : KNOWN_GETTEXT_METHOD_NAMES)
        if (n == name) return true;
    return false;
}

// The identifiers that one assignment target binds by plain name, in order: a Name gives its
// id, a Tuple or List what its elements give (at any depth), anything else nothing. The views
// point into the target's tree.
std::vector<std::string_view> iter_target_names(const pyast::Node& target);

// A module's gettext call names: the six standard names, names imported from `gettext`, and
// names assigned a gettext function or its result (breadth-first walk, imports first).
std::set<std::string, std::less<>> detect_gettext_call_names(const pyast::Node& tree);

// ---------------------------------------------------------------------------------------------
// Replacement code
// ---------------------------------------------------------------------------------------------

// The text as a Python string literal: a double-quoted JSON string with non-ASCII characters
// kept (\" \\ \b \t \n \f \r, other controls as \u00XX, everything else as itself).
std::string py_string(std::string_view value);
// "_(" + py_string(text) + ")".
std::string gettext_replacement(std::string_view text);
// "_n(" + py_string(singular) + ", " + py_string(plural) + ", " + count_expr + ")".
std::string ngettext_replacement(std::string_view singular, std::string_view plural,
                                 std::string_view count_expr = "count");

// One field of a converted f-string: its placeholder name and the source of its expression.
struct FormatField {
    std::string name;
    std::string expression;
    bool operator==(const FormatField&) const = default;
};

struct FormatParts {
    std::string text;                 // message text with named placeholders
    std::vector<FormatField> fields;  // one per field, nested spec fields after their field
};

// Turns a JoinedStr into one str.format message text and its keyword arguments. Names are
// unique within the f-string; `source_text` (the module text, may be empty) gives expressions
// their exact source.
FormatParts format_parts_for_fstring(const pyast::Node& joined_str, std::string_view source_text = {});
// gettext_replacement(text) + ".format(" + name=expression, ... + ")".
std::string replacement_for_format(std::string_view text, const std::vector<FormatField>& fields);
// The exact (stripped) source of an expression, else a fallback built from the node.
std::string source_for_expr(const pyast::Node& expr, std::string_view source_text = {});
// The proposed plural text of a message that counts files or items ("{count}" and a whole
// word "file" or "item"), or nothing.
std::optional<std::string> maybe_plural_pair(std::string_view text);

// ---------------------------------------------------------------------------------------------
// Candidate text filter
// ---------------------------------------------------------------------------------------------

// Whether a text (a literal's value, or an f-string's message text) may be user-facing.
bool is_probably_translatable(std::string_view text);

// ---------------------------------------------------------------------------------------------
// Placeholder checks (warning texts in the interface language)
// ---------------------------------------------------------------------------------------------

// The printf placeholders (Python's % operator: %s, %0.2f, %(name)d, ...; %% is none) and the
// str.format fields ({}, {0}, {name!r:>10}, ...; {{ and }} are none) of a text, each exact text
// once, in code-point order.
std::set<std::string> extract_placeholders(std::string_view text);
// "replacement may have lost placeholders", then "plural candidate; review ngettext suggestion".
std::vector<std::string> validate_finding(const StringFinding& finding);
// "missing placeholders: ...", "extra placeholders: ...", "empty translation", else unnamed
// placeholders in another order and a leading and a trailing line-feed difference between the
// text and its translation. Unnamed placeholders and automatic fields count each time they
// stand, since each takes one argument.
std::vector<std::string> validate_translation(std::string_view source, std::string_view translated);

// ---------------------------------------------------------------------------------------------
// Discovery and paths
// ---------------------------------------------------------------------------------------------

// How the platform treats paths: on Windows "*.py" ignores case, the sort and the base-folder
// test lower-case components, and relative paths are written with backslashes.
struct PathRules {
    bool windows = false;
};
constexpr PathRules host_path_rules() {
#ifdef _WIN32
    return PathRules{true};
#else
    return PathRules{false};
#endif
}

// ".git", ".hg", ".svn", "__pycache__", ".venv", "venv", "env", "build", "dist",
// OUTPUT_FOLDER_NAME, BACKUP_FOLDER_NAME: folders below a scanned folder that are left out.
inline constexpr std::array<std::string_view, 11> SKIP_DIRS = {
    ".git", ".hg", ".svn", "__pycache__", ".venv", "venv", "env", "build", "dist",
    "LingwellOutput", "LingwellBackups"};

// The source files of a project in discovery order: the path alone in single-file mode; else
// every regular file named *.py below the folder (symbolic-link folders not entered, folders
// that cannot be listed passed over, SKIP_DIRS components below the folder left out), sorted
// component by component.
std::vector<std::filesystem::path> iter_python_files(const std::filesystem::path& path, bool single_file_mode,
                                                     PathRules rules = host_path_rules());

// The path relative to the base folder with the platform's separators; its last component
// when it does not lie below the base.
std::string relative_to_base(const std::filesystem::path& path, const std::filesystem::path& base,
                             PathRules rules = host_path_rules());

// A source file read as strict UTF-8, CR LF and lone CR turned into LF, a leading byte-order
// mark dropped. Throws lingwell::Error when the file cannot be read, UndecodableSource when it
// is not valid UTF-8.
std::string read_source_text(const std::filesystem::path& path);

// A source whose bytes are not UTF-8 (a legacy encoding): what() names the file and the byte,
// as Python's decoder does; `byte` is the first byte that cannot be decoded, at `position`.
class UndecodableSource : public Error {
public:
    UndecodableSource(const std::string& what, unsigned char byte, std::size_t position)
        : Error(what), byte(byte), position(position) {}
    unsigned char byte;
    std::size_t position;
};

// A path's text for messages: its UTF-8 form, each byte that is not valid UTF-8 written as
// \xNN (as Python's backslashreplace shows it), so a name in a legacy encoding can be read.
std::string shown_path_text(std::string_view path_text);

// ---------------------------------------------------------------------------------------------
// The scanner visitor
// ---------------------------------------------------------------------------------------------

// Sets every node's parent link below `node` (the node itself keeps its own).
struct ParentAnnotator {
    void visit(pyast::Node& node);
};

struct SpanKey {
    std::int64_t line, col, end_line, end_col;
    bool operator==(const SpanKey&) const = default;
};
struct SpanKeyHash {
    std::size_t operator()(const SpanKey& k) const noexcept;
};

// Where a literal sits in a gettext call.
struct TranslationCallInfo {
    const pyast::Node* call = nullptr;  // none when not in a gettext call
    std::string_view name;              // the callee's name
    int arg_index = -1;                 // positional argument index, -1 for keyword/callee/none
};

// Visits one parsed module (with parent links) and records its candidate literals in visitor
// order, ids from 1 within the module.
class StringScanner {
public:
    std::string rel_file;
    std::string source_text;
    std::vector<StringFinding> findings;
    std::unordered_set<SpanKey, SpanKeyHash> covered;
    std::set<std::string, std::less<>> translation_call_names;
    std::int64_t next_id = 1;
    bool wrapped_only = false;
    // Gathers the module's value flow during the visit when set (see data_flow.hpp).
    FlowCollector* flow = nullptr;

    // An empty name set means the six KNOWN_GETTEXT_FUNCTION_NAMES.
    explicit StringScanner(std::string rel_file, std::set<std::string, std::less<>> translation_call_names = {},
                           std::string source_text = {}, bool wrapped_only = false);

    // Runs the scan of one module tree and fills `findings`.
    void visit(const pyast::Node& tree);

    bool is_inside_translation_call(const pyast::Node& node) const;
    TranslationCallInfo translation_call_info(const pyast::Node& node) const;
    bool should_collect_wrapped_string(std::string_view name, int arg_index) const;
    // Records a literal of a gettext call at a message position whose text passes the filter.
    void add_wrapped_string(const pyast::Node& node, std::string_view text);
    // Records one finding unless its span is already covered. `fields` are the keyword
    // arguments of a converted f-string (also given to its plural proposal); `already_wrapped`
    // marks a literal that sits in a gettext call.
    void add(const pyast::Node& node, std::string_view text, std::string replacement, std::string context = {},
             std::string note = {}, const std::vector<FormatField>* fields = nullptr,
             bool already_wrapped = false);

private:
    // One node with its ancestor facts; returns whether its children are to be visited.
    bool visit_node(const pyast::Node& node, const AncestorFacts& facts);
    void visit_constant(const pyast::Node& node);
    // Returns whether the children are to be visited.
    bool visit_joined_str(const pyast::Node& node);
    bool visit_bin_op(const pyast::Node& node);

    // The module text's line table, built on first use during visit().
    const SourceIndex* source_index();
    std::shared_ptr<SourceIndex> index_;
};

// ---------------------------------------------------------------------------------------------
// Scans
// ---------------------------------------------------------------------------------------------

struct FileScanResult {
    std::string source_text;
    std::vector<StringFinding> findings;  // ids from 1 within the file
};

// Scans one file against the base folder. A syntax error (pyast::SyntaxError) is raised.
FileScanResult scan_python_file(const std::filesystem::path& path, const std::filesystem::path& base,
                                bool wrapped_only = false, PathRules rules = host_path_rules());

// A source that a folder scan left out although it is there: its relative path as shown to the
// user (shown_path_text) and why, in the interface language.
struct SkippedFile {
    std::string path;
    std::string reason;
    bool operator==(const SkippedFile&) const = default;
};

struct ProjectScanResult {
    OrderedMap<std::string> files;        // relative path -> source text, discovery order
    std::vector<StringFinding> findings;  // ids 1, 2, 3, ... across the project
    // Files left out because they cannot be read as Python text, in discovery order; a file
    // with a syntax error is left out without an entry.
    std::vector<SkippedFile> skipped;
};

// Scans a file (single_file_mode) or folder. Files with a syntax error are left out; in a
// folder scan so are files that hold a NUL byte, are not valid UTF-8, or whose relative path is
// not valid UTF-8 (it could not be stored), each named in `skipped`. Any other failure ends the
// scan and is raised (the first in discovery order; its message names the file, running out
// of memory included). In single-file mode an undecodable file or name fails the scan. Once `cancel` is set the scan stops between files and throws Cancelled.
// Files are read, parsed and visited on one worker thread per hardware thread; the result is
// the same for any number of threads.
ProjectScanResult scan_project(const std::filesystem::path& root, bool single_file_mode, bool wrapped_only = false,
                               PathRules rules = host_path_rules(), CancelFlag cancel = nullptr);
// The same on `threads` workers (0: one per hardware thread), for tests and benchmarks; without
// `follow_values` the data-use rating sees each literal only where it stands (for comparisons).
ProjectScanResult scan_project_with_threads(unsigned threads, const std::filesystem::path& root,
                                            bool single_file_mode, bool wrapped_only = false,
                                            PathRules rules = host_path_rules(), CancelFlag cancel = nullptr,
                                            bool follow_values = true);

// Whether any source of the project holds a literal that a wrapped-only scan records. Files
// that cannot be read, decoded or parsed are passed over.
bool source_has_wrapped_gettext(const std::filesystem::path& path, bool single_file_mode,
                                PathRules rules = host_path_rules());

}  // namespace lingwell::scanner
