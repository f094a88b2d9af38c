// The internal pieces that Apply combines: the bootstrap block for a parsed module with the
// aliases its calls need, and the insertion of that block (or the lines an older block lacks),
// reporting where and what it inserted so the caller can keep the module compiling.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <set>
#include <string>
#include <string_view>

namespace lingwell::pyast {
class Module;
}

namespace lingwell::output {

// The names through which the calls of `_` and `_n` go where the plain names are hidden;
// empty when no call needs one. `*_throwaway`: the module rebinds the plain name to a
// throw-away value, so the alias cannot simply forward to it.
struct CallAliases {
    std::string gettext;
    std::string ngettext;
    bool gettext_throwaway = false;
    bool ngettext_throwaway = false;
    bool any() const { return !gettext.empty() || !ngettext.empty(); }
};

// The lines that bind the aliases at a point of a block where the names in `bound` are bound
// for certain: the block's own `_`/`_n` when it has bound them, else its translation when the
// module's name is unreliable, else a function that calls the module's name when called.
std::string alias_binding_lines(const CallAliases& aliases, const std::set<std::string, std::less<>>& bound);

// gettext_bootstrap_for_text for a module already parsed (none: it did not parse), with the
// alias lines at its end.
std::string bootstrap_for_tree(const pyast::Module* tree, bool needs_plural, std::size_t package_depth,
                               const CallAliases& aliases);

// The lines (from 1) of the begin and end marker lines of the text's marked block, if any.
std::optional<std::pair<std::int64_t, std::int64_t>> marked_block_lines(std::string_view text);

// What insert_bootstrap put into the text: its offset there and its text (empty: nothing).
struct Insertion {
    std::size_t offset = 0;
    std::string text;
};

// insert_gettext_bootstrap, where an existing marked block gains what it lacks: a working `_n`
// when `needs_plural`, and the alias bindings.
std::string insert_bootstrap(std::string_view source_text, std::string_view bootstrap, bool needs_plural,
                             const CallAliases& aliases, Insertion* inserted = nullptr);

}  // namespace lingwell::output
