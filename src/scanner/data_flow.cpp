// The value flow of the data-use rule. While the scanner visits a module, every place where a
// literal, a name or an attribute hands its value on becomes an edge: into a name it is assigned
// to (tuple unpacking and loop targets over displays element by element), into a parameter of
// whatever project function a call names, into a data use, or into a widget or dialog. Names are
// resolved to the module's symbols once its visit is over. Over the project, the edges of all
// modules form one graph whose nodes are symbols and attribute names; what reaches a data use,
// and what reaches the interface, is found by two walks against the edges, so the work stays
// linear in the number of edges and the result depends only on the discovery order of files.
#include "scanner/data_flow.hpp"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <unordered_map>
#include <unordered_set>

#include "app/i18n.hpp"
#include "scanner/data_use.hpp"
#include "scanner/rules.hpp"
#include "scanner/scanner.hpp"
#include "scanner/tables.hpp"
#include "scanner/text_case.hpp"
#include "scanner/tree.hpp"
#include "text/format.hpp"

namespace lingwell::scanner {

using pyast::Kind;
using pyast::Node;

namespace {

constexpr int For_target = tree::field<Kind::For>("target");
constexpr int For_iter = tree::field<Kind::For>("iter");
constexpr int AsyncFor_target = tree::field<Kind::AsyncFor>("target");
constexpr int AsyncFor_iter = tree::field<Kind::AsyncFor>("iter");
constexpr int comprehension_target = tree::field<Kind::comprehension>("target");
constexpr int AugAssign_target = tree::field<Kind::AugAssign>("target");
constexpr int AugAssign_value = tree::field<Kind::AugAssign>("value");
constexpr int AnnAssign_value = tree::field<Kind::AnnAssign>("value");
constexpr int NamedExpr_target = tree::field<Kind::NamedExpr>("target");
constexpr int NamedExpr_value = tree::field<Kind::NamedExpr>("value");
constexpr int Set_elts = tree::field<Kind::Set>("elts");
constexpr int Subscript_value = tree::field<Kind::Subscript>("value");
constexpr int Starred_value = tree::field<Kind::Starred>("value");
constexpr int Compare_left = tree::field<Kind::Compare>("left");
constexpr int Compare_comparators = tree::field<Kind::Compare>("comparators");
constexpr int FunctionDef_args = tree::field<Kind::FunctionDef>("args");
constexpr int FunctionDef_decorators = tree::field<Kind::FunctionDef>("decorator_list");
constexpr int AsyncFunctionDef_args = tree::field<Kind::AsyncFunctionDef>("args");
constexpr int AsyncFunctionDef_decorators = tree::field<Kind::AsyncFunctionDef>("decorator_list");
constexpr int ClassDef_name = tree::field<Kind::ClassDef>("name");
constexpr int arguments_posonlyargs = tree::field<Kind::arguments>("posonlyargs");
constexpr int arguments_args = tree::field<Kind::arguments>("args");
constexpr int arguments_vararg = tree::field<Kind::arguments>("vararg");
constexpr int arguments_kwonlyargs = tree::field<Kind::arguments>("kwonlyargs");
constexpr int arguments_kwarg = tree::field<Kind::arguments>("kwarg");
constexpr int arg_arg = tree::field<Kind::arg>("arg");
constexpr int Import_names = tree::field<Kind::Import>("names");
constexpr int ImportFrom_level = tree::field<Kind::ImportFrom>("level");
constexpr int Global_names = tree::field<Kind::Global>("names");
constexpr int Nonlocal_names = tree::field<Kind::Nonlocal>("names");
constexpr int ExceptHandler_name = tree::field<Kind::ExceptHandler>("name");

// Calls whose text goes to the console or a log: beside a data use they do not make a value text.
constexpr std::array<std::string_view, 5> CONSOLE_OR_LOG_CALL_NAMES = {"print", "input", "LogMessage", "LogError",
                                                                       "LogWarning"};
// Methods and functions that hand on the value of their arguments as part of their result.
constexpr std::array<std::string_view, 4> VALUE_BUILDING_CALL_NAMES = {"format", "format_map", "join", "str"};

constexpr std::uint32_t kNone = 0xFFFFFFFFu;

enum class RefKind : std::uint8_t { Literal, Name, Symbol, Attr, Call, Data, Iface };
struct Ref {
    RefKind kind;
    std::uint32_t index;
};
struct Edge {
    Ref from;
    Ref to;
};

struct CallSite {
    std::uint32_t name;      // callee name (a plain name, or the attribute of `x.m`)
    std::uint32_t receiver;  // the plain name `x` of `x.m(...)`, else kNone
    std::uint32_t keyword;   // the keyword the value is passed through, else kNone
    std::int32_t position;   // the positional index, else -1
    bool method;             // called as `x.m(...)`
};

struct FunctionFacts {
    std::uint32_t name;
    std::uint32_t class_name;  // kNone outside a class body
    bool skip_first;           // a method called through its instance or class
    std::uint32_t positional;  // how many of `params` take positional arguments
    std::vector<std::uint32_t> param_names;
    std::vector<std::uint32_t> params;  // symbols (pending names until the module is finished)
};

struct ImportFacts {
    std::uint32_t local;
    std::uint32_t module;  // kNone for a relative import of the package itself
    std::uint32_t name;    // kNone: the module itself
    std::int32_t level;
};

struct LiteralFacts {
    std::uint32_t finding;
    std::uint32_t edges_begin = 0, edges_end = 0;
    std::uint32_t group = kNone;       // the display it is an element of
    std::uint32_t seed_label = kNone;  // the use where it stands, when the rule found one there
    bool open = false;                 // the data-use rule found no use where it stands
    bool passed_on = false;            // an argument of a call that is no widget or dialog
    bool beside_own_label = false;     // beside a `_()` of the same text in one display
};

struct DataText {
    std::string text;
    std::uint32_t label;
};

}  // namespace

struct FileFlowFacts {
    std::vector<std::string> names;   // identifiers the facts name
    std::vector<std::string> labels;  // data uses, in the interface language
    std::uint32_t symbols = 0;
    std::vector<Edge> edges;  // from Literal, Symbol or Attr to Symbol, Attr, Call, Data or Iface
    std::vector<CallSite> calls;
    std::vector<FunctionFacts> functions;
    std::vector<ImportFacts> imports;
    std::vector<LiteralFacts> literals;
    std::vector<DataText> data_texts;
    std::string module;  // dotted module name
    bool package = false;  // an __init__ module
};

void FileFlowFactsDeleter::operator()(FileFlowFacts* facts) const noexcept { delete facts; }

namespace {

struct ViewHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
};

struct ScopedName {
    std::uint32_t scope;
    std::string_view name;
    bool operator==(const ScopedName&) const = default;
};
struct ScopedNameHash {
    std::size_t operator()(const ScopedName& k) const noexcept {
        return std::hash<std::string_view>{}(k.name) ^ (static_cast<std::size_t>(k.scope) * 0x9E3779B97F4A7C15ull);
    }
};

bool is_display(const Node& n) { return n.kind == Kind::Tuple || n.kind == Kind::List; }

pyast::NodeList elements(const Node& n) {
    switch (n.kind) {
    case Kind::Tuple: return tree::list_at(n, tree::Tuple_elts);
    case Kind::List: return tree::list_at(n, tree::List_elts);
    case Kind::Set: return tree::list_at(n, Set_elts);
    default: return {};
    }
}

// The index of `child` among `list`, found by position (elements stand in source order).
std::int32_t index_in(pyast::NodeList list, const Node* child) {
    if (!child) return -1;
    if (child->has_position) {
        auto before = [child](const Node* n) {
            return n && (n->lineno < child->lineno || (n->lineno == child->lineno && n->col_offset < child->col_offset));
        };
        const auto it = std::partition_point(list.begin(), list.end(), before);
        if (it != list.end() && *it == child) return static_cast<std::int32_t>(it - list.begin());
    }
    const auto it = std::find(list.begin(), list.end(), child);
    return it == list.end() ? -1 : static_cast<std::int32_t>(it - list.begin());
}

bool interface_call(std::string_view name) {
    return (in_table(TRANSLATABLE_CALL_NAMES, name) && !in_table(CONSOLE_OR_LOG_CALL_NAMES, name)) ||
           in_table(TEXT_RENDER_CALL_NAMES, name);
}
bool interface_keyword(std::string_view keyword) {
    return keyword != "name" && in_table(TRANSLATABLE_KEYWORDS, keyword);
}

// Whether a call builds its result from the value of its arguments (`"{}".format(x)`,
// `sep.join(lines)`, `str(x)`); `os.path.join` and alike are uses of their own.
bool builds_value(const Node& call) {
    const Node* f = tree::node_at(call, tree::Call_func);
    if (!f) return false;
    if (f->kind == Kind::Name) return tree::name_id(*f) == "str";
    if (f->kind != Kind::Attribute || !in_table(VALUE_BUILDING_CALL_NAMES, tree::attribute_attr(*f))) return false;
    const Node* receiver = tree::node_at(*f, tree::Attribute_value);
    if (!receiver) return false;
    if (receiver->kind == Kind::Name) return !in_table(DATA_MODULE_NAMES, tree::name_id(*receiver));
    return tree::str_constant(*receiver) != nullptr || receiver->kind == Kind::JoinedStr;
}

// Whether `parent` hands the value of its child `c` on as its own value.
bool carries(const Node& parent, const Node& c) {
    switch (parent.kind) {
    case Kind::Tuple:
    case Kind::List:
    case Kind::Set:
    case Kind::BinOp:
    case Kind::BoolOp:
    case Kind::JoinedStr:
    case Kind::Starred: return true;
    case Kind::IfExp: return tree::node_at(parent, tree::IfExp_test) != &c;
    case Kind::FormattedValue: return tree::node_at(parent, tree::FormattedValue_value) == &c;
    case Kind::Subscript: return tree::node_at(parent, Subscript_value) == &c;
    case Kind::Attribute: {
        const Node* call = parent.parent;
        return call && call->kind == Kind::Call && tree::node_at(*call, tree::Call_func) == &parent &&
               in_table(VALUE_KEEPING_STRING_METHODS, tree::attribute_attr(parent));
    }
    case Kind::Call: return tree::node_at(parent, tree::Call_func) != &c && builds_value(parent);
    case Kind::keyword: return parent.parent && parent.parent->kind == Kind::Call && builds_value(*parent.parent);
    default: return false;
    }
}

// Where a value is handed on: the outermost expression that carries it, and which element of
// that display (and of the display within it) holds the value, -1 where it is none.
struct Landing {
    const Node* carrier;
    std::int32_t index[2] = {-1, -1};
};

constexpr int kClimbLimit = 64;

// The ancestor facts' carrier already covers the expressions the place rule follows; from
// there a few more steps are taken (formatting calls, f-string fields, subscripts).
Landing landing_of(const Node& site, const Node* known_carrier) {
    const Node* c = known_carrier ? known_carrier : &site;
    for (int steps = 0; steps < kClimbLimit && c->parent && carries(*c->parent, *c); ++steps) c = c->parent;
    Landing out{c};
    if (c == &site) return out;
    // The two nodes below the carrier on the way to the site.
    const Node* below = nullptr;
    const Node* below2 = nullptr;
    const Node* n = &site;
    for (int steps = 0; n && n != c && steps < kClimbLimit; ++steps) {
        below2 = below;
        below = n;
        n = n->parent;
    }
    if (n != c) return out;
    // `below` is the carrier's child on the way to the site, `below2` that child's child.
    if (is_display(*c) || c->kind == Kind::Set) out.index[0] = index_in(elements(*c), below);
    if (below2 && is_display(*below)) out.index[1] = index_in(elements(*below), below2);
    return out;
}

}  // namespace

