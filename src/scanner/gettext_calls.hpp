// Gettext-call detection over statement lists gathered in one breadth-first pass.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "pyast/pyast.hpp"

namespace lingwell::scanner {

// The ImportFrom and Assign nodes of a module in breadth-first order (Python's ast.walk).
struct BindingNodes {
    std::vector<const pyast::Node*> imports;
    std::vector<const pyast::Node*> assigns;
};

// Sets the parent links of every node below `root`.
void set_parent_links(pyast::Node& root);
// The module's binding nodes in breadth-first order.
BindingNodes gather_binding_nodes(const pyast::Node& root);
// Both of the above.
BindingNodes annotate_parents(pyast::Node& root);

std::set<std::string, std::less<>> detect_gettext_call_names(const BindingNodes& nodes);

}  // namespace lingwell::scanner
