// What the rules ask about a node's ancestors (its nearest call, assignment and function, and
// the expression that carries its value), worked out once per node from its parent's answers
// as the visitor descends, so a literal at any depth costs the same as one at the top. Outside
// a visit the answers come from one walk up the parent links.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "pyast/pyast.hpp"

namespace lingwell::scanner {

struct AncestorFacts {
    const pyast::Node* call = nullptr;        // nearest enclosing Call
    std::string_view keyword;                 // keyword through which the node reaches `call`
    bool keyword_seen = false;                // a keyword lies between the node and `call`
    int call_arg_index = -1;                  // which argument of `call` holds the node, -1 for none
    const pyast::Node* statement = nullptr;   // nearest enclosing Assign or AnnAssign
    const pyast::Node* function = nullptr;    // nearest enclosing FunctionDef or AsyncFunctionDef
    // The expression that carries the node's value to where it is used (the display,
    // operation, conditional or value-keeping string method holding it); nullptr: the node
    // itself. And the same for the node's parent (nullptr only at the root).
    const pyast::Node* carrier = nullptr;
    const pyast::Node* parent_carrier = nullptr;
};

// The facts of each child of `parent`, given the parent's own: `f(child, facts)` in field order.
template <class F>
void for_each_child_with_facts(const pyast::Node& parent, const AncestorFacts& parent_facts, F&& f);

// The facts of `node`: the visitor's answers while it stands at that node, else a walk.
AncestorFacts ancestor_facts(const pyast::Node& node);

// What one Assign or AnnAssign tells the rules: its bound names (sorted, unique) and the
// decisions that depend on nothing else. Cached per statement during a visit.
struct AssignmentFacts {
    std::vector<std::string_view> names;
    bool internal_name = false;     // a name of an internal constant
    bool helper = false;            // an Assign with a plain-name target ending in "_HELPER"
    bool display_for_keys = false;  // an Assign whose names make its dictionary keys display text
    bool display = false;           // names that make the confidence rating "display-like"
};
// The facts of `statement` (an Assign or AnnAssign); the empty facts for nullptr. The reference
// stays valid until the visit ends (outside one: until the next call on this thread).
const AssignmentFacts& assignment_facts(const pyast::Node* statement);

// While alive, the thread's questions about `node` are answered from `facts`. Scopes nest.
class FactsScope {
public:
    FactsScope(const pyast::Node& node, const AncestorFacts& facts);
    ~FactsScope();
    FactsScope(const FactsScope&) = delete;
    FactsScope& operator=(const FactsScope&) = delete;

private:
    const pyast::Node* prev_node_;
    const AncestorFacts* prev_facts_;
};

// While alive, assignment facts are cached for the thread (one module's visit: the cache is
// keyed by node address, so it must not outlive the tree).
class AssignmentCacheScope {
public:
    AssignmentCacheScope();
    ~AssignmentCacheScope();
    AssignmentCacheScope(const AssignmentCacheScope&) = delete;
    AssignmentCacheScope& operator=(const AssignmentCacheScope&) = delete;

private:
    bool owner_;  // the outermost scope of the thread owns the cache
};

// ---- implementation of the template ----

AncestorFacts facts_below(const pyast::Node& parent, const AncestorFacts& parent_facts);

template <class F>
void for_each_child_with_facts(const pyast::Node& parent, const AncestorFacts& parent_facts, F&& f) {
    AncestorFacts below = facts_below(parent, parent_facts);
    if (parent.kind == pyast::Kind::IfExp) {
        // The test of a conditional is used there; its branches carry their value on.
        constexpr int test_field = pyast::field_index(pyast::Kind::IfExp, "test");
        const pyast::Node* test = parent.slot(test_field).node;
        parent.for_each_child([&](const pyast::Node& child) {
            AncestorFacts own = below;
            if (&child == test) own.carrier = nullptr;
            f(child, own);
        });
        return;
    }
    if (parent.kind != pyast::Kind::Call) {
        parent.for_each_child([&](const pyast::Node& child) { f(child, below); });
        return;
    }
    // A Call's children come as its callee, its arguments (never none), then its keywords.
    constexpr int args_field = pyast::field_index(pyast::Kind::Call, "args");
    const std::uint32_t arg_count = parent.slot(args_field).list.size;
    int k = 0;
    parent.for_each_child([&](const pyast::Node& child) {
        below.call_arg_index = k >= 1 && k <= static_cast<int>(arg_count) ? k - 1 : -1;
        ++k;
        f(child, below);
    });
}

}  // namespace lingwell::scanner
