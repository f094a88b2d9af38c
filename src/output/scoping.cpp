// Python's name resolution for `_` and `_n`, as CPython's symbol table does it: a binding
// anywhere in a function makes the name local to the whole function (parameters, targets of
// every kind, imports, definitions, `del`, a bare annotation), `global` and `nonlocal` decide
// over bindings, a class body's names are seen by that body alone, a comprehension has its own
// scope except for its first iterable, and a walrus inside one binds in the scope around it.
// The walk is iterative: expression chains of any length are fine.
#include "output/scoping.hpp"

#include <algorithm>
#include <iterator>
#include <optional>
#include <utility>

#include "output/source_lines.hpp"

namespace lingwell::output {
namespace {

using pyast::Node;
using NodeKind = pyast::Kind;

// Lines count from 1 and columns from 0. Together with end_of this gives half-open spans: the end
// position is the first one after the node.
SourcePos start_of(const Node& n) { return {n.lineno, n.col_offset}; }
SourcePos end_of(const Node& n) { return {n.end_lineno, n.end_col_offset}; }

// The index serves three places that must agree: a scope's `names` array, `throwaway_`, and the
// value of CallName cast to int. Any other name gives -1, which callers test before indexing.
int name_index(std::string_view name) {
    if (name == "_") return 0;
    if (name == "_n") return 1;
    return -1;
}

// Digits count at the start of a word too, so `2x` is one word here, although Python would not
// accept it as a name.
bool is_identifier_byte(char c) {
    unsigned char b = static_cast<unsigned char>(c);
    return b >= 0x80 || b == '_' || (b >= '0' && b <= '9') || (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z');
}

// What a store of a plain name does to the module's name: an assignment of one value (or an
// annotated one) is the program's own binding; the other stores leave a throw-away value.
bool is_own_store(const Node& name) {
    // The direct parent decides. In `_ = f` and `a = _ = f` the parent is the Assign, so the store
    // is the program's own; in `_, x = f()` the parent is the Tuple and in `for _ in xs` the loop,
    // so both are throw-away stores.
    const Node* parent = name.parent;
    if (parent == nullptr) return false;
    if (parent->is(NodeKind::Assign)) {
        for (const Node* t : parent->list("targets"))
            if (t == &name) return true;
        return false;
    }
    // Callers ask this for stores only, so a name directly under an annotated assignment is its
    // target, not its annotation or value.
    return parent->is(NodeKind::AnnAssign);
}

}  // namespace

// The order matters: the walk fills the scopes and regions, sorting fixes the region indices, and
// only then can `enclosing` hold such indices. The module is scope 0 and has no region of its own;
// scope_at falls back to it.
TranslationScopes::TranslationScopes(const pyast::Module& tree) {
    add_scope(Kind::Module, -1);
    walk(tree.root());
    // Two regions can share a start, as when a function's first statement is a list comprehension.
    // The shallower one sorts first there, so the sweep below meets the outer region before the
    // inner one.
    std::stable_sort(regions_.begin(), regions_.end(), [](const Region& a, const Region& b) {
        return a.start != b.start ? a.start < b.start : a.depth < b.depth;
    });
    // Regions nest or are apart (they follow the tree), so one sweep finds each one's parent.
    std::vector<int> open;
    // `open` holds the regions that contain the current start, innermost last. Ends are exclusive,
    // so a region that ends exactly where the next one starts is closed and does not become its
    // parent.
    for (int i = 0; i < static_cast<int>(regions_.size()); ++i) {
        while (!open.empty() && regions_[open.back()].end <= regions_[i].start) open.pop_back();
        regions_[i].enclosing = open.empty() ? -1 : open.back();
        open.push_back(i);
    }
    // Done after the walk because a `global _` may be visited after the store it governs. A loop
    // `for _ in xs` counts when it stands at module level or in a scope that declares `_` global;
    // elsewhere it leaves the module's name alone.
    for (const Scope& s : scopes_)
        for (int k = 0; k < 2; ++k)
            if (s.names[k].throwaway && (s.kind == Kind::Module || s.names[k].declared_global)) throwaway_[k] = true;
}

// Returns the new scope's index, which is also its index in `depth_`, so the two vectors must grow
// together. The parent has to exist already. Growth may move the scopes, so the walk carries
// indices and not references.
int TranslationScopes::add_scope(Kind kind, int parent) {
    scopes_.push_back(Scope{kind, parent, {}});
    depth_.push_back(parent < 0 ? 0 : depth_[parent] + 1);
    return static_cast<int>(scopes_.size()) - 1;
}

// Empty or reversed spans contain no position and are dropped, so each stored region has its start
// before its end.
void TranslationScopes::add_region(int scope, SourcePos start, SourcePos end) {
    if (start < end) regions_.push_back(Region{start, end, scope, depth_[scope]});
}

// Two records are kept here. Names beginning with the nine bytes `_lingwell` are noted with their
// line whatever scope binds them, for binding_lines; `_` and `_n` set flags on the given scope.
// Other names leave no trace.
void TranslationScopes::bind(int scope, std::string_view name, Binding how, std::int64_t line) {
    if (name.substr(0, 9) == "_lingwell") bindings_.emplace_back(std::string(name), line);
    int k = name_index(name);
    if (k < 0) return;
    Facts& f = scopes_[scope].names[k];
    // A bare annotation makes the name local to a function but binds nothing elsewhere.
    if (how == Binding::AnnotationOnly && scopes_[scope].kind != Kind::Function) return;
    f.bound = true;
    // The flag is never cleared, so a single throw-away store marks the name even if the same
    // scope also assigns it properly.
    if (how == Binding::Throwaway) f.throwaway = true;
}

// Scope 0 also covers statements inside a module-level `if` or `try`, since those open no scope.
// The module flag is set whichever names are listed, because the inserted block may use names
// other than `_` and `_n`.
void TranslationScopes::declare(int scope, const Node& stmt, bool global) {
    if (global && scope == 0) module_globals_ = true;
    for (std::string_view name : stmt.ident_list("names")) {
        int k = name_index(name);
        if (k < 0) continue;
        (global ? scopes_[scope].names[k].declared_global : scopes_[scope].names[k].declared_nonlocal) = true;
    }
}

// Climbs through nested comprehensions to the function, class, lambda or module around them. The
// test for scope 0 ends the climb before a parent of -1 could be used as an index.
int TranslationScopes::nearest_non_comprehension(int scope) const {
    while (scope > 0 && scopes_[scope].kind == Kind::Comprehension) scope = scopes_[scope].parent;
    return scope;
}

// Nodes come off the stack in an order that is not the source order. That does no harm, because
// the walk only sets flags and gathers records, and nothing reads them before it has finished.
void TranslationScopes::walk(const Node& root) {
    std::vector<std::pair<const Node*, int>> stack{{&root, 0}};
    // Optional children that are absent arrive as null and are dropped here, so the cases below
    // can push a child without testing it.
    auto push = [&stack](const Node* n, int scope) {
        if (n) stack.emplace_back(n, scope);
    };
    auto push_list = [&stack](pyast::NodeList list, int scope) {
        for (const Node* n : list)
            if (n) stack.emplace_back(n, scope);
    };
    // A function's or lambda's parameters bind in its own scope; their defaults and
    // annotations are evaluated in the scope around it.
    auto parameters = [&](const Node* args, int outer, int inner) {
        if (args == nullptr) return;
        // In `def f(_, x=_("a"))` the default is a call of the outer `_`, which the parameter does
        // not hide.
        push_list(args->list("defaults"), outer);
        push_list(args->list("kw_defaults"), outer);
        for (const char* field : {"posonlyargs", "args", "kwonlyargs"})
            for (const Node* a : args->list(field)) {
                if (!a) continue;
                // A parameter makes the name local to the function, so a call of `_` in the body
                // of `def f(_)` is found to need an alias.
                bind(inner, a->str_field("arg").value_or(""), Binding::Own, a->lineno);
                push(a->child("annotation"), outer);
            }
        for (const char* field : {"vararg", "kwarg"})
            if (const Node* a = args->child(field)) {
                bind(inner, a->str_field("arg").value_or(""), Binding::Own, a->lineno);
                push(a->child("annotation"), outer);
            }
    };

    while (!stack.empty()) {
        // Plain variables, not a structured binding: the lambdas below capture them.
        const Node* n = stack.back().first;
        const int scope = stack.back().second;
        stack.pop_back();
        switch (n->kind) {
        case NodeKind::FunctionDef:
        case NodeKind::AsyncFunctionDef: {
            bind(scope, n->str_field("name").value_or(""), Binding::Own, n->lineno);
            // The function's own name was bound in the surrounding scope just above; the new scope
            // takes the parameters and the body.
            int inner = add_scope(Kind::Function, scope);
            push_list(n->list("decorator_list"), scope);
            push(n->child("returns"), scope);
            parameters(n->child("args"), scope, inner);
            pyast::NodeList body = n->list("body");
            // The region begins at the first body statement and not at `def`, so positions in
            // decorators, defaults and annotations still resolve to the surrounding scope.
            if (!body.empty() && body[0]) add_region(inner, start_of(*body[0]), end_of(*n));
            push_list(body, inner);
            break;
        }
        case NodeKind::Lambda: {
            int inner = add_scope(Kind::Function, scope);
            parameters(n->child("args"), scope, inner);
            if (const Node* body = n->child("body")) {
                // Only the body belongs to the lambda's region; the parameter list with its
                // defaults stays in the region around it.
                add_region(inner, start_of(*body), end_of(*body));
                push(body, inner);
            }
            break;
        }
        case NodeKind::ClassDef: {
            bind(scope, n->str_field("name").value_or(""), Binding::Own, n->lineno);
            int inner = add_scope(Kind::Class, scope);
            // Decorators, bases and keywords such as `metaclass=` run before the class body, so
            // they are walked in the outer scope and lie outside the region added below.
            push_list(n->list("decorator_list"), scope);
            push_list(n->list("bases"), scope);
            push_list(n->list("keywords"), scope);
            pyast::NodeList body = n->list("body");
            if (!body.empty() && body[0]) add_region(inner, start_of(*body[0]), end_of(*n));
            push_list(body, inner);
            break;
        }
        case NodeKind::ListComp:
        case NodeKind::SetComp:
        case NodeKind::DictComp:
        case NodeKind::GeneratorExp: {
            int inner = add_scope(Kind::Comprehension, scope);
            // List, set and generator forms have `elt`, dict forms have `key` and `value`;
            // whichever are missing are null and are skipped by `push`.
            push(n->child("elt"), inner);
            push(n->child("key"), inner);
            push(n->child("value"), inner);
            pyast::NodeList gens = n->list("generators");
            for (std::size_t i = 0; i < gens.size(); ++i) {
                const Node* g = gens[i];
                if (!g) continue;
                const Node* iter = g->child("iter");
                // The first iterable is evaluated outside, before the comprehension's scope.
                push(iter, i == 0 ? scope : inner);
                push(g->child("target"), inner);
                push_list(g->list("ifs"), inner);
                // The first iterable cuts a hole in the region. In `[_(x) for _ in _("ab")]` it
                // spans columns 15 to 22, so the comprehension gets 0 to 15 and 22 to 23, and the
                // call inside the hole resolves outside, where the loop's `_` does not reach.
                if (i == 0 && iter) {
                    add_region(inner, start_of(*n), start_of(*iter));
                    add_region(inner, end_of(*iter), end_of(*n));
                }
            }
            // Without a first iterable there is no hole to leave, so the whole expression becomes
            // one region.
            if (gens.empty() || !gens[0] || !gens[0]->child("iter")) add_region(inner, start_of(*n), end_of(*n));
            break;
        }
        case NodeKind::NamedExpr: {
            // The target is bound here and deliberately not pushed: the Name case would bind it in
            // the current scope, which is the wrong one when that scope is a comprehension.
            const Node* target = n->child("target");
            if (target && target->is(NodeKind::Name))
                bind(nearest_non_comprehension(scope), target->str_field("id").value_or(""), Binding::Throwaway,
                     target->lineno);
            push(n->child("value"), scope);
            break;
        }
        case NodeKind::Name: {
            auto ctx = n->ctx();
            // Loads bind nothing. `del _` counts as a throw-away, since the name no longer holds a
            // translation function afterwards.
            if (ctx == pyast::Ctx::Store || ctx == pyast::Ctx::Del) {
                Binding how = Binding::Throwaway;
                // `_: str` only annotates, while `_: str = f` binds like a plain assignment; bind
                // treats the first differently in functions and elsewhere.
                if (ctx == pyast::Ctx::Store && is_own_store(*n))
                    how = n->parent->is(NodeKind::AnnAssign) && n->parent->child("value") == nullptr
                              ? Binding::AnnotationOnly
                              : Binding::Own;
                bind(scope, n->str_field("id").value_or(""), how, n->lineno);
            }
            break;
        }
        case NodeKind::ExceptHandler:
            // The name is also deleted when the handler ends: a throw-away in any case.
            if (auto name = n->str_field("name")) bind(scope, *name, Binding::Throwaway, n->lineno);
            // A handler opens no scope, so its exception type and body are walked in the scope the
            // `try` stands in.
            n->for_each_child([&](const Node& c) { push(&c, scope); });
            break;
        case NodeKind::Import:
        case NodeKind::ImportFrom:
            for (const Node* alias : n->list("names")) {
                if (!alias) continue;
                // `import a.b` binds `a`, `import a.b as _` binds `_`, and `from m import b` binds
                // `b`.
                std::string_view name = alias->str_field("name").value_or("");
                std::string_view bound = alias->str_field("asname").value_or(
                    n->is(NodeKind::Import) ? name.substr(0, name.find('.')) : name);
                // A star import does not say which names it binds, so nothing is recorded for it.
                if (bound != "*") bind(scope, bound, Binding::Own, n->lineno);
            }
            break;
        case NodeKind::Global:
        case NodeKind::Nonlocal:
            declare(scope, *n, n->is(NodeKind::Global));
            break;
        // Every remaining kind passes its scope on unchanged. This is how names inside loops,
        // `with` blocks and nested expressions reach the cases above.
        default:
            n->for_each_child([&](const Node& c) { push(&c, scope); });
            break;
        }
    }
}

int TranslationScopes::scope_at(SourcePos pos) const {
    // The last region starting at or before pos, then out through the regions around it.
    auto it = std::upper_bound(regions_.begin(), regions_.end(), pos,
                               [](const SourcePos& p, const Region& r) { return p < r.start; });
    // Among regions with equal starts the deepest sorts last, so it is tried first. A position
    // before the first region gives -1 and skips the loop.
    int i = static_cast<int>(it - regions_.begin()) - 1;
    while (i >= 0 && !(pos < regions_[i].end)) i = regions_[i].enclosing;
    // Outside all regions the position belongs to the module, scope 0.
    return i >= 0 ? regions_[i].scope : 0;
}

// True when the name, looked up from this scope, stops at a scope other than the module's. The
// loop leaves out scope 0, so a name bound only by the module gives false.
bool TranslationScopes::resolves_locally(CallName name, int scope) const {
    const int k = static_cast<int>(name);
    for (bool innermost = true; scope > 0; scope = scopes_[scope].parent, innermost = false) {
        const Scope& s = scopes_[scope];
        // A class body's names are seen by that body only, never by the scopes inside it.
        if (s.kind == Kind::Class && !innermost) continue;
        const Facts& f = s.names[k];
        // This must come before the test of `bound`: with `global _` and `_ = f` in one function
        // both flags are set, and the name is still the module's.
        if (f.declared_global) return false;
        // `nonlocal` can only refer to a variable of an enclosing function, so it counts as local
        // without searching for that variable.
        if (f.declared_nonlocal || f.bound) return true;
    }
    return false;
}

bool TranslationScopes::needs_alias(CallName name, SourcePos pos) const {
    const int k = static_cast<int>(name);
    const int scope = scope_at(pos);
    // A use before the scope's own `global` or `nonlocal` statement is one CPython refuses.
    const Facts& own = scopes_[scope].names[k];
    // At module level such a statement does not call for an alias; apply_replacements_to_text
    // takes the names out of it with drop_module_global_names instead.
    if (scope > 0 && (own.declared_global || own.declared_nonlocal)) return true;
    // A throw-away store to the module's name affects calls everywhere, even in functions that
    // bind nothing, so `pos` plays no part in the first test.
    return throwaway_[k] || resolves_locally(name, scope);
}

// Answers only for identifiers beginning with `_lingwell`, as bind records no others; for the rest
// the result is empty whether or not they are bound. The lines follow the walk and are not sorted.
std::vector<std::int64_t> TranslationScopes::binding_lines(std::string_view identifier) const {
    std::vector<std::int64_t> lines;
    for (const auto& [name, line] : bindings_)
        if (name == identifier) lines.push_back(line);
    return lines;
}

// Parses the code to find the calls, then splices the alias over each function name, so `_("a")`
// becomes `_lingwell_gettext("a")` and `_(` inside a string stays as it is. An empty alias leaves
// that name alone.
std::string rename_translation_calls(std::string_view code, std::string_view gettext_alias,
                                     std::string_view ngettext_alias) {
    auto alias_for = [&](std::string_view name) -> std::string_view {
        if (name == "_") return gettext_alias;
        if (name == "_n") return ngettext_alias;
        return {};
    };
    // Wrapped in parentheses, so code over several lines parses as one expression.
    const std::string wrapped = "(" + normalise_line_ends(code) + "\n)";
    std::vector<std::pair<std::size_t, std::size_t>> names;  // offsets in `code`, name length
    try {
        // The line break before the closing parenthesis keeps a `#` comment at the end of the code
        // from swallowing it.
        pyast::Module tree = pyast::parse_module(wrapped);
        std::vector<std::size_t> starts = line_starts(wrapped);
        for (const Node* n : tree.walk()) {
            if (!n->is(NodeKind::Call)) continue;
            const Node* func = n->child("func");
            // Only a bare name qualifies; in `self._("a")` the function is an attribute and is
            // left alone.
            if (!func || !func->is(NodeKind::Name) || alias_for(func->str_field("id").value_or("")).empty()) continue;
            pyast::NodeList args = n->list("args");
            const Node* first = args.empty() ? nullptr : args[0];
            // The first argument must be a string or an f-string, so a call such as `_(x)` keeps
            // its name.
            const bool literal = first && ((first->is(NodeKind::Constant) && first->constant() &&
                                            first->constant()->is_str()) ||
                                           first->is(NodeKind::JoinedStr));
            if (!literal || func->lineno < 1 || static_cast<std::size_t>(func->lineno) > starts.size()) continue;
            std::size_t at = starts[static_cast<std::size_t>(func->lineno - 1)] + static_cast<std::size_t>(func->col_offset);
            if (at == 0) continue;
            // One byte is taken off for the added opening parenthesis: for `_("a")` the name is at
            // offset 1 in the wrapped text and 0 in `code`. The test above keeps this from
            // wrapping below zero.
            names.emplace_back(at - 1, func->str_field("id")->size());
        }
    } catch (const pyast::SyntaxError&) {
        // Code that does not parse still gets its leading call renamed, recognised by its first
        // bytes; calls further in are not looked for. A length of 0 means the code opens with
        // neither call.
        names.clear();
        std::size_t len = code.substr(0, 3) == "_n(" ? 2 : code.substr(0, 2) == "_(" ? 1 : 0;
        if (len) names.emplace_back(0, len);
    } catch (const pyast::ValueError&) {
        return std::string(code);
    }
    // The parsed copy has its line ends normalised; `code` keeps its own, so offsets are only
    // trusted when both agree.
    if (normalise_line_ends(code) != code) {
        std::size_t len = code.substr(0, 3) == "_n(" ? 2 : code.substr(0, 2) == "_(" ? 1 : 0;
        names.clear();
        if (len) names.emplace_back(0, len);
    }
    // The splice below only moves forward, so the offsets must ascend, which the order of the tree
    // walk does not promise.
    std::sort(names.begin(), names.end());
    std::string out;
    std::size_t pos = 0;
    for (const auto& [at, len] : names) {
        if (at < pos || at + len > code.size()) continue;
        std::string_view name = code.substr(at, len);
        // Needed for the entries found by prefix, which were added without asking whether an alias
        // exists; with an empty one the name would simply vanish from the code.
        if (alias_for(name).empty()) continue;
        out += code.substr(pos, at - pos);
        out += alias_for(name);
        pos = at + len;
    }
    out += code.substr(pos);
    return out;
}

// Collects names bound by the end of the list whichever branch ran. It errs towards leaving names
// out: a `for` or `while` adds nothing, as its body may not run. Nested blocks are handled by
// recursion.
std::set<std::string, std::less<>> surely_bound_names(pyast::NodeList statements) {
    std::set<std::string, std::less<>> bound;
    // Unpacks nested targets, so `(a, [b, *c]) = v` adds a, b and c. Attributes and subscripts
    // bind no name and fall through, as does the null of a `with` item that has no `as`.
    auto targets = [&bound](const Node* target) {
        std::vector<const Node*> todo{target};
        while (!todo.empty()) {
            const Node* t = todo.back();
            todo.pop_back();
            if (!t) continue;
            if (t->is(NodeKind::Name)) bound.emplace(t->str_field("id").value_or(""));
            else if (t->is(NodeKind::Tuple) || t->is(NodeKind::List))
                for (const Node* e : t->list("elts")) todo.push_back(e);
            else if (t->is(NodeKind::Starred))
                todo.push_back(t->child("value"));
        }
    };
    // std::set_intersection needs both inputs sorted by the same order, which the two sets
    // provide.
    auto both = [](const std::set<std::string, std::less<>>& a, const std::set<std::string, std::less<>>& b) {
        std::set<std::string, std::less<>> out;
        std::set_intersection(a.begin(), a.end(), b.begin(), b.end(), std::inserter(out, out.end()));
        return out;
    };
    for (const Node* s : statements) {
        if (!s) continue;
        switch (s->kind) {
        case NodeKind::Assign:
            for (const Node* t : s->list("targets")) targets(t);
            break;
        case NodeKind::AnnAssign:
            if (s->child("value")) targets(s->child("target"));
            break;
        case NodeKind::Import:
        case NodeKind::ImportFrom:
            for (const Node* alias : s->list("names")) {
                if (!alias) continue;
                std::string_view name = alias->str_field("name").value_or("");
                std::string_view as = alias->str_field("asname").value_or(
                    s->is(NodeKind::Import) ? name.substr(0, name.find('.')) : name);
                if (as != "*") bound.emplace(as);
            }
            break;
        case NodeKind::FunctionDef:
        case NodeKind::AsyncFunctionDef:
        case NodeKind::ClassDef:
            bound.emplace(s->str_field("name").value_or(""));
            break;
        case NodeKind::If: {
            pyast::NodeList orelse = s->list("orelse");
            // Without an `else` the condition may be false and nothing is certain. An `elif` is an
            // If inside `orelse`, so the recursion requires every branch to bind the name.
            if (!orelse.empty())
                for (const auto& name : both(surely_bound_names(s->list("body")), surely_bound_names(orelse)))
                    bound.insert(name);
            break;
        }
        case NodeKind::With:
        case NodeKind::AsyncWith:
            for (const Node* item : s->list("items"))
                if (item) targets(item->child("optional_vars"));
            for (const auto& name : surely_bound_names(s->list("body"))) bound.insert(name);
            break;
        case NodeKind::Try: {
            auto names = surely_bound_names(s->list("body"));
            // Any handler may be the path taken, so each one narrows the set: `_` survives an
            // import in the body with `_ = str` in the handler, but not with `pass` there. Names
            // bound in the `else` part are left out, as it is skipped after an exception.
            for (const Node* h : s->list("handlers"))
                if (h) names = both(names, surely_bound_names(h->list("body")));
            for (const auto& name : names) bound.insert(name);
            for (const auto& name : surely_bound_names(s->list("finalbody"))) bound.insert(name);
            break;
        }
        case NodeKind::Delete: {
            std::set<std::string, std::less<>> gone;
            // `targets` writes into `bound`, so the set is moved aside to collect the deleted
            // names on their own. With `_` and `a` bound, `del _` gives gone = {_, a}, deleted =
            // {_}, and `a` is put back.
            std::swap(gone, bound);
            for (const Node* t : s->list("targets")) targets(t);
            std::set<std::string, std::less<>> deleted;
            std::swap(deleted, bound);
            for (const auto& name : gone)
                if (!deleted.count(name)) bound.insert(name);
            break;
        }
        default:
            break;
        }
    }
    return bound;
}

// Module-level names are global anyway, so shortening these statements does not change what a name
// refers to. Text that does not parse comes back unchanged.
std::string drop_module_global_names(std::string_view text, const std::set<std::string, std::less<>>& names) {
    std::optional<pyast::Module> tree;
    try {
        tree.emplace(pyast::parse_module(normalise_line_ends(text)));
    } catch (const pyast::SyntaxError&) {
        return std::string(text);
    } catch (const pyast::ValueError&) {
        return std::string(text);
    }
    // Positions are rebuilt from line and column against `text` itself, so line ends of another
    // length in the parsed copy do not shift them.
    const std::vector<std::size_t> starts = line_starts(text);
    auto offset = [&](std::int64_t line, std::int64_t col) -> std::size_t {
        if (line < 1 || static_cast<std::size_t>(line) > starts.size()) return std::string_view::npos;
        return starts[static_cast<std::size_t>(line - 1)] + static_cast<std::size_t>(col);
    };
    struct Edit {
        std::size_t start, end;
        std::string text;
    };
    std::vector<Edit> edits;
    for (const Node* n : tree->walk()) {
        if (!n->is(NodeKind::Global)) continue;
        // A `global` inside a top-level `if` or loop is still at module level; one inside a
        // function or class has a scope of its own to govern and is kept.
        bool module_level = true;
        for (const Node* a = n->parent; a && module_level; a = a->parent)
            module_level = !(a->is(NodeKind::FunctionDef) || a->is(NodeKind::AsyncFunctionDef) ||
                             a->is(NodeKind::ClassDef));
        if (!module_level) continue;
        std::size_t start = offset(n->lineno, n->col_offset), end = offset(n->end_lineno, n->end_col_offset);
        if (start == std::string_view::npos || end == std::string_view::npos || end > text.size() ||
            start > end)
            continue;
        std::vector<std::string_view> kept;
        bool dropped = false;
        for (std::string_view name : n->ident_list("names")) {
            if (names.count(name)) dropped = true;
            else kept.push_back(name);
        }
        if (!dropped) continue;
        // `global _, x` without `_` becomes `global x`. When no name is left, `pass` takes its
        // place, because the statement may be the only one in its block.
        std::string replacement = kept.empty() ? "pass" : "global ";
        for (std::size_t i = 0; i < kept.size(); ++i) {
            if (i) replacement += ", ";
            replacement += kept[i];
        }
        edits.push_back({start, end, std::move(replacement)});
    }
    // Edits are applied front to back, copying the text between them, so they must be in order of
    // their start.
    std::sort(edits.begin(), edits.end(), [](const Edit& a, const Edit& b) { return a.start < b.start; });
    std::string out;
    std::size_t pos = 0;
    for (const Edit& e : edits) {
        if (e.start < pos) continue;
        out += text.substr(pos, e.start - pos);
        out += e.text;
        pos = e.end;
    }
    out += text.substr(pos);
    return out;
}

// This is a plain split, not a Python tokeniser: keywords and words in strings or comments are
// included. `import gettext as g` yields import, gettext, as and g. The extra words cost nothing
// where the set only picks names to drop from module-level `global` statements.
std::set<std::string, std::less<>> identifier_words(std::string_view text) {
    std::set<std::string, std::less<>> words;
    std::size_t i = 0;
    while (i < text.size()) {
        if (!is_identifier_byte(text[i])) {
            ++i;
            continue;
        }
        std::size_t j = i;
        while (j < text.size() && is_identifier_byte(text[j])) ++j;
        words.emplace(text.substr(i, j - i));
        i = j;
    }
    return words;
}

}  // namespace lingwell::output