struct FlowCollector::Impl {
    const std::set<std::string, std::less<>>& translation_names;
    std::unique_ptr<FileFlowFacts> facts = std::make_unique<FileFlowFacts>();

    std::unordered_map<std::string, std::uint32_t, ViewHash, std::equal_to<>> name_ids;
    std::unordered_map<std::string, std::uint32_t, ViewHash, std::equal_to<>> label_ids;

    // Scopes: 0 the module, then one per function, in the order met.
    struct Scope {
        std::uint32_t parent;
        std::vector<std::string_view> globals;
        std::vector<std::string_view> nonlocals;
    };
    std::vector<Scope> scopes{Scope{0, {}, {}}};
    std::unordered_map<const Node*, std::uint32_t> function_scopes;
    const Node* last_function = nullptr;
    std::uint32_t last_scope = 0;

    struct Pending {
        std::uint32_t scope;
        std::string_view name;
        bool store;
        bool assigned = false;  // a store by assignment, loop or unpacking (exported at module level)
    };
    std::vector<Pending> pending;

    const Node* last_literal_node = nullptr;
    std::uint32_t last_literal = kNone;
    std::vector<const Node*> literal_nodes;
    std::unordered_map<const Node*, std::uint32_t> groups;  // display -> group
    std::vector<const Node*> group_nodes;
    std::unordered_set<std::string_view> data_texts_seen;

