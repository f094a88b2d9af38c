// Placing the marked bootstrap block in a generated module: as near the top as Python allows
// (after `from __future__` imports, a docstring, a shebang and coding lines), never twice.
#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "output/output.hpp"
#include "output/rewrite.hpp"
#include "output/scoping.hpp"
#include "output/source_lines.hpp"
#include "pyast/pyast.hpp"
#include "text/regex.hpp"
#include "text/unicode.hpp"

namespace lingwell::output {
namespace {

using pyast::Kind;
using pyast::Node;

// Whether the text from `pos` up to the next LF (or the end) is white space only.
bool rest_of_line_is_space(std::string_view text, std::size_t pos, std::size_t line_end) {
    std::size_t i = pos;
    while (i < line_end) {
        if (!text::is_space(text::next_code_point(text, i))) return false;
    }
    return true;
}

// A marker line: begins with the marker at its first character, then only white space.
bool is_marker_line(std::string_view text, std::size_t start, std::size_t line_end,
                    std::string_view marker) {
    if (line_end - start < marker.size() || text.substr(start, marker.size()) != marker) return false;
    return rest_of_line_is_space(text, start + marker.size(), line_end);
}

// The start offsets of the first begin-marker line and the first end-marker line after it.
// Lines here are cut at LF only, as `^` and `$` of a multi-line search see them.
std::optional<std::pair<std::size_t, std::size_t>> find_marked_block(std::string_view text) {
    std::optional<std::size_t> begin;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t lf = text.find('\n', start);
        std::size_t line_end = lf == std::string_view::npos ? text.size() : lf;
        if (!begin) {
            if (is_marker_line(text, start, line_end, BOOTSTRAP_BEGIN_MARKER)) begin = start;
        } else if (is_marker_line(text, start, line_end, BOOTSTRAP_END_MARKER)) {
            return std::make_pair(*begin, start);
        }
        if (lf == std::string_view::npos) break;
        start = lf + 1;
    }
    return std::nullopt;
}

const text::Regex& coding_comment() {
    static const text::Regex re("#.*coding[:=]\\s*[-\\w.]+");
    return re;
}

bool is_docstring_statement(const Node* stmt) {
    if (stmt == nullptr || !stmt->is(Kind::Expr)) return false;
    const Node* value = stmt->child("value");
    return value && value->is(Kind::Constant) && value->constant() && value->constant()->is_str();
}

// The line after which the block goes, from the module's top-level statements; 0 when neither
// a `from __future__` import nor a leading docstring decides it.
std::size_t line_after_header_statements(const pyast::Module& tree) {
    pyast::NodeList body = tree.root().list("body");
    std::size_t k = 0;
    for (const Node* stmt : body) {
        if (stmt && stmt->is(Kind::ImportFrom) &&
            stmt->str_field("module") == std::optional<std::string_view>("__future__")) {
            k = std::max<std::size_t>(k, static_cast<std::size_t>(stmt->end_lineno));
        }
    }
    // A docstring must stay the module's first statement to remain its __doc__.
    if (k == 0 && !body.empty() && is_docstring_statement(body[0]))
        k = static_cast<std::size_t>(body[0]->end_lineno);
    if (k == 0) return 0;
    // A statement that starts on or before that line and runs past it is kept whole.
    for (const Node* stmt : body) {
        if (stmt && static_cast<std::size_t>(stmt->lineno) <= k &&
            static_cast<std::size_t>(stmt->end_lineno) > k)
            k = static_cast<std::size_t>(stmt->end_lineno);
    }
    return k;
}

std::size_t offset_after_line(std::string_view text, const std::vector<std::size_t>& starts,
                              std::size_t k) {
    return k < starts.size() ? starts[k] : text.size();
}

}  // namespace

