// What the rules ask about a node's ancestors (its nearest call, assignment and function, and
// the expression that carries its value), worked out once per node from its parent's answers
// as the visitor descends, so a literal at any depth costs the same as one at the top. Outside
// a visit the answers come from one walk up the parent links.
#pragma once

#include <cstdint>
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

// The children of one node in field order (as Node::for_each_child gives them), each with its
// facts, handed out one at a time: a visitor keeps one cursor per node it stands below, not the
// facts of every child it has yet to reach.
class ChildCursor {
public:
    ChildCursor(const pyast::Node& parent, const AncestorFacts& parent_facts);
    // The next child, its facts written to `out`; nullptr once every child is given.
    const pyast::Node* next(AncestorFacts& out);

private:
    const pyast::Node* parent_;
    const pyast::Node* test_ = nullptr;  // an IfExp's test, which the conditional uses itself
    std::uint32_t arg_count_ = 0;        // a Call's positional arguments
    std::uint32_t field_ = 0;            // the field the next child is looked for in
    std::uint32_t item_ = 0;             // the next element of a list field
    std::uint32_t given_ = 0;            // children handed out so far
    AncestorFacts below_;
};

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

// ---- implementation of the cursor ----

AncestorFacts facts_below(const pyast::Node& parent, const AncestorFacts& parent_facts);

inline ChildCursor::ChildCursor(const pyast::Node& parent, const AncestorFacts& parent_facts)
    : parent_(&parent), below_(facts_below(parent, parent_facts)) {
    if (parent.kind == pyast::Kind::IfExp) {
        constexpr int test_field = pyast::field_index(pyast::Kind::IfExp, "test");
        test_ = parent.slot(test_field).node;
    } else if (parent.kind == pyast::Kind::Call) {
        constexpr int args_field = pyast::field_index(pyast::Kind::Call, "args");
        arg_count_ = parent.slot(args_field).list.size;
    }
}

inline const pyast::Node* ChildCursor::next(AncestorFacts& out) {
    const auto fields = pyast::fields_of(parent_->kind);
    const pyast::Slot* slots = parent_->slots();
    while (field_ < fields.size()) {
        const pyast::Node* child = nullptr;
        switch (fields[field_].shape) {
        case pyast::Shape::Node:
        case pyast::Shape::OptNode: child = slots[field_++].node; break;
        case pyast::Shape::List:
            if (item_ < slots[field_].list.size) {
                child = slots[field_].list.data[item_++];
            } else {
                ++field_;
                item_ = 0;
            }
            break;
        default: ++field_; break;
        }
        if (!child) continue;
        out = below_;
        if (parent_->kind == pyast::Kind::Call) {
            // A Call's children come as its callee, its arguments (never none), then its keywords.
            out.call_arg_index = given_ >= 1 && given_ <= arg_count_ ? static_cast<int>(given_) - 1 : -1;
        } else if (child == test_) {
            // The test of a conditional is used there; its branches carry their value on.
            out.carrier = nullptr;
        }
        ++given_;
        return child;
    }
    return nullptr;
}

}  // namespace lingwell::scanner