    std::vector<Ref> targets;  // scratch: where the current site's value goes

    explicit Impl(const std::set<std::string, std::less<>>& names) : translation_names(names) {}

    std::uint32_t name_id(std::string_view name) {
        auto it = name_ids.find(name);
        if (it != name_ids.end()) return it->second;
        const auto id = static_cast<std::uint32_t>(facts->names.size());
        facts->names.emplace_back(name);
        name_ids.emplace(std::string(name), id);
        return id;
    }

    std::uint32_t label_id(const std::string& label) {
        auto it = label_ids.find(label);
        if (it != label_ids.end()) return it->second;
        const auto id = static_cast<std::uint32_t>(facts->labels.size());
        facts->labels.push_back(label);
        label_ids.emplace(label, id);
        return id;
    }

    std::uint32_t scope_of(const Node* function) {
        if (!function) return 0;
        if (function == last_function) return last_scope;
        auto it = function_scopes.find(function);
        const std::uint32_t s = it == function_scopes.end() ? 0 : it->second;
        last_function = function;
        last_scope = s;
        return s;
    }

    std::uint32_t pend(std::uint32_t scope, std::string_view name, bool store, bool assigned = false) {
        pending.push_back(Pending{scope, name, store, assigned});
        return static_cast<std::uint32_t>(pending.size() - 1);
    }

    void add_function(const Node& def, const AncestorFacts& f) {
        const bool async = def.kind == Kind::AsyncFunctionDef;
        const auto scope = static_cast<std::uint32_t>(scopes.size());
        scopes.push_back(Scope{scope_of(f.function), {}, {}});
        function_scopes.emplace(&def, scope);
        FunctionFacts fn;
        fn.name = name_id(tree::ident_at(def, async ? tree::AsyncFunctionDef_name : tree::FunctionDef_name));
        const bool method = def.parent && def.parent->kind == Kind::ClassDef;
        fn.class_name = method ? name_id(tree::ident_at(*def.parent, ClassDef_name)) : kNone;
        bool is_static = false;
        for (const Node* d : tree::list_at(def, async ? AsyncFunctionDef_decorators : FunctionDef_decorators))
            if (d && d->kind == Kind::Name && tree::name_id(*d) == "staticmethod") is_static = true;
        fn.skip_first = method && !is_static;
        const Node* args = tree::node_at(def, async ? AsyncFunctionDef_args : FunctionDef_args);
        if (args) {
            auto add_param = [&](const Node* a) {
                if (!a) return;
                const std::string_view n = tree::ident_at(*a, arg_arg);
                fn.param_names.push_back(name_id(n));
                fn.params.push_back(pend(scope, n, true));
            };
            for (const Node* a : tree::list_at(*args, arguments_posonlyargs)) add_param(a);
            for (const Node* a : tree::list_at(*args, arguments_args)) add_param(a);
            fn.positional = static_cast<std::uint32_t>(fn.params.size());
            for (const Node* a : tree::list_at(*args, arguments_kwonlyargs)) add_param(a);
            for (int field : {arguments_vararg, arguments_kwarg})
                if (const Node* a = tree::node_at(*args, field)) pend(scope, tree::ident_at(*a, arg_arg), true);
        }
        facts->functions.push_back(std::move(fn));
    }

    void add_imports(const Node& node, const AncestorFacts& f) {
        const std::uint32_t scope = scope_of(f.function);
        const bool from = node.kind == Kind::ImportFrom;
        const std::string_view module = from ? tree::ident_at(node, tree::ImportFrom_module) : std::string_view{};
        const auto level = from ? static_cast<std::int32_t>(node.slot(ImportFrom_level).integer) : 0;
        for (const Node* alias : tree::list_at(node, from ? tree::ImportFrom_names : Import_names)) {
            if (!alias) continue;
            const std::string_view name = tree::ident_at(*alias, tree::alias_name);
            if (name == "*") continue;
            const std::string_view as = tree::ident_at(*alias, tree::alias_asname);
            std::string_view local = as;
            if (local.empty()) local = from ? name : name.substr(0, name.find('.'));
            pend(scope, local, true);
            ImportFacts imp{name_id(local), kNone, kNone, level};
            if (from) {
                imp.module = module.empty() ? kNone : name_id(module);
                imp.name = name_id(name);
            } else {
                imp.module = name_id(as.empty() ? local : name);
            }
            facts->imports.push_back(imp);
        }
    }

    // The value goes into the assignment target `t`; `value` is the part of the assigned
    // expression that stands for `t` (a display element by element), `level` how deep.
    void bind(const Node& t, const Node* value, int level, const Landing& l, std::uint32_t scope, bool class_body) {
        switch (t.kind) {
        case Kind::Name:
            if (class_body) targets.push_back(Ref{RefKind::Attr, name_id(tree::name_id(t))});
            else targets.push_back(Ref{RefKind::Name, pend(scope, tree::name_id(t), true, true)});
            return;
        case Kind::Attribute: targets.push_back(Ref{RefKind::Attr, name_id(tree::attribute_attr(t))}); return;
        case Kind::Starred:
            if (const Node* v = tree::node_at(t, Starred_value)) bind(*v, nullptr, 2, l, scope, class_body);
            return;
        case Kind::Tuple:
        case Kind::List: {
            const pyast::NodeList ts = elements(t);
            if (value && is_display(*value) && level < 2 && l.index[level] >= 0) {
                const pyast::NodeList vs = elements(*value);
                const auto i = static_cast<std::size_t>(l.index[level]);
                if (vs.size() == ts.size() && i < ts.size() && ts[i] && ts[i]->kind != Kind::Starred) {
                    bind(*ts[i], vs[i], level + 1, l, scope, class_body);
                    return;
                }
            }
            if (value && is_display(*value)) return;  // no element known for the value: none
            for (const Node* e : ts)
                if (e) bind(*e, nullptr, 2, l, scope, class_body);
            return;
        }
        default: return;
        }
    }

