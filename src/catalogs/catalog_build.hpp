// The shared core of the POT and PO writers and the string encoding, used by the export too.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "catalogs/catalogs.hpp"

namespace lingwell::catalogs::detail {

using CommentIndex = OrderedMap<std::vector<std::string>>;

// Appends po_escape(text) to `out` without a temporary.
void append_po_escaped(std::string& out, std::string_view text);

// The catalog text: the header entry, then one entry per non-empty text (a plural entry when
// the text is the singular of a pair, the last pair winning), with the comments of `comments`
// when given and the translations of `lang` when given (none: a template).
std::string catalog_text(std::string_view header, const std::vector<std::string>& strings,
                         const PluralPairs& pairs, const CommentIndex* comments,
                         const Language* lang);

}  // namespace lingwell::catalogs::detail
