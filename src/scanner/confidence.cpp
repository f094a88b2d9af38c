// Where a literal stands (its context text) and how likely it is user-facing (its rating).
// Reasons and contexts are translated before their placeholders are filled.
#include "scanner/confidence.hpp"

#include <algorithm>
#include <vector>

#include "app/i18n.hpp"
#include "scanner/ancestry.hpp"
#include "scanner/data_shapes.hpp"
#include "scanner/data_use.hpp"
#include "scanner/rules.hpp"
#include "scanner/tables.hpp"
#include "scanner/text_case.hpp"
#include "scanner/tree.hpp"
#include "text/char_set.hpp"
#include "text/format.hpp"
#include "text/unicode.hpp"

namespace lingwell::scanner {

using pyast::Kind;
using pyast::Node;

namespace {

// A translation whose placeholders do not fit the English ones must not end the scan: the
// English pattern is filled instead.
std::string fill(std::string_view english, std::initializer_list<text::NamedArg> args) {
    // Only the translated pattern is guarded: the arguments must fit the English one, since an
    // error from the fallback reaches the caller.
    const std::string translated = _(english);
    try {
        return text::format_named(translated, args);
    } catch (const Error&) {
        return text::format_named(english, args);
    }
}

constexpr NameParts internal_parts(INTERNAL_FUNCTION_NAME_PARTS);
constexpr NameParts displayish_parts(DISPLAYISH_FUNCTION_NAME_PARTS);

}  // namespace

// Gives the nearest def or async def, and an empty view at module or class level. A lambda does
// not count, so a literal in one reports the def around it.
std::string_view enclosing_function_name(const Node& node) {
    const Node* function = ancestor_facts(node).function;
    if (!function) return {};
    return tree::ident_at(*function, function->kind == Kind::FunctionDef ? tree::FunctionDef_name
                                                                         : tree::AsyncFunctionDef_name);
}

std::string node_context(const Node& node, const Node* parent_call, std::string_view keyword_name) {
    const std::string_view function_name = enclosing_function_name(node);
    // The location brings its own leading space, so the patterns below put {location} right after
    // the word before it. In English, a literal passed to print inside main gives "print argument
    // in function main", and at module level just "print argument".
    const std::string location =
        function_name.empty() ? std::string() : fill(" in function {function_name}", {{"function_name", function_name}});
    if (parent_call) {
        const std::string_view name = call_name(*parent_call);
        if (!keyword_name.empty())
            return fill("{name} keyword {keyword_name}{location}",
                        {{"name", name}, {"keyword_name", keyword_name}, {"location", location}});
        return fill("{name} argument{location}", {{"name", name}, {"location", location}});
    }
    if (!location.empty()) return fill("general string{location}", {{"location", location}});
    return _("general string");
}

std::string should_prioritise_node(const Node& node) {
    const ParentCall pc = find_parent_call(node);
    // Without a call the function is left out, whereas node_context would add it to "general
    // string".
    if (!pc.call) return _("general string");
    return node_context(node, pc.call, pc.keyword_name);
}

// Needs a space between words and at least one ASCII letter: "Save as" passes, while "Save", "12
// 34" and a text wholly in another script do not.
bool text_looks_like_sentence(std::string_view text) {
    const std::string_view s = text::strip(text);
    if (s.find(' ') == std::string_view::npos) return false;
    return std::any_of(s.begin(), s.end(), [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); });
}

Confidence string_confidence(const Node& node, std::string_view text, bool already_wrapped) {
    if (already_wrapped) return {"High", _("already wrapped in gettext"), Confidence::DataRule::not_reached};
    // A text the program translates itself would be translated twice once wrapped; it is never
    // data for that, whatever else the call does with it.
    if (auto name = program_translation_call(node))
        return {"Low", fill("already translated by the program: {name}", {{"name", *name}}),
                Confidence::DataRule::not_reached};
    // Before every other rule: a value the program computes with must not change by default.
    if (auto use = data_use(node, text))
        return {"Low", fill("used as data: {use}", {{"use", *use}}), Confidence::DataRule::use_found};
    const std::string_view stripped = text::strip(text);
    // No action word is longer than seven bytes, whatever the case of its letters.
    if (stripped.size() <= 7 && in_table(UI_ACTION_WORDS, lower_text(stripped)))
        return {"High", _("common UI action word")};

    const AncestorFacts facts = ancestor_facts(node);
    const AssignmentFacts& assignment = assignment_facts(facts.statement);
    if (assignment.display)
        return {"Medium", fill("display-like assignment: {value}", {{"value", text::join(assignment.names, ", ")}})};

    const ParentCall pc{facts.call, facts.keyword};
    if (pc.call) {
        const std::string_view name = call_name(*pc.call);
        if (in_table(TRANSLATABLE_CALL_NAMES, name)) return {"High", fill("user-facing call: {name}", {{"name", name}})};
        if (in_table(TRANSLATABLE_KEYWORDS, pc.keyword_name))
            return {"High", fill("user-facing keyword: {keyword_name}", {{"keyword_name", pc.keyword_name}})};
        if (in_table(TEXT_RENDER_CALL_NAMES, name))
            return {"High", fill("text render/draw call: {name}", {{"name", name}})};
    }

    const std::string function_name = lower_text(enclosing_function_name(node));
    if (!function_name.empty()) {
        if (internal_parts.any_in(function_name))
            return {"Low", fill("internal-looking function: {function_name}", {{"function_name", function_name}})};
        if (displayish_parts.any_in(function_name))
            return {"Medium", fill("display-like function: {function_name}", {{"function_name", function_name}})};
    }
    if (text_looks_like_sentence(text)) return {"Medium", _("sentence-like text")};
    return {"Low", _("unknown or code-like context")};
}

}  // namespace lingwell::scanner