    // Where the value of `site` lands: into `targets`. Returns whether it is passed on as an
    // argument of a call.
    bool land(const Node& site, const AncestorFacts& f, std::string_view text, bool name_site) {
        const Landing l = landing_of(site, f.carrier);
        const Node& c = *l.carrier;
        const Node* p = c.parent;
        if (!p) return false;
        if (auto use = data_use_at(c, text)) {
            if (!(name_site && p->kind == Kind::Compare && trivial_comparison(*p))) {
                targets.push_back(Ref{RefKind::Data, label_id(*use)});
                return false;
            }
        }
        const std::uint32_t scope = scope_of(f.function);
        switch (p->kind) {
        case Kind::Call: {
            if (tree::node_at(*p, tree::Call_func) == &c || c.kind == Kind::Starred) return false;
            const std::int32_t position = index_in(tree::list_at(*p, tree::Call_args), &c);
            return call_target(*p, position, {});
        }
        case Kind::keyword: {
            const std::string_view keyword = tree::ident_at(*p, tree::keyword_arg);
            const Node* call = p->parent;
            if (keyword.empty() || !call || call->kind != Kind::Call) return false;
            if (interface_keyword(keyword)) {
                targets.push_back(Ref{RefKind::Iface, 0});
                return false;
            }
            return call_target(*call, -1, keyword);
        }
        case Kind::Assign: {
            if (tree::node_at(*p, tree::Assign_value) != &c) return false;
            const bool class_body = p->parent && p->parent->kind == Kind::ClassDef;
            for (const Node* t : tree::list_at(*p, tree::Assign_targets))
                if (t) bind(*t, &c, 0, l, scope, class_body);
            return false;
        }
        case Kind::AnnAssign:
            if (tree::node_at(*p, AnnAssign_value) == &c)
                if (const Node* t = tree::node_at(*p, tree::AnnAssign_target))
                    bind(*t, &c, 0, l, scope, p->parent && p->parent->kind == Kind::ClassDef);
            return false;
        case Kind::AugAssign:
            if (tree::node_at(*p, AugAssign_value) == &c)
                if (const Node* t = tree::node_at(*p, AugAssign_target)) bind(*t, nullptr, 2, l, scope, false);
            return false;
        case Kind::NamedExpr:
            if (tree::node_at(*p, NamedExpr_value) == &c)
                if (const Node* t = tree::node_at(*p, NamedExpr_target)) bind(*t, nullptr, 2, l, scope, false);
            return false;
        case Kind::For:
        case Kind::AsyncFor:
        case Kind::comprehension: {
            const int iter_field = p->kind == Kind::For        ? For_iter
                                   : p->kind == Kind::AsyncFor ? AsyncFor_iter
                                                               : tree::comprehension_iter;
            const int target_field = p->kind == Kind::For        ? For_target
                                     : p->kind == Kind::AsyncFor ? AsyncFor_target
                                                                 : comprehension_target;
            if (tree::node_at(*p, iter_field) != &c) return false;
            const Node* t = tree::node_at(*p, target_field);
            if (!t) return false;
            if (is_display(c) || c.kind == Kind::Set) {
                // One element of the display stands for the target.
                const pyast::NodeList es = elements(c);
                if (l.index[0] < 0 || static_cast<std::size_t>(l.index[0]) >= es.size()) return false;
                Landing inner{&c, {l.index[1], -1}};
                bind(*t, es[static_cast<std::size_t>(l.index[0])], 0, inner, scope, false);
            } else if (t->kind == Kind::Name) {
                bind(*t, nullptr, 2, l, scope, false);
            }
            return false;
        }
        default: return false;
        }
    }

    // `x is None`, `x == ""` and alike test for a missing value, not a value.
    static bool trivial_comparison(const Node& compare) {
        for (pyast::Op op : compare.ops())
            if (op == pyast::Op::Is || op == pyast::Op::IsNot) return true;
        auto trivial = [](const Node* n) {
            if (!n || n->kind != Kind::Constant) return false;
            const pyast::ConstantValue& v = n->slot(tree::Constant_value).constant;
            return v.type == pyast::ConstType::None || (v.type == pyast::ConstType::Str && v.size == 0);
        };
        if (trivial(tree::node_at(compare, Compare_left))) return true;
        for (const Node* n : tree::list_at(compare, Compare_comparators))
            if (trivial(n)) return true;
        return false;
    }

    bool call_target(const Node& call, std::int32_t position, std::string_view keyword) {
        const Node* func = tree::node_at(call, tree::Call_func);
        if (!func) return false;
        const std::string_view name = call_name(call);
        if (name.empty()) return false;
        if (interface_call(name) || (func->kind == Kind::Name && translation_names.count(name)) ||
            is_known_gettext_method_name(name)) {
            targets.push_back(Ref{RefKind::Iface, 0});
            return false;
        }
        if (in_table(CONSOLE_OR_LOG_CALL_NAMES, name)) return false;
        CallSite site{name_id(name), kNone, keyword.empty() ? kNone : name_id(keyword), position,
                      func->kind == Kind::Attribute};
        if (site.method) {
            const Node* receiver = tree::node_at(*func, tree::Attribute_value);
            if (receiver && receiver->kind == Kind::Name) site.receiver = name_id(tree::name_id(*receiver));
        }
        facts->calls.push_back(site);
        targets.push_back(Ref{RefKind::Call, static_cast<std::uint32_t>(facts->calls.size() - 1)});
        return true;
    }

    void emit(Ref from) {
        for (const Ref& to : targets) facts->edges.push_back(Edge{from, to});
        targets.clear();
    }

    void name_site(const Node& n, const AncestorFacts& f) {
        targets.clear();
        land(n, f, {}, true);
        if (targets.empty()) return;
        emit(Ref{RefKind::Name, pend(scope_of(f.function), tree::name_id(n), false)});
    }

