// The PO readers: the import of a language's translations, the message mapping of a PO file,
// and compiling a PO file to MO.
#include <optional>
#include <string>
#include <string_view>

#include "app/i18n.hpp"
#include "text/format.hpp"

#include "catalogs/catalogs.hpp"
#include "catalogs/file_io.hpp"
#include "catalogs/po_fields.hpp"
#include "text/unicode.hpp"
#include "text/utf8.hpp"

namespace lingwell::catalogs {

namespace {

// The fields of one block, comment lines (obsolete "#~" ones included) left out.
detail::FieldCollector collect_fields(std::string_view block) {
    detail::FieldCollector fields;
    std::size_t index = 0;
    detail::for_each_line(block, [&](std::string_view raw) {
        std::string_view line = text::strip(raw);
        if (!line.empty() && line.front() != '#') fields.add_line(line, index);
        ++index;
    });
    return fields;
}

// What a compile refuses in one block, at the first line it concerns (`first_line` is the
// block's line number in the file, from 1): a keyword without a string, and a text that is
// not UTF-8 once its escapes are decoded (the MO declares UTF-8, and Python's gettext fails
// to load a catalog that is not).
void check_for_compile(const detail::FieldCollector& fields, std::size_t first_line, const std::filesystem::path& path) {
    std::optional<std::size_t> worst;
    std::string message;
    auto consider = [&](std::size_t line, std::string text) {
        if (worst && *worst <= line) return;
        worst = line;
        message = std::move(text);
    };
    const std::string where = detail::path_text(path);
    if (const auto& bare = fields.bare_keyword()) {
        const std::size_t line = first_line + bare->line;
        consider(line, text::format_named(_("{path}, line {line}: syntax error: {keyword} has no quoted string."),
                                          {{"path", where}, {"line", line}, {"keyword", bare->keyword}}));
    }
    for (const auto& [keyword, field] : fields.present_fields()) {
        if (text::is_valid_utf8(field->text)) continue;
        const std::size_t line = first_line + field->line;
        consider(line, text::format_named(_("{path}, line {line}: the text of {keyword} is not valid UTF-8 once its "
                                            "escapes are read, so the compiled catalog could not be loaded."),
                                          {{"path", where}, {"line", line}, {"keyword", keyword}}));
    }
    if (worst) throw Error(message);
}

bool iequals_prefix(std::string_view s, std::string_view prefix) {
    if (s.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char a = s[i], b = prefix[i];
        if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
        if (b >= 'A' && b <= 'Z') b = static_cast<char>(b - 'A' + 'a');
        if (a != b) return false;
    }
    return true;
}

std::size_t ifind(std::string_view s, std::string_view needle) {
    for (std::size_t i = 0; i + needle.size() <= s.size(); ++i)
        if (iequals_prefix(s.substr(i), needle)) return i;
    return std::string_view::npos;
}

// A header that declares UTF-8: the Content-Type line is added when missing, and any other
// charset (CHARSET of a template, a legacy one) is replaced, since the text is UTF-8 here.
std::string with_utf8_charset(std::string_view header) {
    std::string out;
    bool found = false;
    std::size_t start = 0;
    while (start < header.size()) {
        std::size_t end = header.find('\n', start);
        bool has_nl = end != std::string_view::npos;
        if (!has_nl) end = header.size();
        std::string_view line = header.substr(start, end - start);
        const bool content_type = iequals_prefix(text::lstrip(line), "content-type:");
        if (content_type && found) {
            // A second Content-Type would win in Python's gettext, its charset (CHARSET of a
            // template) with it: the header keeps the first one only.
            start = end + 1;
            continue;
        }
        if (content_type) {
            found = true;
            std::size_t cs = ifind(line, "charset=");
            std::string fixed;
            if (cs == std::string_view::npos) {
                fixed = std::string(text::rstrip(line));
                fixed += "; charset=UTF-8";
            } else {
                // Python's gettext takes the rest of the line as the charset and looks for the
                // parameter name in lower case, so charset=UTF-8 ends the line.
                fixed = std::string(line.substr(0, cs));
                fixed += "charset=UTF-8";
            }
            out += fixed;
        } else {
            out += line;
        }
        if (has_nl) out += '\n';
        start = end + 1;
    }
    if (!found) {
        if (!out.empty() && out.back() != '\n') out += '\n';
        out += "Content-Type: text/plain; charset=UTF-8\n";
    }
    return out;
}

}  // namespace

std::string read_po_text(const std::filesystem::path& path) {
    std::string bytes = detail::read_binary_file(path);
    std::size_t bad = text::first_invalid_utf8(bytes);
    if (bad != std::string::npos)
        throw Error(text::format_named(_("{path} is not valid UTF-8 text (byte {offset})."),
                                       {{"path", detail::path_text(path)}, {"offset", bad}}));
    return text::normalise_line_ends(bytes);
}

OrderedMap<std::string> parse_po_text(std::string_view text) {
    OrderedMap<std::string> result;
    for (std::string_view block : detail::split_blocks(text)) {
        detail::FieldCollector fields = collect_fields(block);
        if (!fields.msgid().present || !fields.msgstr().present) continue;
        if (fields.msgid().text.empty()) continue;
        result.insert_or_assign(fields.msgid().text, fields.msgstr().text);
    }
    return result;
}

OrderedMap<std::string> parse_po(const std::filesystem::path& path) {
    return parse_po_text(read_po_text(path));
}

namespace {

// The message mapping of parse_po_catalog_text; with `compiled` (the file being compiled),
// each block is first checked as check_for_compile says.
MessageCatalog build_catalog(std::string_view text, const std::filesystem::path* compiled) {
    MessageCatalog catalog;
    std::size_t line = 1;
    const char* counted = text.data();
    const std::set<std::size_t> refused_fuzzy = compiled ? detail::fuzzy_problem_lines(text) : std::set<std::size_t>();
    for (std::string_view block : detail::split_blocks(text)) {
        detail::FieldCollector fields = collect_fields(block);
        for (; counted < block.data(); ++counted) line += *counted == '\n';
        if (compiled) check_for_compile(fields, line, *compiled);
        // Only an explicit msgid line makes an entry, so a stray block cannot become the header.
        if (!fields.msgid().present) continue;
        if (refused_fuzzy.count(line + fields.msgid().line)) continue;
        const std::string& msgid = fields.msgid().text;
        std::string key;
        if (fields.msgctxt().present) {
            key = fields.msgctxt().text;
            key += '\x04';
        }
        key += msgid;
        const std::string& plural = fields.msgid_plural().text;
        if (!plural.empty()) {
            std::vector<std::string> forms = fields.plural_forms();
            // Untranslated or incomplete: left out as msgfmt leaves it out, so gettext falls
            // back to the English pair instead of showing an empty or English form.
            bool all = !forms.empty();
            for (const auto& f : forms) all = all && !f.empty();
            if (!all) continue;
            std::string value;
            for (std::size_t i = 0; i < forms.size(); ++i) {
                if (i) value += '\0';
                value += forms[i];
            }
            key += '\0';
            key += plural;
            catalog.insert_or_assign(key, std::move(value));
            continue;
        }
        if (!fields.msgstr().present) continue;
        const std::string& msgstr = fields.msgstr().text;
        catalog.insert_or_assign(key, msgstr.empty() ? msgid : msgstr);
    }
    return catalog;
}

}  // namespace

MessageCatalog parse_po_catalog_text(std::string_view text) { return build_catalog(text, nullptr); }

MessageCatalog parse_po_catalog(const std::filesystem::path& path) {
    return parse_po_catalog_text(read_po_text(path));
}

std::filesystem::path compile_po_file(const std::filesystem::path& po_path,
                                      const std::optional<std::filesystem::path>& mo_path) {
    std::filesystem::path target = mo_path ? *mo_path : std::filesystem::path(po_path).replace_extension(".mo");
    const std::string text = read_po_text(po_path);
    MessageCatalog catalog = build_catalog(text, &po_path);
    if (std::vector<CatalogProblem> problems = check_po_text(text); !problems.empty())
        throw Error(text::format_named(_("{path} was not compiled: GNU msgfmt would refuse these entries, or "
                                         "Python's gettext could not load the result:"),
                                       {{"path", detail::path_text(po_path)}}) +
                    "\n" + describe_problems(problems) + "\n");
    std::string* header = catalog.find("");
    if (header)
        *header = with_utf8_charset(*header);
    else
        catalog[""] = template_header_text();
    write_mo(target, catalog);
    return target;
}

}  // namespace lingwell::catalogs
