// Context text and confidence rating of a new finding.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "pyast/pyast.hpp"

namespace lingwell::scanner {

std::string_view enclosing_function_name(const pyast::Node& node);
std::string node_context(const pyast::Node& node, const pyast::Node* parent_call, std::string_view keyword_name = {});
// The context text of a new candidate: its call's context, else "general string".
std::string should_prioritise_node(const pyast::Node& node);
bool text_looks_like_sentence(std::string_view text);

struct Confidence {
    // How far the data-use rule got: a rule before it decided, it found a use where the literal
    // stands, or it found none there (a use reached through the value's flow over the project
    // may still make the finding data). A rule that decides before the data-use rule says so.
    enum class DataRule : std::uint8_t { not_reached, use_found, no_use };

    std::string level;   // "High", "Medium" or "Low" (never translated)
    std::string reason;  // in the interface language
    DataRule data_rule = DataRule::no_use;
};
// `already_wrapped` is how the literal was recorded: a literal at a message position of a
// gettext call.
Confidence string_confidence(const pyast::Node& node, std::string_view text, bool already_wrapped);

}  // namespace lingwell::scanner