    void attribute_site(const Node& n, const AncestorFacts& f) {
        targets.clear();
        land(n, f, {}, true);
        if (targets.empty()) return;
        emit(Ref{RefKind::Attr, name_id(tree::attribute_attr(n))});
    }

    // A literal where it stands: a dictionary key, subscript or compared value gives its text
    // a use for the whole project.
    void text_use(const Node& literal, const AncestorFacts& f, std::string_view text) {
        const Node* c = f.carrier ? f.carrier : &literal;
        const Node* p = c->parent;
        if (!p) return;
        const char* use = nullptr;
        if (p->kind == Kind::Compare) use = "comparison operand";
        else if (p->kind == Kind::Index && p->parent && p->parent->kind == Kind::Subscript) use = "subscript index";
        else if (p->kind == Kind::Dict && is_key_of(*p, *c)) use = "dictionary key";
        if (!use || text.empty() || !data_texts_seen.insert(text).second) return;
        facts->data_texts.push_back(DataText{std::string(text), label_id(_(use))});
    }

    void literal_site(const Node& n, const AncestorFacts& f, std::string_view text) {
        LiteralFacts& lit = facts->literals[last_literal];
        targets.clear();
        lit.passed_on = land(n, f, text, false);
        lit.edges_begin = static_cast<std::uint32_t>(facts->edges.size());
        emit(Ref{RefKind::Literal, last_literal});
        lit.edges_end = static_cast<std::uint32_t>(facts->edges.size());
        if (!lit.open) {
            const Node* c = f.carrier ? f.carrier : &n;
            if (auto use = data_use_at(*c, text)) lit.seed_label = label_id(*use);
        }
        if (n.parent && (is_display(*n.parent))) {
            auto [it, fresh] = groups.emplace(n.parent, static_cast<std::uint32_t>(group_nodes.size()));
            if (fresh) group_nodes.push_back(n.parent);
            lit.group = it->second;
        }
    }

    void see(const Node& n, const AncestorFacts& f) {
        switch (n.kind) {
        case Kind::Name:
            if (n.ctx() == pyast::Ctx::Load) {
                name_site(n, f);
            } else if (n.ctx() == pyast::Ctx::Store) {
                const bool class_body = f.statement && f.statement->parent && f.statement->parent->kind == Kind::ClassDef;
                if (!class_body) pend(scope_of(f.function), tree::name_id(n), true);
            }
            return;
        case Kind::Attribute:
            if (n.ctx() == pyast::Ctx::Load) attribute_site(n, f);
            return;
        case Kind::Constant: {
            const pyast::ConstantValue* v = tree::str_constant(n);
            if (!v) return;
            if (&n == last_literal_node) literal_site(n, f, v->text());
            text_use(n, f, v->text());
            return;
        }
        case Kind::JoinedStr:
            if (&n == last_literal_node) literal_site(n, f, {});
            return;
        case Kind::FunctionDef:
        case Kind::AsyncFunctionDef: add_function(n, f); return;
        case Kind::Import:
        case Kind::ImportFrom: add_imports(n, f); return;
        case Kind::Global:
        case Kind::Nonlocal: {
            Scope& s = scopes[scope_of(f.function)];
            const pyast::IdentSpan ids = n.slot(n.kind == Kind::Global ? Global_names : Nonlocal_names).idents;
            for (std::uint32_t i = 0; i < ids.size; ++i)
                (n.kind == Kind::Global ? s.globals : s.nonlocals).push_back(ids.data[i].view());
            return;
        }
        case Kind::ExceptHandler:
            if (tree::ident_present(n, ExceptHandler_name))
                pend(scope_of(f.function), tree::ident_at(n, ExceptHandler_name), true);
            return;
        default: return;
        }
    }

    static bool declared(const std::vector<std::string_view>& names, std::string_view name) {
        return std::find(names.begin(), names.end(), name) != names.end();
    }

    FileFlowFactsPtr finish() {
        // Stores bind names in their scope (or the module's, for a global); then reads find the
        // nearest scope that binds them, as Python does for functions.
        std::unordered_map<ScopedName, std::uint32_t, ScopedNameHash> bound;
        std::vector<std::uint32_t> symbol_of(pending.size(), kNone);
        std::vector<std::string_view> symbol_names;
        std::vector<bool> exported;
        auto resolve_read = [&](std::uint32_t scope, std::string_view name) -> std::uint32_t {
            for (std::uint32_t s = scope;;) {
                if (s != 0 && declared(scopes[s].globals, name)) s = 0;
                auto it = bound.find(ScopedName{s, name});
                if (it != bound.end()) return it->second;
                if (s == 0) return kNone;
                s = scopes[s].parent;
            }
        };
        for (std::size_t i = 0; i < pending.size(); ++i) {
            const Pending& p = pending[i];
            if (!p.store) continue;
            std::uint32_t s = p.scope;
            if (s != 0 && declared(scopes[s].globals, p.name)) s = 0;
            if (s != 0 && declared(scopes[s].nonlocals, p.name)) continue;
            auto [it, fresh] = bound.emplace(ScopedName{s, p.name}, static_cast<std::uint32_t>(symbol_names.size()));
            if (fresh) {
                symbol_names.push_back(p.name);
                exported.push_back(false);
            }
            symbol_of[i] = it->second;
            if (s == 0 && p.assigned) exported[it->second] = true;
        }
        for (std::size_t i = 0; i < pending.size(); ++i)
            if (symbol_of[i] == kNone) symbol_of[i] = resolve_read(pending[i].scope, pending[i].name);
        facts->symbols = static_cast<std::uint32_t>(symbol_names.size());

        // Names to symbols. An edge of an unbound name (a builtin, a star import) stays in
        // place as a dead one, so the literals' ranges of edges hold.
        std::vector<bool> has_in(symbol_names.size(), false), has_out(symbol_names.size(), false);
        for (Edge& e : facts->edges) {
            bool ok = true;
            for (Ref* r : {&e.from, &e.to}) {
                if (r->kind != RefKind::Name) continue;
                r->index = symbol_of[r->index];
                r->kind = RefKind::Symbol;
                ok = ok && r->index != kNone;
            }
            if (!ok) {
                e.to = Ref{RefKind::Data, kNone};
                if (e.from.kind != RefKind::Literal) e.from = Ref{RefKind::Data, kNone};
                continue;
            }
            if (e.from.kind == RefKind::Symbol) has_out[e.from.index] = true;
            if (e.to.kind == RefKind::Symbol) has_in[e.to.index] = true;
        }
        for (FunctionFacts& fn : facts->functions)
            for (std::uint32_t& p : fn.params) p = symbol_of[p];
        // A module-level name assigned a value is also the attribute of the module; a name
        // imported from a module is that module's attribute.
        for (std::uint32_t s = 0; s < symbol_names.size(); ++s)
            if (exported[s] && has_in[s]) facts->edges.push_back(Edge{Ref{RefKind::Symbol, s}, Ref{RefKind::Attr, name_id(symbol_names[s])}});
        for (const ImportFacts& imp : facts->imports) {
            if (imp.name == kNone) continue;
            auto it = bound.find(ScopedName{0, facts->names[imp.local]});
            if (it != bound.end() && has_out[it->second])
                facts->edges.push_back(Edge{Ref{RefKind::Attr, imp.name}, Ref{RefKind::Symbol, it->second}});
        }
        // A stored name beside a `_()` of the same text in one display.
        for (std::size_t g = 0; g < group_nodes.size(); ++g) {
            std::vector<std::string> own;
            for (const Node* e : elements(*group_nodes[g])) {
                if (!e || e->kind != Kind::Call) continue;
                const Node* func = tree::node_at(*e, tree::Call_func);
                if (!func || func->kind != Kind::Name || !translation_names.count(tree::name_id(*func))) continue;
                const pyast::NodeList args = tree::list_at(*e, tree::Call_args);
                if (args.empty() || !args[0]) continue;
                if (const pyast::ConstantValue* v = tree::str_constant(*args[0])) own.push_back(lower_text(v->text()));
            }
            if (own.empty()) continue;
            for (std::size_t i = 0; i < facts->literals.size(); ++i) {
                LiteralFacts& lit = facts->literals[i];
                if (lit.group != g) continue;
                const pyast::ConstantValue* v = tree::str_constant(*literal_nodes[i]);
                if (v && std::find(own.begin(), own.end(), lower_text(v->text())) != own.end()) lit.beside_own_label = true;
            }
        }
        return FileFlowFactsPtr(facts.release());
    }
};

