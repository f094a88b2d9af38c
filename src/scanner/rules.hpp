// Syntax-tree navigation shared by the skip rules, the confidence rating and the scanner, and
// the seven rules that decide from a literal's place in the tree that it is never a candidate.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "pyast/pyast.hpp"

namespace lingwell::scanner {

// The nearest enclosing Call (or none) and the keyword through which the node reaches it.
struct ParentCall {
    const pyast::Node* call = nullptr;
    std::string_view keyword_name;
};

// The node's ancestors, nearest first, read lazily: for (auto* a : ancestor_nodes(n)).
class AncestorRange {
public:
    struct iterator {
        const pyast::Node* node;
        const pyast::Node* operator*() const { return node; }
        iterator& operator++() {
            node = node->parent;
            return *this;
        }
        bool operator!=(const iterator& other) const { return node != other.node; }
    };
    explicit AncestorRange(const pyast::Node& node) : first_(node.parent) {}
    iterator begin() const { return {first_}; }
    iterator end() const { return {nullptr}; }

private:
    const pyast::Node* first_;
};
inline AncestorRange ancestor_nodes(const pyast::Node& node) { return AncestorRange(node); }

ParentCall find_parent_call(const pyast::Node& node);
// The callee's identifier (Name) or attribute name (Attribute), else "".
std::string_view call_name(const pyast::Node& call);
// Names bound by the nearest enclosing Assign (all targets) or AnnAssign; duplicates removed.
std::vector<std::string_view> assignment_target_names_for_node(const pyast::Node& node);

// Whether `node` is one of the keys of the Dict display `dict`, in O(log n).
bool is_key_of(const pyast::Node& dict, const pyast::Node& node);

bool is_docstring_node(const pyast::Node& node);
bool is_annotation_string_node(const pyast::Node& node);
bool is_internal_assignment_string(const pyast::Node& node);
bool is_dict_key_node(const pyast::Node& node);
bool is_import_or_attribute_metadata_string(const pyast::Node& node);
bool is_regex_or_struct_format_string(const pyast::Node& node);
bool is_generated_code_template_context(const pyast::Node& node);
// True at the first of the seven rules that holds, tried in the order above.
bool should_skip_string_node(const pyast::Node& node);

}  // namespace lingwell::scanner
