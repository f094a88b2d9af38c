// The catalog editor's model of a PO or POT text: entries with their comments, context and
// plural forms, read from the text and written back, and the language a catalog's place suggests.
#include <string>
#include <string_view>
#include <vector>

#include "catalogs/catalogs.hpp"
#include "catalogs/po_fields.hpp"
#include "model/tables.hpp"
#include "text/unicode.hpp"
#include "text/utf8.hpp"

namespace lingwell::catalogs {

namespace {

// po_escape, with each byte that is not part of valid UTF-8 as an octal escape: an entry read
// from "\377" escapes is written back as it was read, and the file stays UTF-8 text that the
// editor can open again (and the compile can point at).
std::string escape_for_editor(std::string_view value) {
    std::string escaped = po_escape(value);
    if (text::is_valid_utf8(escaped)) return escaped;
    std::string out;
    std::string_view rest = escaped;
    while (!rest.empty()) {
        const std::size_t bad = text::first_invalid_utf8(rest);
        if (bad == std::string_view::npos) {
            out += rest;
            break;
        }
        out += rest.substr(0, bad);
        const auto byte = static_cast<unsigned char>(rest[bad]);
        out += '\\';
        out += static_cast<char>('0' + (byte >> 6));
        out += static_cast<char>('0' + ((byte >> 3) & 7));
        out += static_cast<char>('0' + (byte & 7));
        rest.remove_prefix(bad + 1);
    }
    return out;
}

void append_quoted(std::string& out, std::string_view keyword, std::string_view value) {
    if (!out.empty()) out += '\n';
    out += keyword;
    out += " \"";
    out += escape_for_editor(value);
    out += '"';
}

// Every entry whose key is the empty msgid, a plural one included: gettext tools count a second
// one as a duplicate of the header.
bool is_header_like(const POEditorEntry& e) { return e.msgid.empty() && e.msgctxt.empty(); }

std::string comment_lines(const POEditorEntry& entry) {
    std::string out;
    for (const auto& c : entry.comments) {
        if (!out.empty()) out += '\n';
        out += c;
    }
    return out;
}

}  // namespace

std::vector<POEditorEntry> po_parse_editor_entries(std::string_view text) {
    std::vector<POEditorEntry> entries;
    std::string whole(text::strip(text));
    whole += '\n';
    for (std::string_view block : detail::split_blocks(whole)) {
        if (text::strip(block).empty()) continue;
        detail::FieldCollector fields;
        std::vector<std::string> comments;
        bool obsolete = false;
        detail::for_each_line(block, [&](std::string_view raw) {
            std::string_view line = text::strip(raw);
            if (line.empty()) return;
            if (line.substr(0, 2) == "#~") {
                obsolete = true;
            } else if (line.front() == '#') {
                // White space around a comment means nothing in PO text, and the first and last
                // lines of a file lose it anyway, so a comment read twice must not differ from
                // one read once.
                comments.emplace_back(line);
            } else {
                fields.add_line(line);
            }
        });
        POEditorEntry entry{fields.msgid().text, fields.msgstr().text, std::move(comments),
                            fields.msgid_plural().text, fields.plural_forms(), obsolete,
                            fields.msgctxt().text};
        if (entry.msgid.empty() && entry.msgstr.empty() && entry.msgid_plural.empty() &&
            entry.comments.empty() && entry.msgctxt.empty())
            continue;
        entries.push_back(std::move(entry));
    }
    return entries;
}

std::string po_entry_to_text(const POEditorEntry& entry) {
    std::string out = comment_lines(entry);
    if (!entry.msgctxt.empty()) append_quoted(out, "msgctxt", entry.msgctxt);
    append_quoted(out, "msgid", entry.msgid);
    if (!entry.msgid_plural.empty()) {
        append_quoted(out, "msgid_plural", entry.msgid_plural);
        if (entry.plural_values.empty()) {
            append_quoted(out, "msgstr[0]", "");
            append_quoted(out, "msgstr[1]", "");
        }
        for (std::size_t i = 0; i < entry.plural_values.size(); ++i)
            append_quoted(out, "msgstr[" + std::to_string(i) + "]", entry.plural_values[i]);
    } else {
        append_quoted(out, "msgstr", entry.msgstr);
    }
    return out;
}

std::string po_entries_to_text(const std::vector<POEditorEntry>& entries) {
    // One singular entry keeps the empty msgid: the first with a header text, else the first
    // without msgid (a plural one written without its forms). The others keep their comment
    // lines only, since a second empty msgid would take the header's place when the file is
    // compiled (and msgfmt rejects it). Such comment lines read back as an entry without msgid,
    // so none may come before a header chosen by the second rule, or the next save would pick
    // them instead.
    std::size_t header = entries.size();
    for (std::size_t i = 0; i < entries.size() && header == entries.size(); ++i)
        if (is_header_like(entries[i]) && entries[i].msgid_plural.empty() && !entries[i].msgstr.empty())
            header = i;
    // A plural entry without comments or text would leave nothing the reader keeps.
    auto writable_header = [](const POEditorEntry& e) {
        return is_header_like(e) && (e.msgid_plural.empty() || !e.comments.empty() || !e.msgstr.empty());
    };
    for (std::size_t i = 0; i < entries.size() && header == entries.size(); ++i)
        if (writable_header(entries[i])) header = i;

    std::string out;
    bool first = true;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const POEditorEntry& e = entries[i];
        std::string piece;
        if (i == header && !e.msgid_plural.empty()) {
            POEditorEntry singular = e;
            singular.msgid_plural.clear();
            singular.plural_values.clear();
            piece = po_entry_to_text(singular);
        } else {
            piece = (i == header || !is_header_like(e)) ? po_entry_to_text(e) : comment_lines(e);
        }
        if (piece.empty()) continue;
        if (!first) out += "\n\n";
        first = false;
        out += piece;
    }
    out += '\n';
    return out;
}

std::pair<std::string, std::string> guess_language_from_po_path(const std::filesystem::path& path) {
    auto text_of = [](const std::filesystem::path& p) {
        auto u8 = p.u8string();
        return std::string(u8.begin(), u8.end());
    };
    std::vector<std::filesystem::path> parts(path.begin(), path.end());
    // A root or drive is never a language folder.
    auto usable = [&](std::size_t i) {
        const auto& p = parts[i];
        if (p.empty() || p == path.root_name() || p == path.root_directory()) return false;
        std::string t = text_of(p);
        return !t.empty() && t != "/" && t != "\\" && t != "." && t != "..";
    };
    std::string code;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (text_of(parts[i]) != "LC_MESSAGES") continue;
        if (i > 0 && usable(i - 1)) code = text_of(parts[i - 1]);
        break;
    }
    if (code.empty()) {
        std::filesystem::path folder = path.parent_path();
        std::string name = text_of(folder.filename());
        bool is_root = folder.empty() || folder == folder.root_path() ||
                       folder.relative_path().empty();
        if (!is_root && name != "LC_MESSAGES" && name != "locale" && name != "." && name != "..")
            code = name;
    }
    if (const LanguageChoice* row = common_language_by_code(code))
        return {std::string(row->code), std::string(row->name)};
    if (code.empty()) return {"target", "Target language"};
    return {code, code};
}

}  // namespace lingwell::catalogs