FlowCollector::FlowCollector(std::string rel_file, const std::set<std::string, std::less<>>& translation_call_names)
    : impl_(std::make_unique<Impl>(translation_call_names)) {
    // The dotted module name: "pkg/mod.py" is pkg.mod, "pkg/__init__.py" the package pkg.
    std::string module;
    for (char ch : rel_file) module += (ch == '/' || ch == '\\') ? '.' : ch;
    if (module.ends_with(".py")) module.resize(module.size() - 3);
    if (module == "__init__" || module.ends_with(".__init__")) {
        impl_->facts->package = true;
        module.resize(module.size() >= 9 ? module.size() - 9 : 0);
    }
    impl_->facts->module = std::move(module);
}

FlowCollector::~FlowCollector() = default;

void FlowCollector::finding(std::size_t index, const Node& literal, bool use_found) {
    Impl& d = *impl_;
    d.last_literal_node = &literal;
    d.last_literal = static_cast<std::uint32_t>(d.facts->literals.size());
    LiteralFacts lit{static_cast<std::uint32_t>(index)};
    lit.open = !use_found;
    d.facts->literals.push_back(lit);
    d.literal_nodes.push_back(&literal);
}

void FlowCollector::see(const Node& node, const AncestorFacts& facts) { impl_->see(node, facts); }

void FlowCollector::see_fields(const Node& joined_str, const AncestorFacts& facts) {
    AncestorFacts inner = facts;
    inner.carrier = nullptr;
    std::vector<const Node*> stack;
    joined_str.for_each_child([&](const Node& c) { stack.push_back(&c); });
    while (!stack.empty()) {
        const Node* n = stack.back();
        stack.pop_back();
        if (n->kind == Kind::Name || n->kind == Kind::Attribute) impl_->see(*n, inner);
        if (n->kind == Kind::Lambda) continue;
        n->for_each_child([&](const Node& c) { stack.push_back(&c); });
    }
}

FileFlowFactsPtr FlowCollector::finish() { return impl_->finish(); }

namespace {

std::string fill_use(std::string_view english, std::string_view name, std::string_view value) {
    const std::string translated = _(english);
    try {
        return text::format_named(translated, {{name, std::string(value)}});
    } catch (const Error&) {
        return text::format_named(english, {{name, std::string(value)}});
    }
}

struct FnRef {
    std::uint32_t file;
    std::uint32_t fn;
    std::uint32_t offset;  // parameters the call does not pass (self, cls)
};

// The project's functions and modules, indexed by name, and the call sites resolved to the
// parameters they pass values to.
class ProjectIndex {
public:
    explicit ProjectIndex(std::span<const FileFlowFactsPtr> facts) : facts_(facts), per_file_(facts.size()) {
        for (std::uint32_t f = 0; f < facts.size(); ++f) {
            const FileFlowFacts& ff = *facts[f];
            modules_.emplace(ff.module, f);
            for (std::size_t dot = ff.module.find('.'); dot != std::string::npos; dot = ff.module.find('.', dot + 1))
                suffixes_.emplace(std::string_view(ff.module).substr(dot + 1), f);
            for (std::uint32_t i = 0; i < ff.functions.size(); ++i) {
                const FunctionFacts& fn = ff.functions[i];
                const std::string_view name = ff.names[fn.name];
                if (fn.class_name == kNone) {
                    per_file_[f].functions[name].push_back(i);
                } else {
                    methods_[name].push_back(FnRef{f, i, fn.skip_first ? 1u : 0u});
                    if (name == "__init__") per_file_[f].constructors[ff.names[fn.class_name]].push_back(i);
                }
            }
        }
    }

