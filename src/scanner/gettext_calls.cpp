// Gettext-call detection: the names under which a module calls gettext, from the standard
// names, imports from the gettext module and assignments of gettext functions.
#include "scanner/gettext_calls.hpp"

#include <array>
#include <cstdint>

#include "scanner/rules.hpp"
#include "scanner/scanner.hpp"
#include "scanner/tree.hpp"

namespace lingwell::scanner {

using pyast::Kind;
using pyast::Node;

namespace {

void gather(const Node& n, BindingNodes& out) {
    if (n.kind == Kind::ImportFrom) out.imports.push_back(&n);
    else if (n.kind == Kind::Assign) out.assigns.push_back(&n);
}

bool is_gettext_attribute(const Node* n) {
    return n && n->kind == Kind::Attribute && is_known_gettext_method_name(tree::attribute_attr(*n));
}

constexpr bool is_statement_or_handler(Kind k) {
    switch (k) {
    case Kind::FunctionDef: case Kind::AsyncFunctionDef: case Kind::ClassDef: case Kind::Return:
    case Kind::Delete: case Kind::Assign: case Kind::AugAssign: case Kind::AnnAssign: case Kind::For:
    case Kind::AsyncFor: case Kind::While: case Kind::If: case Kind::With: case Kind::AsyncWith:
    case Kind::Raise: case Kind::Try: case Kind::Assert: case Kind::Import: case Kind::ImportFrom:
    case Kind::Global: case Kind::Nonlocal: case Kind::Expr: case Kind::Pass: case Kind::Break:
    case Kind::Continue: case Kind::ExceptHandler:
        return true;
    default:
        return false;
    }
}

// For each kind of statement or handler, a bit for each field that holds statements or
// handlers (body, orelse, handlers, finalbody): no other field holds one, so the walk below
// need not read the expressions of a statement.
constexpr std::array<std::uint8_t, pyast::kKindCount> statement_fields = [] {
    std::array<std::uint8_t, pyast::kKindCount> out{};
    for (std::size_t k = 0; k < pyast::kKindCount; ++k) {
        const auto kind = static_cast<Kind>(k);
        if (!is_statement_or_handler(kind)) continue;
        const auto fields = pyast::fields_of(kind);
        for (std::size_t i = 0; i < fields.size(); ++i) {
            const std::string_view name = fields[i].name;
            if (fields[i].shape == pyast::Shape::List &&
                (name == "body" || name == "orelse" || name == "handlers" || name == "finalbody"))
                out[k] = static_cast<std::uint8_t>(out[k] | (1u << i));
        }
    }
    return out;
}();
static_assert(pyast::kMaxFields <= 8, "a field mask per kind fits a byte");

}  // namespace

void set_parent_links(Node& root) {
    // Depth-first with an explicit stack: any depth, and no list of every node.
    std::vector<Node*> stack{&root};
    while (!stack.empty()) {
        Node* n = stack.back();
        stack.pop_back();
        n->for_each_child([&](const Node& child) {
            Node& c = const_cast<Node&>(child);
            c.parent = n;
            stack.push_back(&c);
        });
    }
}

// Assignments and imports are statements, and every node on the way from the module to a
// statement is a statement or an exception handler; a breadth-first walk over those nodes
// alone meets them in the order of a walk over the whole tree.
BindingNodes gather_binding_nodes(const Node& root) {
    BindingNodes out;
    std::vector<const Node*> queue{&root};
    // The root may be of any kind; below it the walk meets statements and handlers only.
    root.for_each_child([&](const Node& child) {
        if (is_statement_or_handler(child.kind)) queue.push_back(&child);
    });
    gather(root, out);
    for (std::size_t i = 1; i < queue.size(); ++i) {
        const Node* n = queue[i];
        const std::uint8_t fields = statement_fields[static_cast<std::size_t>(n->kind)];
        for (int f = 0; fields >> f; ++f) {
            if (!((fields >> f) & 1)) continue;
            for (const Node* child : tree::list_at(*n, f))
                if (child && is_statement_or_handler(child->kind)) queue.push_back(child);
        }
        gather(*n, out);
    }
    return out;
}

BindingNodes annotate_parents(Node& root) {
    set_parent_links(root);
    return gather_binding_nodes(root);
}

void ParentAnnotator::visit(Node& node) { set_parent_links(node); }

std::set<std::string, std::less<>> detect_gettext_call_names(const BindingNodes& nodes) {
    std::set<std::string, std::less<>> names(KNOWN_GETTEXT_FUNCTION_NAMES.begin(), KNOWN_GETTEXT_FUNCTION_NAMES.end());
    for (const Node* imp : nodes.imports) {
        if (!tree::ident_present(*imp, tree::ImportFrom_module) || tree::ident_at(*imp, tree::ImportFrom_module) != "gettext")
            continue;
        for (const Node* alias : tree::list_at(*imp, tree::ImportFrom_names)) {
            if (!alias || !is_known_gettext_method_name(tree::ident_at(*alias, tree::alias_name))) continue;
            names.emplace(tree::ident_present(*alias, tree::alias_asname) ? tree::ident_at(*alias, tree::alias_asname)
                                                                           : tree::ident_at(*alias, tree::alias_name));
        }
    }
    for (const Node* assign : nodes.assigns) {
        const Node* value = tree::node_at(*assign, tree::Assign_value);
        if (!value) continue;
        bool gettext_value = is_gettext_attribute(value);
        if (!gettext_value && value->kind == Kind::Name) gettext_value = names.count(tree::name_id(*value)) != 0;
        if (!gettext_value && value->kind == Kind::Call) gettext_value = is_gettext_attribute(tree::node_at(*value, tree::Call_func));
        // Few assignments bind a gettext function: only theirs have their targets' names read.
        if (!gettext_value) continue;
        for (const Node* t : tree::list_at(*assign, tree::Assign_targets))
            if (t)
                for (std::string_view name : iter_target_names(*t)) names.emplace(name);
    }
    return names;
}

std::set<std::string, std::less<>> detect_gettext_call_names(const Node& tree) {
    return detect_gettext_call_names(gather_binding_nodes(tree));
}

}  // namespace lingwell::scanner
