// Where the calls that Apply puts into a module can reach the module's `_` and `_n`: Python's
// scoping rules for those two names (function, lambda, class and comprehension scopes, global
// and nonlocal declarations), read once from the module's tree. A call placed where a local,
// enclosing or class-body binding hides the module's name, or in a module that itself rebinds
// the name as a throw-away value, goes through an alias that the bootstrap block binds.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pyast/pyast.hpp"

namespace lingwell::output {

// The two names the rewrite calls; index into TranslationScopes' answers.
enum class CallName : std::uint8_t { Gettext = 0, Ngettext = 1 };
constexpr std::string_view call_name_text(CallName n) { return n == CallName::Gettext ? "_" : "_n"; }

using SourcePos = std::pair<std::int64_t, std::int64_t>;  // line from 1, column in UTF-8 bytes

class TranslationScopes {
public:
    explicit TranslationScopes(const pyast::Module& tree);

    // Whether a call of `name` written at `pos` must not be written as the plain name: there it
    // means a local, enclosing or class-body binding, or the module rebinds it as a throw-away.
    bool needs_alias(CallName name, SourcePos pos) const;
    // Whether the module's own binding of `name` is overwritten by a throw-away value (a loop
    // or `with` target, an unpacked tuple, `except ... as`, a walrus, `del`) at module level or
    // in a scope that declares it global: then no call may rely on the module's name.
    bool rebound_as_throwaway(CallName name) const { return throwaway_[static_cast<int>(name)]; }

    // The lines (from 1) on which `identifier`, a name that begins "_lingwell", is bound
    // anywhere in the module, at any depth.
    std::vector<std::int64_t> binding_lines(std::string_view identifier) const;
    // Whether the module holds a `global` statement at module level.
    bool declares_module_globals() const { return module_globals_; }

private:
    struct Facts {
        bool bound = false;
        bool declared_global = false;
        bool declared_nonlocal = false;
        bool throwaway = false;
    };
    enum class Kind : std::uint8_t { Module, Function, Class, Comprehension };
    struct Scope {
        Kind kind;
        int parent;
        std::array<Facts, 2> names;
    };
    struct Region {
        SourcePos start, end;
        int scope;
        int depth;
        int enclosing = -1;  // the region that contains this one, by index
    };
    enum class Binding : std::uint8_t { Own, Throwaway, AnnotationOnly };

    int add_scope(Kind kind, int parent);
    void add_region(int scope, SourcePos start, SourcePos end);
    void bind(int scope, std::string_view name, Binding how, std::int64_t line);
    void declare(int scope, const pyast::Node& stmt, bool global);
    int nearest_non_comprehension(int scope) const;
    int scope_at(SourcePos pos) const;
    bool resolves_locally(CallName name, int scope) const;
    void walk(const pyast::Node& root);

    std::vector<Scope> scopes_;
    std::vector<Region> regions_;  // sorted by (start, depth) once the walk is done
    std::vector<int> depth_;       // per scope
    std::array<bool, 2> throwaway_{};
    bool module_globals_ = false;
    std::vector<std::pair<std::string, std::int64_t>> bindings_;  // names the aliases may take
};

// Renames the calls of `_` (and of `_n`) in a piece of replacement code whose first argument is
// a string literal, to `gettext_alias` (`ngettext_alias`; an empty alias leaves that name). The
// code's other uses of the names (an f-string field `_` passed on by `.format`) stay. Code that
// does not parse as an expression has only a leading call renamed.
std::string rename_translation_calls(std::string_view code, std::string_view gettext_alias,
                                     std::string_view ngettext_alias);

// The names bound for certain once these statements have run at module level, in order: plain,
// annotated (with a value), tuple and starred assignments, imports, definitions, and both arms
// of an `if`, a `with` body, what a `try` binds in its body and every handler, or its `finally`;
// `del` unbinds. A bare annotation binds nothing.
std::set<std::string, std::less<>> surely_bound_names(pyast::NodeList statements);

// The text with the names in `names` taken out of every module-level `global` statement (one
// left without names becomes `pass`). At module level such a declaration changes nothing, but
// CPython rejects it once the name was bound or used before it, as the inserted bootstrap block
// and calls do. A text that does not parse comes back unchanged.
std::string drop_module_global_names(std::string_view text, const std::set<std::string, std::less<>>& names);

// Every identifier-like word of a text (a superset of the names its code binds or reads).
std::set<std::string, std::less<>> identifier_words(std::string_view text);

}  // namespace lingwell::output