    // The symbols of the parameters that call site `c` of file `f` passes its value to.
    void resolve(std::uint32_t f, const CallSite& c, std::vector<FnRef>& out) const {
        out.clear();
        const FileFlowFacts& ff = *facts_[f];
        const std::string_view name = ff.names[c.name];
        if (!c.method) {
            if (module_functions(f, name, out)) return;
            for (const ImportFacts& imp : ff.imports) {
                if (imp.name == kNone || ff.names[imp.local] != name) continue;
                const std::uint32_t g = module_file(f, imp.module == kNone ? std::string_view{} : ff.names[imp.module],
                                                    imp.level);
                if (g != kNone && module_functions(g, ff.names[imp.name], out)) return;
            }
            return;
        }
        if (c.receiver != kNone) {
            const std::string_view receiver = ff.names[c.receiver];
            for (const ImportFacts& imp : ff.imports) {
                if (ff.names[imp.local] != receiver) continue;
                std::string module = imp.module == kNone ? std::string() : ff.names[imp.module];
                if (imp.name != kNone) module += (module.empty() ? "" : ".") + ff.names[imp.name];
                const std::uint32_t g = module_file(f, module, imp.name == kNone ? 0 : imp.level);
                if (g == kNone) continue;
                auto it = per_file_[g].functions.find(name);
                if (it != per_file_[g].functions.end())
                    for (std::uint32_t i : it->second) out.push_back(FnRef{g, i, 0});
                return;  // a module's function, never a method
            }
        }
        auto it = methods_.find(name);
        if (it != methods_.end()) out = it->second;
    }

    // The parameter of `fn` that takes the value passed at `c`, or kNone.
    std::uint32_t parameter(const FnRef& r, const CallSite& c, std::string_view keyword) const {
        const FileFlowFacts& ff = *facts_[r.file];
        const FunctionFacts& fn = ff.functions[r.fn];
        if (c.position >= 0) {
            const std::uint32_t i = static_cast<std::uint32_t>(c.position) + r.offset;
            return i < fn.positional ? fn.params[i] : kNone;
        }
        for (std::size_t i = r.offset; i < fn.params.size(); ++i)
            if (ff.names[fn.param_names[i]] == keyword) return fn.params[i];
        return kNone;
    }

private:
    bool module_functions(std::uint32_t f, std::string_view name, std::vector<FnRef>& out) const {
        const PerFile& pf = per_file_[f];
        if (auto it = pf.functions.find(name); it != pf.functions.end()) {
            for (std::uint32_t i : it->second) out.push_back(FnRef{f, i, 0});
            return true;
        }
        if (auto it = pf.constructors.find(name); it != pf.constructors.end()) {
            for (std::uint32_t i : it->second) out.push_back(FnRef{f, i, 1});
            return true;
        }
        return false;
    }

    // The file of a module imported from file `f` (`level` dots of a relative import), or kNone.
    std::uint32_t module_file(std::uint32_t f, std::string_view module, std::int32_t level) const {
        std::string target;
        if (level > 0) {
            const FileFlowFacts& ff = *facts_[f];
            std::string base = ff.module;
            for (std::int32_t up = ff.package ? 1 : 0; up < level; ++up) {
                const std::size_t dot = base.rfind('.');
                base = dot == std::string::npos ? std::string() : base.substr(0, dot);
            }
            target = base.empty() ? std::string(module) : module.empty() ? base : base + "." + std::string(module);
        } else {
            target = module;
        }
        if (target.empty()) return kNone;
        if (auto it = modules_.find(target); it != modules_.end()) return it->second;
        if (auto it = suffixes_.find(target); it != suffixes_.end()) return it->second;
        // The scanned folder may be the package itself.
        for (std::size_t dot = target.find('.'); dot != std::string::npos; dot = target.find('.', dot + 1))
            if (auto it = modules_.find(std::string_view(target).substr(dot + 1)); it != modules_.end()) return it->second;
        return kNone;
    }

    struct PerFile {
        std::unordered_map<std::string_view, std::vector<std::uint32_t>> functions;     // module functions
        std::unordered_map<std::string_view, std::vector<std::uint32_t>> constructors;  // class -> __init__
    };
    std::span<const FileFlowFactsPtr> facts_;
    std::vector<PerFile> per_file_;
    std::unordered_map<std::string_view, std::vector<FnRef>> methods_;
    // The first file of each module name, and of each trailing part of a module name.
    std::unordered_map<std::string_view, std::uint32_t> modules_;
    std::unordered_map<std::string_view, std::uint32_t> suffixes_;
};

}  // namespace

