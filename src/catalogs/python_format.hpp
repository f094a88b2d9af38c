// Python format strings as GNU gettext judges them: which messages xgettext marks
// python-format or python-brace-format, and whether a translation passes msgfmt --check's
// comparison with its source under such a mark.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lingwell::catalogs {

enum class PythonFormat { printf_style, brace };

// The flag word of a kind: "python-format", "python-brace-format".
std::string_view format_flag_word(PythonFormat kind);

// The format flags xgettext gives a message: a kind whose parser accepts the text and finds at
// least one directive in it; for a plural message the singular decides first, and the plural
// text only where the singular has no directive but is valid.
std::vector<PythonFormat> format_flags_for(std::string_view msgid, std::string_view msgid_plural = {});

// The flags named on a PO flag line ("#, fuzzy, python-format"): each word, trimmed.
std::vector<std::string> flag_words(std::string_view flag_line);

// Whether msgfmt --check refuses `translation` under the mark `kind`, compared with `source`
// (the msgid, or for a plural entry the msgid_plural). `strict` is msgfmt's equality check: a
// singular entry, or a plural form that a language uses for many numbers; otherwise a form may
// drop named arguments. Returns the reason for the user, or none when it passes (a source that
// is itself no valid format string is never compared).
std::optional<std::string> format_mismatch(PythonFormat kind, std::string_view source,
                                           std::string_view translation, bool strict);

}  // namespace lingwell::catalogs
