// The PO import of a language: the singular translations and the plural forms a PO file gives,
// and their merge into the language, which never empties a translation it already has.
#include <algorithm>
#include <string>
#include <string_view>

#include "catalogs/catalogs.hpp"
#include "catalogs/po_fields.hpp"
#include "text/unicode.hpp"

namespace lingwell::catalogs {

namespace {

bool blank(std::string_view s) { return text::strip(s).empty(); }

// What the merge takes: a translation that is not blank, plural forms not all blank.
bool takes(const std::string& translation) { return !blank(translation); }
bool takes(const std::vector<std::string>& forms) {
    return std::any_of(forms.begin(), forms.end(), [](const std::string& f) { return !blank(f); });
}

}  // namespace

POImport parse_po_import_text(std::string_view text) {
    POImport result;
    for (std::string_view block : detail::split_blocks(text)) {
        detail::FieldCollector fields;
        detail::for_each_line(block, [&](std::string_view raw) {
            std::string_view line = text::strip(raw);
            if (line.empty() || line.front() == '#') return;
            fields.add_line(line);
        });
        if (!fields.msgid().present || fields.msgid().text.empty()) continue;
        const std::string& msgid = fields.msgid().text;
        if (fields.msgid_plural().present) {
            result.plural_translations.insert_or_assign(msgid, fields.plural_forms());
            continue;
        }
        if (fields.msgstr().present) result.translations.insert_or_assign(msgid, fields.msgstr().text);
    }
    return result;
}

POImport parse_po_import(const std::filesystem::path& path) { return parse_po_import_text(read_po_text(path)); }

std::size_t merge_po_import(Language& lang, const POImport& imported) {
    std::size_t taken = 0;
    for (const auto& [english, translation] : imported.translations) {
        if (!takes(translation)) continue;
        lang.translations.insert_or_assign(english, translation);
        ++taken;
    }
    for (const auto& [english, forms] : imported.plural_translations) {
        if (!takes(forms)) continue;
        lang.plural_translations.insert_or_assign(english, forms);
        // The singular form is the translation the lists show and the singular call uses.
        if (!forms.empty() && !blank(forms[0])) lang.translations.insert_or_assign(english, forms[0]);
        ++taken;
    }
    return taken;
}

std::vector<std::string> po_import_taken_texts(const POImport& imported) {
    std::vector<std::string> out;
    for (const auto& [english, translation] : imported.translations)
        if (takes(translation)) out.push_back(english);
    for (const auto& [english, forms] : imported.plural_translations) {
        const std::string* singular = imported.translations.find(english);
        if (takes(forms) && !(singular != nullptr && takes(*singular))) out.push_back(english);
    }
    return out;
}

}  // namespace lingwell::catalogs