std::string marked_gettext_bootstrap(std::string_view bootstrap) {
    std::size_t first = bootstrap.find_first_not_of('\n');
    std::string_view body;
    if (first != std::string_view::npos) {
        std::size_t last = bootstrap.find_last_not_of('\n');
        body = bootstrap.substr(first, last - first + 1);
    }
    std::string out;
    out.reserve(body.size() + BOOTSTRAP_BEGIN_MARKER.size() + BOOTSTRAP_END_MARKER.size() + 4);
    out += BOOTSTRAP_BEGIN_MARKER;
    out += '\n';
    out += body;
    out += '\n';
    out += BOOTSTRAP_END_MARKER;
    out += "\n\n";
    return out;
}

bool has_existing_bootstrap_block(std::string_view source_text) {
    return find_marked_block(source_text).has_value();
}

std::size_t bootstrap_insert_offset(std::string_view source_text) {
    std::vector<std::size_t> starts = line_starts(source_text);
    try {
        pyast::Module tree = pyast::parse_module(normalise_line_ends(source_text));
        std::size_t k = line_after_header_statements(tree);
        if (k > 0) return offset_after_line(source_text, starts, k);
    } catch (const pyast::SyntaxError&) {
        // Only the shebang and coding rules apply to a text that does not parse.
    }
    std::size_t index = 0;
    while (index < starts.size()) {
        std::size_t end = index + 1 < starts.size() ? starts[index + 1] : source_text.size();
        std::string_view s = text::strip(source_text.substr(starts[index], end - starts[index]));
        if (index == 0 && s.substr(0, 2) == "#!") {
            ++index;
            continue;
        }
        if (index < 2 && coding_comment().match(s)) {
            ++index;
            continue;
        }
        break;
    }
    return offset_after_line(source_text, starts, index);
}

std::string insert_gettext_bootstrap(std::string_view source_text, std::string_view bootstrap) {
    return insert_bootstrap(source_text, bootstrap, holds_line(bootstrap, kPluralBindingLine), {});
}

std::optional<std::pair<std::int64_t, std::int64_t>> marked_block_lines(std::string_view text) {
    auto block = find_marked_block(text);
    if (!block) return std::nullopt;
    auto line_of = [&text](std::size_t offset) {
        return static_cast<std::int64_t>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(offset), '\n')) + 1;
    };
    return std::make_pair(line_of(block->first), line_of(block->second));
}

std::string insert_bootstrap(std::string_view source_text, std::string_view bootstrap, bool needs_plural,
                             const CallAliases& aliases, Insertion* inserted) {
    if (auto block = find_marked_block(source_text)) {
        // The existing block stays as it is; what the calls spliced in now need is added at its
        // end, reading only what the block binds for certain by then.
        auto [begin, end] = *block;
        std::size_t body = source_text.find('\n', begin);
        body = body == std::string_view::npos || body + 1 > end ? end : body + 1;
        std::set<std::string, std::less<>> bound;
        try {
            pyast::Module tree = pyast::parse_module(normalise_line_ends(source_text.substr(body, end - body)));
            bound = surely_bound_names(tree.root().list("body"));
        } catch (const pyast::SyntaxError&) {
        } catch (const pyast::ValueError&) {
        }
        std::string add;
        if (needs_plural && !bound.count("_n")) {
            if (bound.count("_translation"))
                add += kPluralBindingLine;
            else if (bound.count("_lingwell_translation"))
                add += "_n = _lingwell_translation.ngettext";
            else
                add += kPluralBindingAnyBlock;
            add += '\n';
            bound.emplace("_n");
        }
        CallAliases missing = aliases;
        if (bound.count(missing.gettext)) missing.gettext.clear();
        if (bound.count(missing.ngettext)) missing.ngettext.clear();
        add += alias_binding_lines(missing, bound);
        if (add.empty()) return std::string(source_text);
        if (inserted) *inserted = Insertion{end, add};
        std::string out(source_text.substr(0, end));
        out += add;
        out += source_text.substr(end);
        return out;
    }
    std::size_t offset = bootstrap_insert_offset(source_text);
    std::string out(source_text.substr(0, offset));
    std::string block;
    if (!out.empty() && out.back() != '\n') block += '\n';
    block += marked_gettext_bootstrap(bootstrap);
    if (inserted) *inserted = Insertion{offset, block};
    out += block;
    out += source_text.substr(offset);
    return out;
}

}  // namespace lingwell::output
