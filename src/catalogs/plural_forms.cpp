// The table of plural rules, as GNU gettext's manual and its msginit table give them.
#include "catalogs/plural_forms.hpp"

#include <algorithm>
#include <array>

namespace lingwell::catalogs {

namespace {

// Maps a language code to its plural rule through a sorted table fixed at compile time. The count
// and the header value both go through known_plural_rule, which normalises the code, searches for
// it whole and then searches for its language part alone. An unknown language is reported as no
// rule, and the two callers replace that with two forms. The expressions are views of string
// literals, so a copied rule stays valid for the whole run.
struct Entry {
    std::string_view code;
    PluralRule rule;
};

constexpr std::string_view kOneForm = "0";
// A comparison yields 0 or 1, which is used directly as the form index: 1 takes form 0, while 0
// and 2 take form 1.
constexpr std::string_view kNotOne = "(n != 1)";
// Differs from kNotOne only at zero: 0 and 1 share form 0, and 2 takes form 1.
constexpr std::string_view kAboveOne = "(n > 1)";
// The last digit decides, except for numbers ending in 11 to 14: 21 takes form 0, 22 form 1, and
// 5, 11 and 12 form 2.
constexpr std::string_view kEastSlavic =
    "(n%10==1 && n%100!=11 ? 0 : n%10>=2 && n%10<=4 && (n%100<10 || n%100>=20) ? 1 : 2)";
// Looks at the whole number, not its last digit: 3 takes form 1, but 22 takes form 2.
constexpr std::string_view kCzechSlovak = "(n==1) ? 0 : (n>=2 && n<=4) ? 1 : 2";

// Sorted by code: looked up by binary search.
constexpr std::array kRules = {
    Entry{"af", {2, kNotOne}},
    Entry{"ar", {6, "(n==0 ? 0 : n==1 ? 1 : n==2 ? 2 : n%100>=3 && n%100<=10 ? 3 : n%100>=11 ? 4 : 5)"}},
    Entry{"az", {2, kNotOne}},
    Entry{"be", {3, kEastSlavic}},
    Entry{"bg", {2, kNotOne}},
    Entry{"bn", {2, kNotOne}},
    Entry{"bs", {3, kEastSlavic}},
    Entry{"ca", {2, kNotOne}},
    Entry{"cs", {3, kCzechSlovak}},
    Entry{"cy", {4, "(n==1) ? 0 : (n==2) ? 1 : (n != 8 && n != 11) ? 2 : 3"}},
    Entry{"da", {2, kNotOne}},
    Entry{"de", {2, kNotOne}},
    Entry{"el", {2, kNotOne}},
    Entry{"en", {2, kNotOne}},
    Entry{"eo", {2, kNotOne}},
    Entry{"es", {2, kNotOne}},
    Entry{"et", {2, kNotOne}},
    Entry{"eu", {2, kNotOne}},
    Entry{"fi", {2, kNotOne}},
    Entry{"fo", {2, kNotOne}},
    Entry{"fr", {2, kAboveOne}},
    Entry{"ga", {3, "n==1 ? 0 : n==2 ? 1 : 2"}},
    Entry{"gl", {2, kNotOne}},
    Entry{"he", {2, kNotOne}},
    Entry{"hi", {2, kNotOne}},
    Entry{"hr", {3, kEastSlavic}},
    Entry{"hu", {2, kNotOne}},
    Entry{"id", {1, kOneForm}},
    Entry{"is", {2, "(n%10 != 1 || n%100 == 11)"}},
    Entry{"it", {2, kNotOne}},
    Entry{"ja", {1, kOneForm}},
    Entry{"ko", {1, kOneForm}},
    Entry{"lt", {3, "(n%10==1 && n%100!=11 ? 0 : n%10>=2 && (n%100<10 || n%100>=20) ? 1 : 2)"}},
    Entry{"lv", {3, "(n%10==1 && n%100!=11 ? 0 : n != 0 ? 1 : 2)"}},
    Entry{"ms", {1, kOneForm}},
    Entry{"nb", {2, kNotOne}},
    Entry{"nl", {2, kNotOne}},
    Entry{"nn", {2, kNotOne}},
    Entry{"no", {2, kNotOne}},
    Entry{"pl", {3, "(n==1 ? 0 : n%10>=2 && n%10<=4 && (n%100<10 || n%100>=20) ? 1 : 2)"}},
    Entry{"pt", {2, kNotOne}},
    Entry{"pt_BR", {2, kAboveOne}},
    Entry{"ro", {3, "(n==1 ? 0 : (n==0 || (n%100 > 0 && n%100 < 20)) ? 1 : 2)"}},
    Entry{"ru", {3, kEastSlavic}},
    Entry{"sk", {3, kCzechSlovak}},
    Entry{"sl", {4, "(n%100==1 ? 0 : n%100==2 ? 1 : n%100==3 || n%100==4 ? 2 : 3)"}},
    Entry{"sq", {2, kNotOne}},
    Entry{"sr", {3, kEastSlavic}},
    Entry{"sv", {2, kNotOne}},
    Entry{"sw", {2, kNotOne}},
    Entry{"th", {1, kOneForm}},
    Entry{"tr", {2, kNotOne}},
    Entry{"uk", {3, kEastSlavic}},
    Entry{"ur", {2, kNotOne}},
    Entry{"vi", {1, kOneForm}},
    Entry{"zh", {1, kOneForm}},
};

// A row added out of order stops the build instead of making look-ups miss. The order is by bytes,
// with a prefix first, so "pt" stands before "pt_BR".
static_assert(std::is_sorted(kRules.begin(), kRules.end(), [](const Entry& a, const Entry& b) { return a.code < b.code; }),
              "the look-up searches the table by code");

// "pt-br" and "PT_br" as the table writes them: the language in lower case, a territory in
// upper case, "_" between.
std::string normalised(std::string_view code) {
    std::string out;
    // Set at the first separator and never cleared, so everything after it is raised: "zh-hans-cn"
    // becomes "zh_HANS_CN".
    bool territory = false;
    for (char c : code) {
        if (c == '-' || c == '_') {
            territory = true;
            out += '_';
            continue;
        }
        // Only ASCII letters change, independent of the locale; other bytes, including "@" and
        // ".", pass through as they are.
        if (territory && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (!territory && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        out += c;
    }
    return out;
}

const PluralRule* find_rule(std::string_view code) {
    auto it = std::lower_bound(kRules.begin(), kRules.end(), code,
                               [](const Entry& e, std::string_view c) { return e.code < c; });
    // The search gives the first code not below the wanted one, so equality must still be tested:
    // "xx" lands on "zh" and yields null. The pointer refers to the static table and does not
    // depend on `code`.
    return it != kRules.end() && it->code == code ? &it->rule : nullptr;
}

}  // namespace

std::optional<PluralRule> known_plural_rule(std::string_view code) {
    std::string key = normalised(code);
    // The whole code goes first so that "pt_BR" keeps its own rule, while "pt_PT" falls back to
    // "pt".
    if (const PluralRule* rule = find_rule(key)) return *rule;
    // "-" is missing from this set because normalising has already made it "_". "de_AT.UTF-8" is
    // cut to "de"; a code that starts with a separator has no language part and gets no rule.
    std::size_t cut = key.find_first_of("_@.");
    if (cut == std::string::npos || cut == 0) return std::nullopt;
    if (const PluralRule* rule = find_rule(std::string_view(key).substr(0, cut))) return *rule;
    return std::nullopt;
}

int plural_forms_count(std::string_view code) {
    auto rule = known_plural_rule(code);
    // This default must equal the count in the fallback of plural_forms_header_value, or the
    // number of forms would disagree with the header.
    return rule ? rule->nplurals : 2;
}

std::string plural_forms_header_value(std::string_view code) {
    auto rule = known_plural_rule(code);
    PluralRule r = rule ? *rule : PluralRule{2, kNotOne};
    // For "fr" the result is "nplurals=2; plural=(n > 1);".
    std::string out = "nplurals=" + std::to_string(r.nplurals) + "; plural=";
    out += r.expression;
    out += ';';
    return out;
}

}  // namespace lingwell::catalogs
