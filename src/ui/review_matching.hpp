// The description of the places where matching findings were found, for the prompt that
// offers to enable them.
#pragma once

#include <string>
#include <vector>

#include "model/records.hpp"

namespace lingwell::ui {

// "path:line" of the first `limit` findings joined with ", ", then "and {value} more" when
// there are more.
std::string describe_matching_findings(const std::vector<StringFinding*>& findings, std::size_t limit = 8);

}  // namespace lingwell::ui
