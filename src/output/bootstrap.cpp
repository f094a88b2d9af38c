// The gettext bootstrap block written into every generated module: fixed line groups, each
// emitted only when the module lacks it, closed under the pieces that the emitted lines read.
#include <array>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "output/output.hpp"
#include "output/rewrite.hpp"
#include "output/source_lines.hpp"
#include "pyast/pyast.hpp"
#include "scanner/scanner.hpp"
#include "text/unicode.hpp"

namespace lingwell::output {
namespace {

using pyast::Kind;
using pyast::Node;

// Written into every block without a check, since running an import twice is harmless in Python.
// The empty last entry leaves a blank line before the next group.
constexpr std::array<std::string_view, 5> kGroupImports = {
    "import gettext",
    "import locale",
    "import os",
    "import sys",
    "",
};

// Cuts a raw setting down to a locale name, or None when nothing usable is left. A list such as
// 'fr:en' gives 'fr', 'de_DE.UTF-8@euro' gives 'de_DE', and 'pt-BR' gives 'pt_BR'. 'C' and 'POSIX'
// count as no language, so the resolver goes on to its next source. One space per level is enough
// indentation for Python.
constexpr std::array<std::string_view, 13> kGroupNormaliser = {
    "def _normalise_language(value):",
    " if not value:",
    "  return None",
    " value = str(value).strip()",
    " if not value:",
    "  return None",
    " if ':' in value:",
    "  value = next((part for part in value.split(':') if part.strip()), value)",
    " value = value.split('.', 1)[0].split('@', 1)[0].replace('-', '_').strip()",
    " if not value or value.upper() in {'C', 'POSIX'}:",
    "  return None",
    " return value",
    "",
};

// The option is taken out of sys.argv so the program's own option parser never sees it; the
// value read is kept on `sys` so every module's block, run later, resolves the same language.
// Python 3.11 and later warn about getdefaultlocale; the program must not print that warning.
constexpr std::array<std::string_view, 27> kGroupResolver = {
    "def _get_language():",
    " for index, arg in enumerate(sys.argv):",
    "  if arg == '--lang' and index + 1 < len(sys.argv):",
    "   sys._lingwell_lang_option = sys.argv[index + 1]",
    "   del sys.argv[index:index + 2]",
    "   break",
    "  if isinstance(arg, str) and arg.startswith('--lang='):",
    "   sys._lingwell_lang_option = arg.split('=', 1)[1]",
    "   del sys.argv[index]",
    "   break",
    " if getattr(sys, '_lingwell_lang_option', None) is not None:",
    "  return _normalise_language(sys._lingwell_lang_option)",
    " for key in ('LINGWELL_LANG', 'LANGUAGE', 'LC_ALL', 'LC_MESSAGES', 'LANG'):",
    "  code = _normalise_language(os.environ.get(key))",
    "  if code:",
    "   return code",
    " import warnings",
    " with warnings.catch_warnings():",
    "  warnings.simplefilter('ignore', DeprecationWarning)",
    "  codes = ((locale.getdefaultlocale()[0] if hasattr(locale, 'getdefaultlocale') and "
    "locale.getdefaultlocale()[0] else None),",
    "           (locale.getlocale()[0] if locale.getlocale()[0] else None))",
    " for code in codes:",
    "  code = _normalise_language(code)",
    "  if code:",
    "   return code",
    " return None",
    "",
};

// Runs once, when the generated module is imported; the lines below read its result, so their
// order is fixed.
constexpr std::string_view kLineLang = "_lang = _get_language()";
// With None, gettext.translation picks the languages itself from the environment variables.
constexpr std::string_view kLineLanguages = "_languages = [_lang] if _lang else None";
// fallback=True makes gettext return an object that hands texts back untranslated when no catalog
// is found; without it, a missing catalog would raise an error while the module is being imported.
constexpr std::string_view kLineTranslation =
    "_translation = gettext.translation('messages', localedir=_locale_dir, languages=_languages, "
    "fallback=True)";
constexpr std::string_view kLineUnderscore = "_ = _translation.gettext";
// D5 of a module whose program translates itself (gettext.install puts its `_` into builtins):
// a text this catalog leaves untranslated goes to the program's own `_` at call time.
constexpr std::array<std::string_view, 6> kUnderscoreWithFallback = {
    "def _(message):",
    " translated = _translation.gettext(message)",
    " previous = getattr(__import__('builtins'), '_', None)",
    " if translated == message and callable(previous) and previous is not _:",
    "  return previous(message)",
    " return translated",
};

bool is_gettext_method_name(std::string_view name) { return scanner::is_known_gettext_method_name(name); }

// Which pieces a module receives.
struct Pieces {
    // The defaults describe the full block for a module about which nothing is known;
    // bootstrap_for_tree switches off what it finds already present.
    bool normaliser = true;    // group B
    bool resolver = true;      // group C
    bool locale_dir = true;    // D1
    bool lang = true;          // D2
    bool languages = true;     // D3
    bool translation = true;   // D4
    bool underscore = true;    // D5
    bool plural = false;       // D6
    bool fallback = false;     // D5 defers to the program's own builtin `_`
};

// A piece is only useful with what it reads, wherever else the module may define that.
void close_over_reads(Pieces& p) {
    // The tests run from the reader to what it reads, so one pass is enough and their order
    // matters. With only `plural` set, translation comes on first, then locale_dir and languages,
    // then lang, resolver and normaliser; underscore stays off.
    if (p.underscore || p.plural) p.translation = true;
    if (p.translation) p.locale_dir = p.languages = true;
    if (p.languages) p.lang = true;
    if (p.lang) p.resolver = true;
    if (p.resolver) p.normaliser = true;
}

// The names the rendered pieces bind for certain by the block's end.
std::set<std::string, std::less<>> bound_by(const Pieces& p) {
    // Holds just what this block emits, not what the module defines elsewhere, because those
    // definitions may run later than the block. The transparent std::less<> lets callers look up a
    // string_view without building a string.
    std::set<std::string, std::less<>> bound;
    if (p.translation) bound.emplace("_translation");
    if (p.underscore) bound.emplace("_");
    if (p.plural) bound.emplace("_n");
    return bound;
}

// Writes the chosen pieces in the order Python must run them: functions before the calls to them,
// and each variable before the line that reads it. It adds no missing piece itself, so a partial
// selection has to go through close_over_reads first.
std::string render(const Pieces& p, std::size_t package_depth, const CallAliases& aliases) {
    std::string out;
    auto add = [&out](std::string_view line) {
        out += line;
        out += '\n';
    };
    for (auto line : kGroupImports) add(line);
    if (p.normaliser)
        for (auto line : kGroupNormaliser) add(line);
    if (p.resolver)
        for (auto line : kGroupResolver) add(line);
    if (p.locale_dir) add(locale_dir_line(package_depth));
    if (p.lang) add(kLineLang);
    if (p.languages) add(kLineLanguages);
    if (p.translation) add(kLineTranslation);
    // `fallback` only selects the form of `_`; it has no effect when `underscore` is off.
    if (p.underscore && p.fallback) {
        for (auto line : kUnderscoreWithFallback) add(line);
    } else if (p.underscore) {
        add(kLineUnderscore);
    }
    if (p.plural) add(kPluralBindingLine);
    // Aliases come last because a line such as `alias = _` reads the name at once and would fail
    // if `_` were not bound yet.
    out += alias_binding_lines(aliases, bound_by(p));
    // Joined with "\n", trailing white space trimmed, then one empty line.
    std::string_view trimmed = text::rstrip(out);
    // `trimmed` only views `out`, so the text is copied before the ending is added. The trim drops
    // the blank line or newline left by the last piece, which gives every selection the same
    // ending.
    std::string result(trimmed);
    result += "\n\n";
    return result;
}

bool target_binds(const Node* target, std::string_view name) {
    if (target == nullptr) return false;
    for (std::string_view bound : scanner::iter_target_names(*target))
        if (bound == name) return true;
    return false;
}

// Python allows `a = b = value`, so a plain assignment has a list of targets, while annotated and
// augmented ones have a single target. Other node kinds answer false, imports and function
// definitions included; callers test those separately.
bool assign_binds(const Node& n, std::string_view name) {
    switch (n.kind) {
    case Kind::Assign:
        for (const Node* t : n.list("targets"))
            if (target_binds(t, name)) return true;
        return false;
    case Kind::AnnAssign:
    case Kind::AugAssign:
        return target_binds(n.child("target"), name);
    default:
        return false;
    }
}

// Judges by the last name alone: an attribute such as `t.gettext`, a call of such an attribute, or
// a bare name. What `t` refers to is not traced, and a call of a bare name does not count.
bool is_gettext_value(const Node* value) {
    if (value == nullptr) return false;
    if (value->is(Kind::Attribute)) return is_gettext_method_name(value->str_field("attr").value_or(""));
    if (value->is(Kind::Call)) {
        const Node* func = value->child("func");
        return func && func->is(Kind::Attribute) &&
               is_gettext_method_name(func->str_field("attr").value_or(""));
    }
    if (value->is(Kind::Name)) return is_gettext_method_name(value->str_field("id").value_or(""));
    return false;
}

// Accepts two forms, `_ = <gettext value>` and `from gettext import <method> as _`. In the import,
// the original name must be a known method and the bound name must be `_`; without `as`, the name
// binds itself.
bool binds_underscore_to_gettext(const Node& n) {
    if (n.is(Kind::Assign)) return assign_binds(n, "_") && is_gettext_value(n.child("value"));
    if (n.is(Kind::ImportFrom)) {
        if (n.str_field("module") != std::optional<std::string_view>("gettext")) return false;
        for (const Node* alias : n.list("names")) {
            if (alias == nullptr) continue;
            std::string_view own = alias->str_field("name").value_or("");
            std::string_view bound = alias->str_field("asname").value_or(own);
            if (bound == "_" && is_gettext_method_name(own)) return true;
        }
    }
    return false;
}

// Outside every function, lambda and class body: a binding there sets the module's own name.
bool at_module_level(const Node& n) {
    // The climb starts at the parent, so a `def _` at the top of the module counts as module level
    // itself. Bindings inside `if`, `try` or `with` blocks count too, since those open no scope in
    // Python.
    for (const Node* a = n.parent; a; a = a->parent)
        if (a->is(Kind::FunctionDef) || a->is(Kind::AsyncFunctionDef) || a->is(Kind::ClassDef) ||
            a->is(Kind::Lambda))
            return false;
    return true;
}

// `gettext.install(...)` or a translation's `install()`.
bool is_install_call(const Node& n) {
    // The object before `.install` is not examined, so both forms match through the attribute name
    // alone.
    if (!n.is(Kind::Call)) return false;
    const Node* func = n.child("func");
    return func && func->is(Kind::Attribute) && func->str_field("attr") == std::optional<std::string_view>("install");
}

bool calls_underscore(const Node& n) {
    if (!n.is(Kind::Call)) return false;
    const Node* func = n.child("func");
    return func && func->is(Kind::Name) && func->str_field("id") == std::optional<std::string_view>("_");
}

// Stops at the first node that satisfies `pred`.
template <class Pred>
bool any_node(const pyast::Module& tree, Pred pred) {
    for (const Node* n : tree.walk())
        if (pred(*n)) return true;
    return false;
}

}  // namespace

// Climbs one folder per package level from the module's own folder. Depth 0 gives
// `os.path.join(os.path.dirname(__file__), 'locale')`; depth 2 puts `'..', '..', ` before
// `'locale'`.
std::string locale_dir_line(std::size_t package_depth) {
    std::string line = "_locale_dir = os.path.join(os.path.dirname(__file__), ";
    for (std::size_t i = 0; i < package_depth; ++i) line += "'..', ";
    line += "'locale')";
    return line;
}

bool has_function_def(const pyast::Module& tree, std::string_view name) {
    return any_node(tree, [name](const Node& n) {
        return (n.is(Kind::FunctionDef) || n.is(Kind::AsyncFunctionDef)) && n.str_field("name") == name;
    });
}

bool has_name_assignment(const pyast::Module& tree, std::string_view name) {
    return any_node(tree, [name](const Node& n) { return assign_binds(n, name); });
}

// Does not ask for module level, whereas bootstrap_for_tree does for the same binding, so the two
// can answer differently for a `_` set inside a function.
bool has_gettext_underscore_binding(const pyast::Module& tree) {
    return any_node(tree, [](const Node& n) { return binds_underscore_to_gettext(n); });
}

// The full block, with no look at a module: plain `_`, no aliases, and `_n` only on request.
std::string gettext_bootstrap(bool needs_plural, std::size_t package_depth) {
    Pieces all;
    all.plural = needs_plural;
    return render(all, package_depth, {});
}

std::string gettext_bootstrap_for_text(std::string_view source_text, bool needs_plural,
                                       std::size_t package_depth) {
    std::optional<pyast::Module> parsed;
    try {
        parsed.emplace(pyast::parse_module(normalise_line_ends(source_text)));
    } catch (const pyast::SyntaxError&) {
        // Text that does not parse cannot be checked for existing pieces, so it gets the full
        // block. Only a syntax error is handled this way; other exceptions reach the caller.
        return gettext_bootstrap(needs_plural, package_depth);
    }
    return bootstrap_for_tree(&*parsed, needs_plural, package_depth, {});
}

// Gives each alias one of three forms. For an alias `tr` of `_`, it is `tr = _` when the block
// binds `_`, `tr = _translation.gettext` when the module's `_` is a throw-away and the block binds
// the translation, and otherwise a small function that calls `_`.
std::string alias_binding_lines(const CallAliases& aliases, const std::set<std::string, std::less<>>& bound) {
    std::string out;
    auto bind = [&](const std::string& alias, std::string_view plain, std::string_view method,
                    std::string_view params, bool throwaway) {
        if (alias.empty()) return;
        // The alias keeps the object bound at this point, so a later reassignment of the plain
        // name in the module does not reach it.
        if (bound.count(plain)) {
            out += alias + " = " + std::string(plain) + "\n";
            return;
        }
        for (std::string_view translation : {"_translation", "_lingwell_translation"}) {
            if (throwaway && bound.count(translation)) {
                out += alias + " = " + std::string(translation) + "." + std::string(method) + "\n";
                return;
            }
        }
        // The module binds the name itself, later than the block runs: look it up per call.
        out += "def " + alias + "(" + std::string(params) + "):\n return " + std::string(plain) + "(" +
               std::string(params) + ")\n";
    };
    bind(aliases.gettext, "_", "gettext", "message", aliases.gettext_throwaway);
    bind(aliases.ngettext, "_n", "ngettext", "singular, plural, n", aliases.ngettext_throwaway);
    return out;
}

std::string bootstrap_for_tree(const pyast::Module* parsed, bool needs_plural, std::size_t package_depth,
                               const CallAliases& aliases) {
    // No tree means nothing can be ruled out, so every piece is written. The defaults are already
    // closed under their reads, and close_over_reads is not needed.
    if (parsed == nullptr) {
        Pieces all;
        all.plural = needs_plural;
        return render(all, package_depth, aliases);
    }
    // One walk answers every presence check.
    bool has_normaliser = false, has_resolver = false, has_locale_dir = false, has_lang = false,
         has_languages = false, has_translation = false, has_underscore = false, has_plural = false;
    // Evidence that the program translates itself through a builtin `_`: it installs a
    // translation, or calls `_` without binding it in the module.
    bool installs = false, calls_builtin_underscore = false, binds_underscore = false;
    // The flags only ever go from false to true, so the order in which the nodes are visited does
    // not change the result.
    for (const Node* n : parsed->walk()) {
        switch (n->kind) {
        case Kind::FunctionDef:
        case Kind::AsyncFunctionDef: {
            auto name = n->str_field("name");
            has_normaliser = has_normaliser || name == "_normalise_language";
            has_resolver = has_resolver || name == "_get_language";
            // A module's own `def _` is recorded as a binding but not as a gettext one: it rules
            // out the builtin-`_` evidence without making the block drop its own `_`.
            binds_underscore = binds_underscore || (name == "_" && at_module_level(*n));
            break;
        }
        case Kind::Assign:
        case Kind::AnnAssign:
        case Kind::AugAssign: {
            has_locale_dir = has_locale_dir || assign_binds(*n, "_locale_dir");
            has_lang = has_lang || assign_binds(*n, "_lang");
            has_languages = has_languages || assign_binds(*n, "_languages");
            // Either name marks a translation as present, but close_over_reads still brings
            // `_translation` back if the block emits `_` or `_n`, because those lines read it.
            has_translation = has_translation || assign_binds(*n, "_translation") ||
                              assign_binds(*n, "_lingwell_translation");
            // A `_` or `_n` bound in a function or class body leaves the module's name unbound.
            const bool module_level = at_module_level(*n);
            has_plural = has_plural || (module_level && assign_binds(*n, "_n"));
            has_underscore = has_underscore || (module_level && binds_underscore_to_gettext(*n));
            binds_underscore = binds_underscore || (module_level && assign_binds(*n, "_"));
            break;
        }
        case Kind::ImportFrom:
        case Kind::Import:
            if (!at_module_level(*n)) break;
            // `from gettext import gettext as _` can set both flags, while `from app import tr as
            // _` sets only binds_underscore.
            has_underscore = has_underscore || (n->is(Kind::ImportFrom) && binds_underscore_to_gettext(*n));
            for (const Node* alias : n->list("names"))
                if (alias && alias->str_field("asname").value_or(alias->str_field("name").value_or("")) == "_")
                    binds_underscore = true;
            break;
        case Kind::Call:
            installs = installs || is_install_call(*n);
            calls_builtin_underscore = calls_builtin_underscore || calls_underscore(*n);
            break;
        default:
            break;
        }
    }
    Pieces p;
    p.normaliser = !has_normaliser;
    p.resolver = !has_resolver;
    p.locale_dir = !has_locale_dir;
    p.lang = !has_lang;
    p.languages = !has_languages;
    p.translation = !has_translation;
    p.underscore = !has_underscore;
    p.plural = needs_plural && !has_plural;
    // An install call is enough by itself. A call of `_` counts only when the module never binds
    // that name at its own level, since the call must then be reaching the builtin.
    p.fallback = installs || (calls_builtin_underscore && !binds_underscore && !has_underscore);
    // An alias of a name the module overwrites with a throw-away value reads the block's own
    // translation.
    if ((!aliases.gettext.empty() && aliases.gettext_throwaway && !p.underscore) ||
        (!aliases.ngettext.empty() && aliases.ngettext_throwaway && !p.plural))
        p.translation = true;
    // Has to follow every decision above, as it works from the final selection. If a module has
    // all the pieces but lacks a needed `_n`, plural turns on the translation and everything under
    // it again, while `_` stays out.
    close_over_reads(p);
    return render(p, package_depth, aliases);
}

}  // namespace lingwell::output
