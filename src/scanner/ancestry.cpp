// Ancestor facts from the parent's facts, the walk that gives them outside a visit, and the
// per-statement cache of assignment facts.
#include "scanner/ancestry.hpp"

#include <algorithm>
#include <memory>
#include <unordered_map>

#include "scanner/scanner.hpp"
#include "scanner/tables.hpp"
#include "scanner/text_case.hpp"
#include "scanner/tree.hpp"
#include "text/unicode.hpp"

namespace lingwell::scanner {

using pyast::Kind;
using pyast::Node;

namespace {

// Each worker thread visits its own module, so the current facts are per thread.
thread_local const Node* t_node = nullptr;
// Borrowed from the code that opened the current FactsScope. It changes together with t_node, and
// ancestor_facts reads it only once t_node has matched.
thread_local const AncestorFacts* t_facts = nullptr;
// Null while no AssignmentCacheScope is alive on this thread; a null slot in the map means not
// computed yet.
thread_local std::unordered_map<const Node*, std::unique_ptr<AssignmentFacts>>* t_cache = nullptr;

constexpr NameParts internal_name_parts(NON_TRANSLATABLE_ASSIGNMENT_NAME_PATTERNS);
constexpr NameParts dict_key_display_parts(DICT_KEY_DISPLAY_WORDS);
constexpr NameParts display_parts(CONFIDENCE_DISPLAY_WORDS);

bool is_internal_name(std::string_view name) {
    const std::string upper = upper_text(name);
    if (in_table(INTERNAL_CONSTANT_NAMES, upper)) return true;
    if (internal_name_parts.any_in(upper)) return true;
    for (std::string_view prefix : INTERNAL_CONSTANT_PREFIXES)
        if (upper.starts_with(prefix)) return true;
    return false;
}

void compute_assignment_facts(const Node& statement, AssignmentFacts& out) {
    out = AssignmentFacts{};
    if (statement.kind == Kind::Assign) {
        for (const Node* t : tree::list_at(statement, tree::Assign_targets)) {
            if (!t) continue;
            std::vector<std::string_view> more = iter_target_names(*t);
            out.names.insert(out.names.end(), more.begin(), more.end());
            if (t->kind == Kind::Name && tree::name_id(*t).ends_with("_HELPER")) out.helper = true;
        }
    } else if (const Node* t = tree::node_at(statement, tree::AnnAssign_target)) {
        out.names = iter_target_names(*t);
    }
    std::sort(out.names.begin(), out.names.end());
    out.names.erase(std::unique(out.names.begin(), out.names.end()), out.names.end());
    // No display word holds a "_", so the order of the names does not change what is found.
    const std::string joined = lower_text(text::join(out.names, "_"));
    out.display_for_keys = statement.kind == Kind::Assign && dict_key_display_parts.any_in(joined);
    out.display = display_parts.any_in(joined);
    out.internal_name = std::any_of(out.names.begin(), out.names.end(), is_internal_name);
}

}  // namespace

namespace {

// Whether `parent` hands the value of its children on (IfExp: all but its test, which the
// caller sorts out), and where to: the carrier of the parent, or for a value-keeping string
// method the carrier of its call.
const Node* carrier_below(const Node& parent, const AncestorFacts& parent_facts) {
    const Node* parent_carrier = parent_facts.carrier ? parent_facts.carrier : &parent;
    switch (parent.kind) {
    case Kind::Tuple:
    case Kind::List:
    case Kind::Set:
    case Kind::BinOp:
    case Kind::BoolOp:
    case Kind::JoinedStr:
    case Kind::Starred:
    case Kind::IfExp: return parent_carrier;
    case Kind::Attribute: {
        // For a listed method m in `x = ["a".m()]`, the call's carrier is the list, so the
        // attribute's parent_carrier is the list too, and the literal "a" gets it from here. An
        // attribute that is not called, or whose method is not listed, ends the chain.
        const Node* call = parent.parent;
        if (call && call->kind == Kind::Call && tree::node_at(*call, tree::Call_func) == &parent &&
            in_table(VALUE_KEEPING_STRING_METHODS, tree::attribute_attr(parent)))
            return parent_facts.parent_carrier;
        return nullptr;
    }
    default: return nullptr;
    }
}

}  // namespace

// Starts from a copy, so whatever the parent does not change is inherited: in f(["a"]) the literal
// keeps the list's index 0. Two things are left to the caller, which knows the child:
// call_arg_index below a Call, and clearing the carrier for the test of an IfExp.
AncestorFacts facts_below(const Node& parent, const AncestorFacts& parent_facts) {
    AncestorFacts f = parent_facts;
    f.carrier = carrier_below(parent, parent_facts);
    f.parent_carrier = parent_facts.carrier ? parent_facts.carrier : &parent;
    switch (parent.kind) {
    case Kind::Call:
        f.call = &parent;
        f.call_arg_index = -1;
        // In f(title=g("x")) the literal belongs to g, so the keyword that leads to f must not
        // reach it.
        f.keyword = {};
        f.keyword_seen = false;
        break;
    case Kind::keyword:
        // The keyword nearest the call names the way in.
        if (!f.keyword_seen && tree::node_at(parent, tree::keyword_value)) {
            f.keyword = tree::ident_at(parent, tree::keyword_arg);
            f.keyword_seen = true;
        }
        break;
    case Kind::Assign:
    case Kind::AnnAssign: f.statement = &parent; break;
    case Kind::FunctionDef:
    // Each child gets this, so decorators and default values count as inside the function too.
    case Kind::AsyncFunctionDef: f.function = &parent; break;
    default: break;
    }
    return f;
}

AncestorFacts ancestor_facts(const Node& node) {
    if (t_node == &node) return *t_facts;
    // The chain from the root down to the node, then the facts along it.
    std::vector<const Node*> chain;
    // chain[0] is the direct parent and the last entry the root, so the loop below runs backwards,
    // starting from empty facts for the root.
    for (const Node* a = node.parent; a; a = a->parent) chain.push_back(a);
    AncestorFacts f;
    const Node* below = &node;
    for (std::size_t i = chain.size(); i-- > 0;) {
        f = facts_below(*chain[i], f);
        below = i > 0 ? chain[i - 1] : &node;
        // This and the argument index below repeat what for_each_child_with_facts does during a
        // visit; the two must change together or answers will differ inside and outside one.
        if (chain[i]->kind == Kind::IfExp && tree::node_at(*chain[i], tree::IfExp_test) == below) f.carrier = nullptr;
        if (chain[i]->kind == Kind::Call) {
            const pyast::NodeList args = tree::list_at(*chain[i], tree::Call_args);
            const auto it = std::find(args.begin(), args.end(), below);
            // In f(a, "x") the literal gets 1; the callee and keywords are not in args and get -1.
            f.call_arg_index = it == args.end() ? -1 : static_cast<int>(it - args.begin());
        }
    }
    return f;
}

const AssignmentFacts& assignment_facts(const Node* statement) {
    static const AssignmentFacts none;
    if (!statement) return none;
    if (t_cache) {
        std::unique_ptr<AssignmentFacts>& slot = (*t_cache)[statement];
        if (!slot) {
            slot = std::make_unique<AssignmentFacts>();
            compute_assignment_facts(*statement, *slot);
        }
        return *slot;
    }
    thread_local AssignmentFacts scratch;
    compute_assignment_facts(*statement, scratch);
    return scratch;
}

// Only addresses are kept, so the node and its facts must outlive the scope.
FactsScope::FactsScope(const Node& node, const AncestorFacts& facts) : prev_node_(t_node), prev_facts_(t_facts) {
    t_node = &node;
    t_facts = &facts;
}

FactsScope::~FactsScope() {
    t_node = prev_node_;
    t_facts = prev_facts_;
}

AssignmentCacheScope::AssignmentCacheScope() : owner_(t_cache == nullptr) {
    if (owner_) t_cache = new std::unordered_map<const Node*, std::unique_ptr<AssignmentFacts>>();
}

AssignmentCacheScope::~AssignmentCacheScope() {
    if (!owner_) return;
    // Ends every reference that assignment_facts returned from the cache. The null below lets the
    // next scope on this thread become owner.
    delete t_cache;
    t_cache = nullptr;
}

}  // namespace lingwell::scanner
