// The Plural-Forms rules of GNU gettext for the languages whose rule is well known: how many
// forms a plural entry has in a language and which form a number takes.
#pragma once

#include <optional>
#include <string>
#include <string_view>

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

}  // namespace lingwell::catalogs
