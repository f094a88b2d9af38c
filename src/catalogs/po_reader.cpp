// The PO readers: the import of a language's translations, the message mapping of a PO file,
// and compiling a PO file to MO.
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
    detail::for_each_line(block, [&](std::string_view raw) {
        std::string_view line = text::strip(raw);
        if (line.empty() || line.front() == '#') return;
        fields.add_line(line);
    });
    return fields;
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
        if (!found && iequals_prefix(text::lstrip(line), "content-type:")) {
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

MessageCatalog parse_po_catalog_text(std::string_view text) {
    MessageCatalog catalog;
    for (std::string_view block : detail::split_blocks(text)) {
        detail::FieldCollector fields = collect_fields(block);
        // Only an explicit msgid line makes an entry, so a stray block cannot become the header.
        if (!fields.msgid().present) continue;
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
            bool any = false;
            for (const auto& f : forms) any = any || !f.empty();
            if (!any) continue;
            std::string value;
            for (std::size_t i = 0; i < forms.size(); ++i) {
                if (i) value += '\0';
                value += forms[i].empty() ? (i == 0 ? msgid : plural) : forms[i];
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

MessageCatalog parse_po_catalog(const std::filesystem::path& path) {
    return parse_po_catalog_text(read_po_text(path));
}

std::filesystem::path compile_po_file(const std::filesystem::path& po_path,
                                      const std::optional<std::filesystem::path>& mo_path) {
    std::filesystem::path target = mo_path ? *mo_path : std::filesystem::path(po_path).replace_extension(".mo");
    MessageCatalog catalog = parse_po_catalog(po_path);
    std::string* header = catalog.find("");
    if (header)
        *header = with_utf8_charset(*header);
    else
        catalog[""] = template_header_text();
    write_mo(target, catalog);
    return target;
}

}  // namespace lingwell::catalogs
