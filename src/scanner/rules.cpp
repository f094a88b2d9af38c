// The skip rules: docstrings, annotations, internal constants, dictionary keys, attribute
// names, regex and struct formats, and code or file templates are never candidates.
#include "scanner/rules.hpp"

#include <algorithm>

#include "scanner/ancestry.hpp"
#include "scanner/scanner.hpp"
#include "scanner/tables.hpp"
#include "scanner/text_case.hpp"
#include "scanner/tree.hpp"
#include "text/unicode.hpp"

namespace lingwell::scanner {

using pyast::Kind;
using pyast::Node;

namespace {

void append_target_names(const Node& target, std::vector<std::string_view>& out) {
    // Nested tuples can be deep; walk them with an explicit stack.
    std::vector<const Node*> stack{&target};
    while (!stack.empty()) {
        const Node* n = stack.back();
        stack.pop_back();
        if (n->kind == Kind::Name) {
            out.push_back(tree::name_id(*n));
        } else if (n->kind == Kind::Tuple || n->kind == Kind::List) {
            auto elts = tree::list_at(*n, n->kind == Kind::Tuple ? tree::Tuple_elts : tree::List_elts);
            for (std::size_t i = elts.size(); i-- > 0;)
                if (elts[i]) stack.push_back(elts[i]);
        }
    }
}

bool is_in(const pyast::NodeList& list, const Node* node) {
    return std::find(list.begin(), list.end(), node) != list.end();
}

bool starts_at_or_before(const Node* n, const Node& node) {
    return n && n->has_position &&
           (n->lineno < node.lineno || (n->lineno == node.lineno && n->col_offset <= node.col_offset));
}

bool user_facing_call(const ParentCall& pc) {
    return pc.call && (in_table(TRANSLATABLE_CALL_NAMES, call_name(*pc.call)) ||
                       in_table(TRANSLATABLE_KEYWORDS, pc.keyword_name));
}

}  // namespace

// Entries stand in source order with each key before its value, so the values that start at
// or before a key are exactly the entries before it: the candidate key is found by position,
// which keeps a display of many string keys linear.
bool is_key_of(const Node& dict, const Node& node) {
    const pyast::NodeList keys = tree::list_at(dict, tree::Dict_keys);
    const pyast::NodeList values = tree::list_at(dict, tree::Dict_values);
    auto starts_before = [&node](const Node* v) { return starts_at_or_before(v, node); };
    if (node.has_position && keys.size() == values.size()) {
        const std::size_t i = static_cast<std::size_t>(
            std::partition_point(values.begin(), values.end(), starts_before) - values.begin());
        if (i < keys.size() && keys[i] == &node) return true;
        if (i > 0 && values[i - 1] == &node) return false;
    }
    return is_in(keys, &node);  // positions that do not fit the rule above
}

std::vector<std::string_view> iter_target_names(const Node& target) {
    std::vector<std::string_view> out;
    append_target_names(target, out);
    return out;
}

ParentCall find_parent_call(const Node& node) {
    const AncestorFacts f = ancestor_facts(node);
    return ParentCall{f.call, f.keyword};
}

std::string_view call_name(const Node& call) {
    const Node* func = tree::node_at(call, tree::Call_func);
    if (!func) return {};
    if (func->kind == Kind::Name) return tree::name_id(*func);
    if (func->kind == Kind::Attribute) return tree::attribute_attr(*func);
    return {};
}

std::vector<std::string_view> assignment_target_names_for_node(const Node& node) {
    return assignment_facts(ancestor_facts(node).statement).names;
}

bool is_docstring_node(const Node& node) {
    const Node* expr = node.parent;
    if (!expr || expr->kind != Kind::Expr || tree::node_at(*expr, tree::Expr_value) != &node) return false;
    const Node* holder = expr->parent;
    if (!holder) return false;
    pyast::NodeList body;
    switch (holder->kind) {
    case Kind::Module: body = tree::list_at(*holder, tree::Module_body); break;
    case Kind::ClassDef: body = tree::list_at(*holder, tree::ClassDef_body); break;
    case Kind::FunctionDef: body = tree::list_at(*holder, tree::FunctionDef_body); break;
    case Kind::AsyncFunctionDef: body = tree::list_at(*holder, tree::AsyncFunctionDef_body); break;
    default: return false;
    }
    return !body.empty() && body[0] == expr;
}

bool is_annotation_string_node(const Node& node) {
    // Only the node's own parent can hold it as a field, so the walk ends there.
    const Node* p = node.parent;
    if (!p) return false;
    switch (p->kind) {
    case Kind::arg: return tree::node_at(*p, tree::arg_annotation) == &node;
    case Kind::FunctionDef: return tree::node_at(*p, tree::FunctionDef_returns) == &node;
    case Kind::AsyncFunctionDef: return tree::node_at(*p, tree::AsyncFunctionDef_returns) == &node;
    case Kind::AnnAssign: return tree::node_at(*p, tree::AnnAssign_annotation) == &node;
    default: return false;
    }
}

bool is_internal_assignment_string(const Node& node) {
    const AncestorFacts f = ancestor_facts(node);
    if (user_facing_call(ParentCall{f.call, f.keyword})) return false;
    return assignment_facts(f.statement).internal_name;
}

bool is_dict_key_node(const Node& node) {
    const Node* dict = node.parent;
    if (!dict || dict->kind != Kind::Dict || !is_key_of(*dict, node)) return false;
    // Statements do not nest inside expressions, so the nearest Assign is the one statement
    // that holds the display, if it is an Assign.
    const AncestorFacts f = ancestor_facts(node);
    if (assignment_facts(f.statement).display_for_keys) return false;
    return !user_facing_call(ParentCall{f.call, f.keyword});
}

bool is_import_or_attribute_metadata_string(const Node& node) {
    const Node* call = node.parent;
    if (!call || call->kind != Kind::Call || !in_table(STRUCTURAL_STRING_CALLS, call_name(*call))) return false;
    auto args = tree::list_at(*call, tree::Call_args);
    return args.size() >= 2 && args[1] == &node;
}

bool is_regex_or_struct_format_string(const Node& node) {
    const ParentCall pc = find_parent_call(node);
    if (!pc.call) return false;
    auto args = tree::list_at(*pc.call, tree::Call_args);
    if (args.empty() || args[0] != &node) return false;
    const std::string_view name = call_name(*pc.call);
    return in_table(REGEX_CALL_NAMES, name) || in_table(STRUCT_PACK_CALL_NAMES, name);
}

bool is_generated_code_template_context(const Node& node) {
    const AncestorFacts f = ancestor_facts(node);
    if (f.call) {
        const std::string_view name = call_name(*f.call);
        if (in_table(CODE_TEMPLATE_METHOD_NAMES, name)) return true;
        if (in_table(SERIALISATION_CALL_NAMES, name) && in_table(SERIALISATION_KEYWORDS, f.keyword)) return true;
    }
    return assignment_facts(f.statement).helper;
}

bool should_skip_string_node(const Node& node) {
    return is_docstring_node(node) || is_annotation_string_node(node) || is_internal_assignment_string(node) ||
           is_dict_key_node(node) || is_import_or_attribute_metadata_string(node) ||
           is_regex_or_struct_format_string(node) || is_generated_code_template_context(node);
}

}  // namespace lingwell::scanner