void apply_data_flow(std::span<const FileFlowFactsPtr> facts, std::span<const std::size_t> first,
                     std::vector<StringFinding>& findings) {
    // Nodes: every module's symbols, then the attribute names.
    std::vector<std::uint32_t> base(facts.size() + 1, 0);
    for (std::size_t f = 0; f < facts.size(); ++f) base[f + 1] = base[f] + facts[f]->symbols;
    const std::uint32_t symbols = base[facts.size()];
    std::unordered_map<std::string_view, std::uint32_t> attr_ids;
    auto attr_node = [&](std::size_t f, std::uint32_t name) {
        auto [it, fresh] = attr_ids.emplace(facts[f]->names[name], static_cast<std::uint32_t>(attr_ids.size()));
        return symbols + it->second;
    };
    const ProjectIndex index(facts);
    std::vector<FnRef> callees;
    // Calls `f(node)` for each node the value at `to` in file `fi` goes into, and returns the
    // terminal kind for a data use or a widget.
    auto each_target = [&](std::size_t fi, const Ref& to, auto&& f) {
        switch (to.kind) {
        case RefKind::Symbol: f(base[fi] + to.index); break;
        case RefKind::Attr: f(attr_node(fi, to.index)); break;
        case RefKind::Call: {
            const CallSite& c = facts[fi]->calls[to.index];
            index.resolve(static_cast<std::uint32_t>(fi), c, callees);
            const std::string_view keyword = c.keyword == kNone ? std::string_view{} : facts[fi]->names[c.keyword];
            for (const FnRef& r : callees)
                if (std::uint32_t p = index.parameter(r, c, keyword); p != kNone) f(base[r.file] + p);
            break;
        }
        default: break;
        }
    };

    // The edges against their direction, and the nodes that reach a data use or a widget directly.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> reversed;  // (to, from)
    std::vector<std::pair<std::uint32_t, const std::string*>> data_seeds;
    std::vector<std::uint32_t> iface_seeds;
    for (std::size_t fi = 0; fi < facts.size(); ++fi) {
        for (const Edge& e : facts[fi]->edges) {
            std::uint32_t from;
            if (e.from.kind == RefKind::Symbol) from = base[fi] + e.from.index;
            else if (e.from.kind == RefKind::Attr) from = attr_node(fi, e.from.index);
            else continue;
            if (e.to.kind == RefKind::Data) {
                if (e.to.index != kNone) data_seeds.emplace_back(from, &facts[fi]->labels[e.to.index]);
            } else if (e.to.kind == RefKind::Iface) {
                iface_seeds.push_back(from);
            } else {
                each_target(fi, e.to, [&](std::uint32_t to) { reversed.emplace_back(to, from); });
            }
        }
    }
    // Literal edges may name attributes no other edge names.
    for (std::size_t fi = 0; fi < facts.size(); ++fi)
        for (const Edge& e : facts[fi]->edges)
            if (e.from.kind == RefKind::Literal && e.to.kind == RefKind::Attr) attr_node(fi, e.to.index);
    const std::size_t nodes = symbols + attr_ids.size();
    std::vector<std::uint32_t> start(nodes + 1, 0);
    for (const auto& [to, from] : reversed) ++start[to + 1];
    for (std::size_t i = 0; i < nodes; ++i) start[i + 1] += start[i];
    std::vector<std::uint32_t> sources(reversed.size());
    {
        std::vector<std::uint32_t> fill_at(start.begin(), start.end() - 1);
        for (const auto& [to, from] : reversed) sources[fill_at[to]++] = from;
    }
    reversed = {};

    std::vector<std::uint8_t> iface(nodes, 0);
    std::vector<std::uint32_t> queue;
    for (std::uint32_t n : iface_seeds)
        if (!iface[n]) {
            iface[n] = 1;
            queue.push_back(n);
        }
    for (std::size_t q = 0; q < queue.size(); ++q)
        for (std::uint32_t i = start[queue[q]]; i < start[queue[q] + 1]; ++i)
            if (!iface[sources[i]]) {
                iface[sources[i]] = 1;
                queue.push_back(sources[i]);
            }
    std::vector<const std::string*> data(nodes, nullptr);
    queue.clear();
    for (const auto& [n, label] : data_seeds)
        if (!data[n]) {
            data[n] = label;
            queue.push_back(n);
        }
    for (std::size_t q = 0; q < queue.size(); ++q)
        for (std::uint32_t i = start[queue[q]]; i < start[queue[q] + 1]; ++i)
            if (!data[sources[i]]) {
                data[sources[i]] = data[queue[q]];
                queue.push_back(sources[i]);
            }

    auto rate = [&](std::size_t fi, const LiteralFacts& lit, const std::string& use) {
        StringFinding& f = findings[first[fi] + lit.finding];
        f.confidence = "Low";
        f.confidence_reason = fill_use("used as data: {use}", "use", use);
        f.enabled = false;
    };

    // What each open literal reaches; the rules after the flow read it.
    struct Reach {
        const std::string* use = nullptr;
        bool iface = false;
        bool rated = false;
    };
    std::vector<std::vector<Reach>> reach(facts.size());
    std::unordered_set<std::string_view> passed_texts;
    for (std::size_t fi = 0; fi < facts.size(); ++fi) {
        const FileFlowFacts& ff = *facts[fi];
        reach[fi].resize(ff.literals.size());
        for (std::size_t li = 0; li < ff.literals.size(); ++li) {
            const LiteralFacts& lit = ff.literals[li];
            Reach& r = reach[fi][li];
            for (std::uint32_t ei = lit.edges_begin; ei < lit.edges_end; ++ei) {
                const Ref& to = ff.edges[ei].to;
                if (to.kind == RefKind::Data) {
                    if (to.index != kNone && !r.use) r.use = &ff.labels[to.index];
                } else if (to.kind == RefKind::Iface) {
                    r.iface = true;
                } else {
                    each_target(fi, to, [&](std::uint32_t n) {
                        r.iface = r.iface || iface[n];
                        if (!r.use) r.use = data[n];
                    });
                }
            }
            if (!lit.open) continue;
            if (r.use && !r.iface) {
                rate(fi, lit, *r.use);
                r.rated = true;
            } else if (!r.iface && lit.passed_on) {
                passed_texts.insert(findings[first[fi] + lit.finding].text);
            }
        }
    }

    // The same text used as data elsewhere: a key, an index, a compared value.
    std::unordered_map<std::string_view, const std::string*> text_uses;
    if (!passed_texts.empty())
        for (std::size_t fi = 0; fi < facts.size(); ++fi)
            for (const DataText& t : facts[fi]->data_texts)
                if (passed_texts.count(t.text)) text_uses.emplace(t.text, &facts[fi]->labels[t.label]);

    const std::string own_label = _("stored name beside its translated label");
    for (std::size_t fi = 0; fi < facts.size(); ++fi) {
        const FileFlowFacts& ff = *facts[fi];
        std::vector<const std::string*> group_use;
        for (std::size_t li = 0; li < ff.literals.size(); ++li) {
            const LiteralFacts& lit = ff.literals[li];
            Reach& r = reach[fi][li];
            if (lit.open && !r.rated && !r.iface && lit.passed_on && !text_uses.empty()) {
                auto it = text_uses.find(findings[first[fi] + lit.finding].text);
                if (it != text_uses.end()) {
                    rate(fi, lit, fill_use("{use} elsewhere", "use", *it->second));
                    r.rated = true;
                    r.use = it->second;
                }
            }
            if (lit.group == kNone) continue;
            const std::string* seed = lit.seed_label != kNone ? &ff.labels[lit.seed_label] : r.rated ? r.use : nullptr;
            if (!seed) continue;
            if (group_use.size() <= lit.group) group_use.resize(lit.group + 1, nullptr);
            if (!group_use[lit.group]) group_use[lit.group] = seed;
        }
        // Literals of one display as those rated data, and stored names beside their labels.
        for (std::size_t li = 0; li < ff.literals.size(); ++li) {
            const LiteralFacts& lit = ff.literals[li];
            Reach& r = reach[fi][li];
            if (!lit.open || r.rated || r.iface || lit.group == kNone) continue;
            if (lit.group < group_use.size() && group_use[lit.group]) {
                rate(fi, lit, *group_use[lit.group]);
                r.rated = true;
            } else if (lit.beside_own_label) {
                rate(fi, lit, own_label);
                r.rated = true;
            }
        }
    }
}

}  // namespace lingwell::scanner
