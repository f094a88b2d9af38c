// Applying the enabled findings of one module: their replacement code spliced over the
// literals' spans, then the bootstrap block that the module's original text called for.
#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "output/output.hpp"
#include "output/rewrite.hpp"
#include "output/scoping.hpp"
#include "output/source_lines.hpp"
#include "pyast/pyast.hpp"

namespace lingwell::output {
namespace {

// Bytes that can continue a Python name or keyword (any non-ASCII byte may belong to one).
bool is_name_byte(char c) {
    unsigned char b = static_cast<unsigned char>(c);
    return b >= 0x80 || b == '_' || (b >= '0' && b <= '9') || (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z');
}

bool is_continuation_byte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Length of a line without its line end.
std::size_t content_length(std::string_view text, std::size_t start, std::size_t end) {
    std::size_t n = end - start;
    if (n > 0 && text[start + n - 1] == '\n') --n;
    if (n > 0 && text[start + n - 1] == '\r') --n;
    return n;
}

// The offset of an exact position, or npos when the position does not name a place in the
// text: no such line, a column beyond its line's content, or inside a character.
std::size_t exact_offset(std::string_view text, const std::vector<std::size_t>& starts,
                         std::int64_t line, std::int64_t col) {
    if (line < 1 || col < 0 || static_cast<std::uint64_t>(line) > starts.size()) return std::string_view::npos;
    std::size_t start = starts[static_cast<std::size_t>(line - 1)];
    std::size_t end = static_cast<std::size_t>(line) < starts.size() ? starts[static_cast<std::size_t>(line)] : text.size();
    if (static_cast<std::uint64_t>(col) > content_length(text, start, end)) return std::string_view::npos;
    std::size_t pos = start + static_cast<std::size_t>(col);
    if (pos < text.size() && is_continuation_byte(text[pos])) return std::string_view::npos;
    return pos;
}

// Folders between the output's top and the module, from the finding's relative path.
std::size_t package_depth_of(const std::string& file_path) {
    std::size_t depth = 0;
    for (const auto& part : std::filesystem::path(file_path).parent_path().relative_path()) {
        std::string s = part.string();
        if (!s.empty() && s != ".") ++depth;
    }
    return depth;
}

struct Splice {
    std::size_t start;
    std::size_t end;
    const StringFinding* finding;
};

std::string id_list(const std::vector<std::int64_t>& ids) {
    std::string out;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        if (i) out += ", ";
        out += std::to_string(ids[i]);
    }
    return out;
}

// The first of base, base_2, base_3, ... that nothing in the module binds outside its marked
// block (an older block may bind it already; it is then used again).
std::string unbound_alias(std::string_view base, const TranslationScopes& scopes,
                          const std::optional<std::pair<std::int64_t, std::int64_t>>& block) {
    for (int i = 1;; ++i) {
        std::string name(base);
        if (i > 1) name += "_" + std::to_string(i);
        bool free = true;
        for (std::int64_t line : scopes.binding_lines(name))
            free = free && block && line > block->first && line < block->second;
        if (free) return name;
    }
}

}  // namespace

std::size_t line_col_to_offset(std::string_view text, std::int64_t line, std::int64_t col) {
    std::vector<std::size_t> starts = line_starts(text);
    std::size_t i = line < 1 ? 0 : static_cast<std::size_t>(line - 1);
    if (i >= starts.size()) return text.size();
    std::size_t start = starts[i];
    std::size_t end = i + 1 < starts.size() ? starts[i + 1] : text.size();
    std::size_t c = col < 0 ? 0 : static_cast<std::size_t>(col);
    if (c >= end - start) return end;
    std::size_t pos = start + c;
    while (pos > start && is_continuation_byte(text[pos])) --pos;
    return pos;
}

std::string apply_replacements_to_text(std::string_view source_text,
                                       const std::vector<StringFinding>& findings) {
    // A finding with an empty span (one added by hand and never placed on a literal) names no
    // source text: it serves the catalogs only and is not spliced.
    std::vector<const StringFinding*> enabled;
    for (const auto& f : findings)
        if (f.enabled && !(f.line == f.end_line && f.col == f.end_col)) enabled.push_back(&f);
    if (enabled.empty()) return std::string(source_text);

    // Every span must name a stretch of this text, and no two may share characters: splicing
    // such a span would corrupt the module without any sign of it.
    std::vector<std::size_t> starts = line_starts(source_text);
    std::vector<Splice> splices;
    std::vector<std::int64_t> bad;
    for (const StringFinding* f : enabled) {
        std::size_t s = exact_offset(source_text, starts, f->line, f->col);
        std::size_t e = exact_offset(source_text, starts, f->end_line, f->end_col);
        if (s == std::string_view::npos || e == std::string_view::npos || s > e)
            bad.push_back(f->id);
        else
            splices.push_back({s, e, f});
    }
    std::stable_sort(splices.begin(), splices.end(),
                     [](const Splice& a, const Splice& b) { return a.start < b.start; });
    // Compared with the span reaching furthest so far, so a long span that covers several
    // later ones is named with each of them.
    for (std::size_t i = 1, reach = 0; i < splices.size(); ++i) {
        const Splice& widest = splices[reach];
        const Splice& cur = splices[i];
        if (cur.start < widest.end || cur.start == splices[i - 1].start) {
            bad.push_back(cur.start < widest.end ? widest.finding->id : splices[i - 1].finding->id);
            bad.push_back(cur.finding->id);
        }
        if (cur.end > widest.end) reach = i;
    }
    if (!bad.empty()) {
        std::sort(bad.begin(), bad.end());
        bad.erase(std::unique(bad.begin(), bad.end()), bad.end());
        const std::string& path = enabled.front()->file_path;
        throw SpanError(path, bad,
                        "Cannot apply the findings of " + path + ": the span of " +
                            (bad.size() == 1 ? "finding " : "findings ") + id_list(bad) +
                            (bad.size() == 1 ? " is" : " are") + " reversed, outside the source text or overlapping another "
                            "enabled finding. Correct or disable it, then try again.");
    }

    bool needs_plural = std::any_of(enabled.begin(), enabled.end(),
                                    [](const StringFinding* f) { return f->is_plural; });
    auto code_of = [](const StringFinding& f) -> const std::string& {
        return (f.is_plural && !f.plural_replacement.empty()) ? f.plural_replacement : f.replacement;
    };

    // Where a call of `_` or `_n` would not reach the block's binding (the function binds the
    // name itself, or the module overwrites it), the call goes through an alias instead.
    std::optional<pyast::Module> tree;
    try {
        tree.emplace(pyast::parse_module(normalise_line_ends(source_text)));
    } catch (const pyast::SyntaxError&) {
    }
    std::vector<std::string> codes;
    codes.reserve(splices.size());
    for (const Splice& sp : splices) codes.push_back(code_of(*sp.finding));
    CallAliases aliases;
    bool module_globals = false;
    if (tree) {
        const TranslationScopes scopes(*tree);
        module_globals = scopes.declares_module_globals();
        std::vector<std::pair<bool, bool>> hidden(splices.size());
        bool any_gettext = false, any_ngettext = false;
        for (std::size_t i = 0; i < splices.size(); ++i) {
            const StringFinding& f = *splices[i].finding;
            const SourcePos pos{f.line, f.col};
            hidden[i].first = codes[i].find("_(") != std::string::npos && scopes.needs_alias(CallName::Gettext, pos);
            hidden[i].second = codes[i].find("_n(") != std::string::npos && scopes.needs_alias(CallName::Ngettext, pos);
            any_gettext = any_gettext || hidden[i].first;
            any_ngettext = any_ngettext || hidden[i].second;
        }
        if (any_gettext || any_ngettext) {
            const auto block = marked_block_lines(source_text);
            if (any_gettext) aliases.gettext = unbound_alias("_lingwell_gettext", scopes, block);
            if (any_ngettext) aliases.ngettext = unbound_alias("_lingwell_ngettext", scopes, block);
            aliases.gettext_throwaway = scopes.rebound_as_throwaway(CallName::Gettext);
            aliases.ngettext_throwaway = scopes.rebound_as_throwaway(CallName::Ngettext);
            for (std::size_t i = 0; i < splices.size(); ++i)
                if (hidden[i].first || hidden[i].second)
                    codes[i] = rename_translation_calls(codes[i], hidden[i].first ? aliases.gettext : "",
                                                        hidden[i].second ? aliases.ngettext : "");
        }
    }
    std::string bootstrap = bootstrap_for_tree(tree ? &*tree : nullptr, needs_plural,
                                               package_depth_of(enabled.front()->file_path), aliases);

    std::string out;
    out.reserve(source_text.size() + 64 * splices.size());
    std::size_t pos = 0;
    for (std::size_t i = 0; i < splices.size(); ++i) {
        const Splice& sp = splices[i];
        out += source_text.substr(pos, sp.start - pos);
        const std::string& code = codes[i];
        // A literal may stand flush against a keyword or name (`else'b'`, `'a'if c`); the
        // replacement code must not merge with it into another token.
        if (!out.empty() && !code.empty() && is_name_byte(out.back()) && is_name_byte(code.front())) out += ' ';
        out += code;
        pos = sp.end;
        if (pos < source_text.size() && !code.empty() && is_name_byte(code.back()) && is_name_byte(source_text[pos]))
            out += ' ';
    }
    out += source_text.substr(pos);
    Insertion inserted;
    out = insert_bootstrap(out, bootstrap, holds_line(bootstrap, kPluralBindingLine), aliases, &inserted);
    if (module_globals) {
        // The block and the calls now bind and read these names before any module-level
        // `global` statement naming them, which CPython refuses.
        auto names = identifier_words(inserted.text);
        names.insert({"_", "_n"});
        if (!aliases.gettext.empty()) names.insert(aliases.gettext);
        if (!aliases.ngettext.empty()) names.insert(aliases.ngettext);
        out = drop_module_global_names(out, names);
    }
    return out;
}

}  // namespace lingwell::output
