// Shapes of data that the data-use rule knows from the text alone or from a call's name (code of
// other languages, data layouts, character tables, tag-heavy markup, property lines, product
// tokens), the translation calls a program defines for itself, and streams that are the console
// by a parameter's default.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "pyast/pyast.hpp"
#include "text/char_set.hpp"
#include "text/regex.hpp"

namespace lingwell::scanner {

// One markup tag or comment.
const text::Regex& markup_tag_pattern();

// Markup with three or more tags and at most a third of its non-blank characters outside them.
bool markup_dominated_by_tags(std::string_view stripped);

// A list comprehension on a line of its own whose element uses its loop name ("[x for x in a]");
// "[Waiting for data in queue]" names no loop variable before its "for".
bool looks_like_list_comprehension(std::string_view line);

// The use of a text that holds data in one of the shapes above, in the interface language, or
// none. A few passes over the text.
std::optional<std::string> data_shape_use(std::string_view text);
// The same, with `marks` the bytes that occur in `text` (text::CharSet::of_text), known already.
std::optional<std::string> data_shape_use(std::string_view text, const text::CharSet& marks);

// The name of the program's own translation call or marker that takes the literal's value
// (`self._`, `N_`, `ugettext`, `self.tr`, ...), or none. The gettext names the scanner records
// as already wrapped never get here.
std::optional<std::string_view> program_translation_call(const pyast::Node& literal);

// Whether `stream` is a plain name of a parameter, of a function around it, whose default is
// the console (`out=sys.stdout`, `file=sys.stderr`).
bool is_console_parameter(const pyast::Node& stream);

}  // namespace lingwell::scanner
