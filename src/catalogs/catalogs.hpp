// Gettext catalogs of a project: the quoted-string rules of PO text, the POT/PO writers and the
// catalog export, the MO writer, the PO readers, and the entry model of the catalog editor.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "catalogs/python_format.hpp"
#include "model/records.hpp"
#include "text/error.hpp"
#include "text/ordered_map.hpp"

namespace lingwell {
class ProjectState;
}  // namespace lingwell

namespace lingwell::catalogs {

// Key text to value text, as the MO writer compiles it. The empty key holds the header; a plural
// key is singular, U+0000, plural, and its value the forms joined by U+0000; a key with a
// context is context, U+0004, then the rest. Key order does not matter to the MO writer.
using MessageCatalog = OrderedMap<std::string>;

// (singular, plural) pairs in the order of first appearance.
using PluralPairs = std::vector<std::pair<std::string, std::string>>;

// ---------------------------------------------------------------------------------------------
// Quoted PO strings
// ---------------------------------------------------------------------------------------------

// Encodes a text for the inside of a quoted PO string: backslash, double quote, line feed and
// carriage return are escaped; everything else (tabs, non-ASCII) stays as it is.
std::string po_escape(std::string_view text);

// Decodes the inside of a quoted PO string: \n \t \r \a \b \f \v \" \\, octal (up to three
// digits) and hex escapes give their character or byte; any other backslash pair, and a
// backslash at the end, are kept as written. po_unescape(po_escape(t)) == t for every t.
std::string po_unescape(std::string_view text);

// The unescaped text between the first and the last double quote of a line; "" without quotes.
std::string po_quoted_value(std::string_view line);

// ---------------------------------------------------------------------------------------------
// What GNU msgfmt --check refuses
// ---------------------------------------------------------------------------------------------

// One entry a compiled catalog cannot take as it stands: msgfmt --check would refuse the
// catalog over it, or Python's gettext could not load the result.
struct CatalogProblem {
    std::string language;  // the language code, for the project's catalogs; empty otherwise
    std::size_t line = 0;  // the line of its msgid in a PO text, from 1; 0 when not read from one
    std::string msgid;     // empty for the header
    std::string reason;    // for the user
};

// The reasons msgfmt --check refuses one translated entry: a leading or trailing line feed that
// the text has and a translation lacks (or the other way round), and placeholders of a marked
// format that do not match. `forms` is {msgstr} for a singular entry; `often` (from the
// language's plural rule) tells which plural forms are checked strictly. A singular and a plural
// text that differ in a line feed are a reason too.
std::vector<std::string> translation_problems(std::string_view msgid, std::string_view msgid_plural,
                                              const std::vector<std::string>& forms,
                                              const std::vector<PythonFormat>& formats,
                                              const std::vector<bool>& often);

// Every problem of a PO text as msgfmt --check and Python's gettext see them: a Plural-Forms rule
// that either refuses (with the header's line), then each translated entry that is not fuzzy
// (fuzzy and untranslated entries are not compiled by msgfmt), and a second entry of one text.
std::vector<CatalogProblem> check_po_text(std::string_view text);

// The problems as lines for a message ("line 12: "Open": reason"), at most `limit` of them and
// then a line saying how many more there are; no line feed after the last.
std::string describe_problems(const std::vector<CatalogProblem>& problems, std::size_t limit = 12);

// What a success message adds when entries were written untranslated because msgfmt would
// refuse them: two line feeds, a sentence and describe_problems; empty when there are none.
std::string left_out_note(const std::vector<CatalogProblem>& left_out);

// ---------------------------------------------------------------------------------------------
// Writers and export
// ---------------------------------------------------------------------------------------------

// "Content-Type: text/plain; charset=UTF-8\n".
std::string template_header_text();
// The header of a language catalog: Content-Type, "Language: " with the code's folder form
// (see language_folder_name, without the check), and "Plural-Forms: " with the language's
// known rule (plural_forms.hpp), two forms with the rule n != 1 when none is known.
std::string language_header_text(std::string_view code);

// One entry (no flag line): "#. " comment lines (a line end inside a comment becomes a blank), msgid, then
// msgid_plural with msgstr[0] and msgstr[1] (missing forms empty, further forms dropped) when
// `msgid_plural` is not empty, else msgstr. Ends with two line feeds.
std::string po_entry(std::string_view msgid, std::string_view msgstr,
                     const std::vector<std::string>& comments = {},
                     std::string_view msgid_plural = {},
                     const std::vector<std::string>& plural_values = {});

// The text of every enabled finding, each distinct text once, in order of first appearance
// (an empty text included; the writers leave it out).
std::vector<std::string> unique_enabled_strings(const std::vector<StringFinding>& findings);
// (text, plural_text) of every enabled plural finding with a plural text, each pair once.
PluralPairs unique_plural_pairs(const std::vector<StringFinding>& findings);
// "file:line[ | context][ | note]" for the first five findings carrying `text`, enabled or not.
std::vector<std::string> comments_for_string(const std::vector<StringFinding>& findings,
                                             std::string_view text);
// The same comments for every text at once, in one pass (text -> at most five comments), for
// callers that need them for many texts.
OrderedMap<std::vector<std::string>> comments_by_string(const std::vector<StringFinding>& findings);

// The catalog folder name of a language code: the code with "-" as "_" (pt-BR -> pt_BR).
// Throws lingwell::Error naming the code when it is not one usable folder name (empty, "." or
// "..", or holding "/", "\\", ":", NUL or another control character).
std::string language_folder_name(std::string_view code);

// The template and language catalog texts and files. Entries come from the distinct enabled
// texts of `findings` (plural entries from their plural pairs) with their reference comments.
std::string pot_text(const std::vector<StringFinding>& findings);
std::string po_text(const Language& lang, const std::vector<StringFinding>& findings);
void write_pot(const std::filesystem::path& path, const std::vector<StringFinding>& findings);
void write_po(const std::filesystem::path& path, const Language& lang,
              const std::vector<StringFinding>& findings);

// The message mapping of one language for the MO writer: header, then each text with its stored
// translation, or the source text when it has none or msgfmt would refuse it; a plural text
// under its combined key only when every form is translated (else gettext's English fallback).
MessageCatalog catalog_for_language(const Language& lang,
                                    const std::vector<std::string>& english_strings,
                                    const PluralPairs& plural_pairs);

// Writes output_root/locale/<folder>/LC_MESSAGES/messages.po and .mo for one language and
// returns the MO path; none (and nothing written) without an output folder.
std::optional<std::filesystem::path> compile_language_catalog(
    const std::optional<std::filesystem::path>& output_root, const Language& lang,
    const std::vector<StringFinding>& findings);

// Rewrites every language's PO and MO below the state's last_output_dir (never the template)
// and returns the MO paths in language order. A translation that msgfmt --check would refuse,
// and a plural entry whose forms are not all translated, is written untranslated (the state
// keeps it) and added to `left_out` when given. The result is empty when there is no output folder yet, or
// when last_output_dir is not the project's own output folder (ProjectState::owns_output_dir).
// Throws lingwell::Error, before anything is written, for an output folder that overlaps the
// project, a bad language code or a symbolic link on the way to a catalog file.
std::vector<std::filesystem::path> compile_project_catalogs(const ProjectState& state,
                                                            std::vector<CatalogProblem>* left_out = nullptr);

// Writes output_root/locale/messages.pot, then per language (in map order) its messages.po and
// messages.mo, leaving out what compile_project_catalogs leaves out (into `left_out`). `findings`, when given (the project's findings), supplies the reference comments
// of the entries; without it the entries carry none. Every language code is checked before
// anything is written.
void export_gettext_catalogs(const std::filesystem::path& output_root,
                             const OrderedMap<Language>& languages,
                             const std::vector<std::string>& english_strings,
                             const PluralPairs& plural_pairs,
                             const std::vector<StringFinding>* findings = nullptr,
                             std::vector<CatalogProblem>* left_out = nullptr);

// ---------------------------------------------------------------------------------------------
// MO writer
// ---------------------------------------------------------------------------------------------

// The GNU MO bytes of a mapping (little-endian, keys sorted by bytes, no hash table). Throws
// lingwell::Error when a key or value is not valid UTF-8 (the header declares UTF-8) or the
// file would exceed the 32-bit offsets of the format.
std::string mo_bytes(const MessageCatalog& catalog);
// Writes mo_bytes(catalog) to `path` in one write, creating the missing folders first.
void write_mo(const std::filesystem::path& path, const MessageCatalog& catalog);

// ---------------------------------------------------------------------------------------------
// PO readers
// ---------------------------------------------------------------------------------------------

// A PO file's text as the readers take it: strict UTF-8 (else lingwell::Error naming the file),
// CR LF and lone CR read as line feeds, a byte-order mark kept.
std::string read_po_text(const std::filesystem::path& path);
// Replaces a PO or POT file the user chose with `text` (UTF-8, the platform's line ends) as a
// whole: on failure the file stays as it was. A link the user made there is written through.
void write_po_text(const std::filesystem::path& path, std::string_view text);

// The PO import: msgid -> msgstr of every singular entry with a non-empty msgid (continuation
// lines joined, an untranslated entry with an empty translation); a later entry wins.
OrderedMap<std::string> parse_po(const std::filesystem::path& path);
OrderedMap<std::string> parse_po_text(std::string_view text);

// What a PO import takes from a file: the translation of every singular entry and the forms
// (msgstr[0], msgstr[1], ...) of every plural entry, by msgid (a non-empty one; a later entry
// wins; comment and obsolete lines ignored). Untranslated entries are kept, with empty texts.
struct POImport {
    OrderedMap<std::string> translations;
    OrderedMap<std::vector<std::string>> plural_translations;
};
POImport parse_po_import(const std::filesystem::path& path);  // read as read_po_text reads
POImport parse_po_import_text(std::string_view text);

// Merges an import into a language and returns the number of entries taken. A singular entry
// whose translation is blank, and a plural entry whose forms are all blank, are not taken, so
// no translation the language has is emptied. A plural entry's forms replace the language's
// plural forms of that text, and a non-blank first form its translation too.
std::size_t merge_po_import(Language& lang, const POImport& imported);
// The texts (msgids) whose translation merge_po_import takes, each once, in file order.
std::vector<std::string> po_import_taken_texts(const POImport& imported);

// The message mapping of a PO file: header (only from an explicit msgid ""), singular entries
// (untranslated ones with their msgid as value), plural entries with their forms, contexts in
// the standard key; comment and obsolete lines ignored.
MessageCatalog parse_po_catalog(const std::filesystem::path& path);
MessageCatalog parse_po_catalog_text(std::string_view text);

// Compiles a PO file to MO (default: the PO path with its suffix replaced by ".mo") and returns
// the MO path. The MO header always declares charset=UTF-8, in one Content-Type line. Throws
// lingwell::Error naming the file and line, before anything is written, for a keyword without
// a quoted string (a syntax error, as msgfmt says), for a text that is not valid UTF-8 once
// its escapes are decoded, and for what check_po_text finds. A plural entry whose forms are not
// all translated is left out of the MO, and so is a fuzzy entry msgfmt would refuse.
std::filesystem::path compile_po_file(const std::filesystem::path& po_path,
                                      const std::optional<std::filesystem::path>& mo_path = {});

// ---------------------------------------------------------------------------------------------
// Catalog entry model (the catalog editor)
// ---------------------------------------------------------------------------------------------

struct POEditorEntry {
    std::string msgid;
    std::string msgstr = {};
    std::vector<std::string> comments = {};  // comment lines, stripped; "#~" lines not kept
    std::string msgid_plural = {};
    std::vector<std::string> plural_values = {};
    bool obsolete = false;  // the block held "#~" lines
    std::string msgctxt = {};

    bool operator==(const POEditorEntry&) const = default;
};

// The entries of a PO or POT text, in order. Never fails.
std::vector<POEditorEntry> po_parse_editor_entries(std::string_view text);
// One entry as PO text, without a final line feed.
std::string po_entry_to_text(const POEditorEntry& entry);
// The entries joined by a blank line, plus one line feed. Only one entry is written with the
// empty msgid (the header); other entries without msgid keep only their comment lines. A
// byte that is not part of valid UTF-8 is written as an octal escape.
std::string po_entries_to_text(const std::vector<POEditorEntry>& entries);

// (code, name) proposed from a catalog's location: the folder above LC_MESSAGES, else the
// folder holding the file; ("target", "Target language") when there is none.
std::pair<std::string, std::string> guess_language_from_po_path(const std::filesystem::path& path);

}  // namespace lingwell::catalogs
