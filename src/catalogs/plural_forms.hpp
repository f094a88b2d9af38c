// The Plural-Forms rules of GNU gettext for the languages whose rule is well known: how many
// forms a plural entry has in a language and which form a number takes.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lingwell::catalogs {

struct PluralRule {
    int nplurals;
    std::string_view expression;  // the C expression of n, as the header's plural= writes it
};

// The rule of a language code: the code as given ("pt_BR", "pt-BR" and "PT_br" alike), else its
// language part before "_", "-", "@" or ".". None when the language's rule is not known.
std::optional<PluralRule> known_plural_rule(std::string_view code);

// The number of plural forms of a language: its rule's count, two when the rule is not known.
int plural_forms_count(std::string_view code);

// The value of the Plural-Forms header line, "nplurals=N; plural=EXPR;": the known rule, else
// the rule of English (two forms, n != 1).
std::string plural_forms_header_value(std::string_view code);

// A Plural-Forms header as the two readers of a compiled catalog read it: Python's gettext,
// which cannot load a catalog whose rule its own parser rejects (gettext.c2py), and GNU
// msgfmt --check, which also evaluates the rule for the numbers 0 to 1000.
struct PluralFormsVerdict {
    std::optional<std::string> error;  // why the header is refused, for the user; none: fine
    std::optional<unsigned long> nplurals;  // as msgfmt reads it
    // For each form: whether the rule picks it for many numbers (msgfmt then checks that form's
    // placeholders strictly). Empty when the header has no usable rule.
    std::vector<bool> often;
};

// Python's verdict on one plural expression: none when gettext.c2py accepts it, else its reason.
std::optional<std::string> python_plural_error(std::string_view expression);

// The verdict on the Plural-Forms of a header text (the msgstr of msgid ""). Python reads each
// "Plural-Forms:" line; msgfmt the first "nplurals=" and "plural=" of the header, and only when
// `has_plural_entries` does it require them.
PluralFormsVerdict check_plural_forms_header(std::string_view header, bool has_plural_entries);

}  // namespace lingwell::catalogs
