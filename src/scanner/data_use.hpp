// The data-use rating rule of the confidence rating.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "pyast/pyast.hpp"

namespace lingwell::scanner {

// How the program uses the literal's value as data (a comparison operand, a look-up key, a
// command, file content, ...), in the interface language; none when nothing shows such a use.
// During a visit it costs constant time on the tree (O(depth) outside one) plus one pass over
// the text.
std::optional<std::string> data_use(const pyast::Node& literal, std::string_view text);

}  // namespace lingwell::scanner
