// The shared core of the POT and PO writers and the string encoding, used by the export too.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "catalogs/catalogs.hpp"

namespace lingwell::catalogs::detail {

using CommentIndex = OrderedMap<std::vector<std::string>>;

// Appends po_escape(text) to `out` without a temporary.
void append_po_escaped(std::string& out, std::string_view text);

// What a language's catalog holds for one text: its format marks and the translation written,
// which is left empty when msgfmt --check would refuse it or, for a plural entry, when not
// every one of the language's `forms_count` forms is translated.
struct EntryChoice {
    std::vector<PythonFormat> formats;
    std::string msgstr;                   // singular entry
    std::vector<std::string> forms;       // plural entry: forms_count forms, all empty or all set
    std::optional<std::string> left_out;  // why a translation the language has is not written
};
EntryChoice choose_entry(const Language& lang, const std::string& text, const std::string* plural,
                         std::size_t forms_count, const std::vector<bool>& often);

// Which of a language's plural forms its rule picks for many numbers (see PluralFormsVerdict).
std::vector<bool> often_forms(std::string_view code);

// The catalog text: the header entry, then one entry per non-empty text (a plural entry when
// the text is the singular of a pair, the last pair winning) with its format marks, with the
// comments of `comments` when given and the translations of `lang` when given (none: a
// template). What choose_entry leaves out goes to `left_out` when given.
std::string catalog_text(std::string_view header, const std::vector<std::string>& strings,
                         const PluralPairs& pairs, const CommentIndex* comments,
                         const Language* lang, std::vector<CatalogProblem>* left_out = nullptr);

}  // namespace lingwell::catalogs::detail
