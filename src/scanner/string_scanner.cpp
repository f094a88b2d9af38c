// The scanner visitor: walks one module depth-first in field order and records every literal
// that passes the skip rules and the text filter, with its replacement, context, rating and
// warnings. Literals already inside gettext calls are recorded unchanged.
#include <algorithm>

#include "app/i18n.hpp"
#include "scanner/ancestry.hpp"
#include "scanner/confidence.hpp"
#include "scanner/data_flow.hpp"
#include "scanner/rules.hpp"
#include "scanner/scanner.hpp"
#include "scanner/source_index.hpp"
#include "scanner/tree.hpp"

namespace lingwell::scanner {

using pyast::Kind;
using pyast::Node;

// Drives the walk from an explicit stack of nodes paired with their ancestor facts, and hands
// constants, f-strings and binary operations to their own handlers. The f-string and
// binary-operation handlers also decide whether the walk goes below the node. Whatever is accepted
// ends in one recording step, which claims the node's four-number span, so a second node with the
// same span adds nothing. Claimed spans, findings and the next id stay in the scanner after a
// walk, while the source index is dropped at its end.
std::size_t SpanKeyHash::operator()(const SpanKey& k) const noexcept {
    std::size_t h = static_cast<std::size_t>(k.line) * 0x9E3779B97F4A7C15ull;
    h ^= static_cast<std::size_t>(k.col) + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
    h ^= static_cast<std::size_t>(k.end_line) + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
    h ^= static_cast<std::size_t>(k.end_col) + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
    return h;
}

StringScanner::StringScanner(std::string rel_file_, std::set<std::string, std::less<>> names, std::string source_text_,
                             bool wrapped_only_)
    : rel_file(std::move(rel_file_)),
      source_text(std::move(source_text_)),
      translation_call_names(std::move(names)),
      wrapped_only(wrapped_only_) {
    // An empty set means the built-in gettext names, not that no call counts as a translation
    // call.
    if (translation_call_names.empty())
        translation_call_names.insert(KNOWN_GETTEXT_FUNCTION_NAMES.begin(), KNOWN_GETTEXT_FUNCTION_NAMES.end());
}

const SourceIndex* StringScanner::source_index() {
    // The index only views source_text, so it is built on first use and again when the buffer's
    // address or length differs.
    if (!index_ || index_->text().data() != source_text.data() || index_->text().size() != source_text.size())
        index_ = std::make_shared<SourceIndex>(source_text);
    return index_.get();
}

void StringScanner::visit(const Node& tree) {
    // Each node carries its ancestor facts, so no rule walks up the tree. The nodes come in
    // preorder from one cursor per open ancestor.
    const AssignmentCacheScope cache;
    std::vector<ChildCursor> open;
    open.reserve(64);
    AncestorFacts facts = ancestor_facts(tree);
    const Node* n = &tree;
    while (n) {
        if (visit_node(*n, facts)) open.emplace_back(*n, facts);
        n = nullptr;
        while (!open.empty() && !(n = open.back().next(facts))) open.pop_back();
    }
    index_.reset();
}

bool StringScanner::visit_node(const Node& n, const AncestorFacts& facts) {
    const FactsScope scope(n, facts);
    bool descend = true;
    switch (n.kind) {
    case Kind::Constant: visit_constant(n); break;
    case Kind::JoinedStr: descend = visit_joined_str(n); break;
    case Kind::BinOp: descend = visit_bin_op(n); break;
    default: break;
    }
    if (flow && FlowCollector::wants(n.kind)) {
        flow->see(n, facts);
        if (!descend && n.kind == Kind::JoinedStr) flow->see_fields(n, facts);
    }
    return descend;
}

void StringScanner::visit_constant(const Node& node) {
    const pyast::ConstantValue* value = tree::str_constant(node);
    if (!value) return;
    const std::string_view text = value->text();
    // Nothing below records a text that fails the filter, so the costlier tree rules can wait.
    if (!is_probably_translatable(text)) return;
    if (should_skip_string_node(node)) return;
    // Tested before wrapped_only, so literals inside gettext calls are recorded in both modes and
    // the others only in the full scan.
    if (is_inside_translation_call(node)) {
        add_wrapped_string(node, text);
        return;
    }
    if (wrapped_only) return;
    add(node, text, gettext_replacement(text), should_prioritise_node(node));
}

// Returns whether the walk should go on into the f-string's parts. An f-string inside a
// translation call gives no finding, and neither do its pieces.
bool StringScanner::visit_joined_str(const Node& node) {
    if (is_inside_translation_call(node) || should_skip_string_node(node)) return false;
    if (wrapped_only) return false;
    FormatParts parts = format_parts_for_fstring(node, source_index());
    if (parts.fields.empty()) return true;  // its one literal piece stands for the whole f-string
    // With fields, the f-string is one finding or nothing: its pieces carry the whole span and
    // a literal in a field could not be spliced back into it.
    if (is_probably_translatable(parts.text)) {
        std::string replacement = replacement_for_format(parts.text, parts.fields);
        // The fields go along so that add can take the count expression from them and complete a
        // plural replacement.
        add(node, parts.text, std::move(replacement), should_prioritise_node(node),
            _("f-string converted to one gettext format string with named placeholders"), &parts.fields);
    }
    return false;
}

// Inside a translation call the operands are not visited, so the parts of a joined text are not
// recorded one by one. Elsewhere both sides are walked as usual.
bool StringScanner::visit_bin_op(const Node& node) { return !is_inside_translation_call(node); }

// A plain name is looked up in this scanner's own name set, an attribute call by its last name
// among the known gettext methods. Any other callee, such as the result of another call, does not
// count.
bool StringScanner::is_inside_translation_call(const Node& node) const {
    const ParentCall pc = find_parent_call(node);
    if (!pc.call) return false;
    const Node* func = tree::node_at(*pc.call, tree::Call_func);
    if (!func) return false;
    if (func->kind == Kind::Name) return translation_call_names.count(tree::name_id(*func)) != 0;
    if (func->kind == Kind::Attribute) return is_known_gettext_method_name(tree::attribute_attr(*func));
    return false;
}

// Gives the enclosing call, its name and the argument position of the node; a null call in the
// result means that there is no translation call. Here the name may match either list, whatever
// the form of the callee.
TranslationCallInfo StringScanner::translation_call_info(const Node& node) const {
    const AncestorFacts f = ancestor_facts(node);
    if (!f.call) return {};
    const std::string_view name = call_name(*f.call);
    if (!translation_call_names.count(name) && !is_known_gettext_method_name(name)) return {};
    return TranslationCallInfo{f.call, name, f.call_arg_index};
}

// Accepts only the positions that hold message text. In ngettext("file", "files", n) positions 0
// and 1 pass and 2 does not; in npgettext("menu", "file", "files", n) positions 1 and 2 pass,
// while the context at 0 is left out. The names listed here are tested before the configured set,
// whose other names take text only as their first argument.
bool StringScanner::should_collect_wrapped_string(std::string_view name, int arg_index) const {
    if (arg_index < 0) return false;
    if (name == "_" || name == "gettext") return arg_index == 0;
    if (name == "_n" || name == "ngettext") return arg_index == 0 || arg_index == 1;
    if (name == "pgettext") return arg_index == 1;
    if (name == "npgettext") return arg_index == 1 || arg_index == 2;
    if (translation_call_names.count(name)) return arg_index == 0;
    return false;
}

void StringScanner::add_wrapped_string(const Node& node, std::string_view text) {
    const TranslationCallInfo info = translation_call_info(node);
    if (!info.call || !should_collect_wrapped_string(info.name, info.arg_index)) return;
    if (!is_probably_translatable(text)) return;
    // The replacement is the text written back as a Python string. The closing true marks it as
    // already wrapped, which rules out a plural form and is passed on to the rating.
    add(node, text, py_string(text), node_context(node, info.call), _("already wrapped in gettext; kept unchanged"),
        nullptr, true);
}

void StringScanner::add(const Node& node, std::string_view text, std::string replacement, std::string context,
                        std::string note, const std::vector<FormatField>* fields, bool already_wrapped) {
    const SpanKey key{node.lineno, node.col_offset, node.end_lineno, node.end_col_offset};
    if (!covered.insert(key).second) return;

    // A literal inside a gettext call keeps that call, so no `_n` call can take its place.
    const std::optional<std::string> plural = already_wrapped ? std::nullopt : maybe_plural_pair(text);
    Confidence confidence = string_confidence(node, text, already_wrapped);
    if (flow && confidence.data_rule != Confidence::DataRule::not_reached)
        flow->finding(findings.size(), node, confidence);

    // The finding is made where it is kept, so none of its texts is moved again.
    StringFinding& f = findings.emplace_back();
    f.id = next_id;
    f.file_path = rel_file;
    f.text = std::string(text);
    f.line = key.line;
    f.col = key.col;
    f.end_line = key.end_line;
    f.end_col = key.end_col;
    f.replacement = std::move(replacement);
    f.enabled = confidence.level != "Low";
    f.context = std::move(context);
    f.note = std::move(note);
    f.is_plural = plural.has_value();
    if (plural) {
        f.plural_text = *plural;
        std::string_view count_expr = "count";
        if (fields) {
            for (const FormatField& field : *fields)
                if (field.name == "count") count_expr = field.expression;
            f.plural_replacement = ngettext_replacement(text, *plural, count_expr) + format_call_suffix(*fields);
        } else {
            f.plural_replacement = ngettext_replacement(text, *plural, count_expr);
        }
    }
    f.confidence = std::move(confidence.level);
    f.confidence_reason = std::move(confidence.reason);
    f.warnings = validate_finding(f);
    ++next_id;
}

}  // namespace lingwell::scanner
