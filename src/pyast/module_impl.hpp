// What a parsed Module owns: its text (with the parser's sentinel bytes), the node arena and
// the line-start table.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "pyast/arena.hpp"
#include "pyast/pyast.hpp"

namespace lingwell::pyast {

struct Module::Impl {
    // The text, then '\n' when it lacks a final line end, then '\0'; it lives in the arena.
    std::string_view buf;
    std::size_t text_size = 0;
    detail::Arena arena;
    Node* root = nullptr;
    std::size_t node_count = 0;
    std::vector<std::uint32_t> line_starts;  // offset of each line's first byte; [0] is line 1
};

}  // namespace lingwell::pyast
