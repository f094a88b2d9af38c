// Block splitting and field collection of the PO readers, written by hand so that a catalog of
// tens of thousands of entries is read in one linear pass.
#include "catalogs/po_fields.hpp"

#include "catalogs/catalogs.hpp"
#include "text/unicode.hpp"
#include "text/utf8.hpp"

namespace lingwell::catalogs::detail {

std::vector<std::string_view> split_blocks(std::string_view text) {
    std::vector<std::string_view> blocks;
    std::size_t block_start = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t nl = text.find('\n', i);
        if (nl == std::string_view::npos) break;
        // The separator runs from this line feed over white space to the last line feed of
        // that white space; without a second line feed there is none here.
        std::size_t j = nl + 1;
        std::size_t last_nl = std::string_view::npos;
        while (j < text.size()) {
            unsigned char b = static_cast<unsigned char>(text[j]);
            if (b == '\n') {
                last_nl = j;
                ++j;
                continue;
            }
            if (b < 0x80) {
                if (b == ' ' || b == '\t' || b == '\r' || b == '\v' || b == '\f' ||
                    (b >= 0x1C && b <= 0x1F)) {
                    ++j;
                    continue;
                }
                break;
            }
            std::size_t k = j;
            if (!text::is_space(text::next_code_point(text, k))) break;
            j = k;
        }
        if (last_nl == std::string_view::npos) {
            i = nl + 1;
            continue;
        }
        blocks.push_back(text.substr(block_start, nl - block_start));
        block_start = last_nl + 1;
        i = last_nl + 1;
    }
    blocks.push_back(text.substr(block_start));
    return blocks;
}

namespace {

bool starts_with(std::string_view s, std::string_view prefix) {
    return s.substr(0, prefix.size()) == prefix;
}

// `msgstr\[(\d+)\]` at the start of the line (\d as Python's Unicode decimal digits): the digits.
bool index_digits(std::string_view line, std::string_view& digits) {
    std::size_t pos = 7;  // after "msgstr["
    std::size_t start = pos;
    while (pos < line.size()) {
        std::size_t next = pos;
        char32_t c = text::next_code_point(line, next);
        if (!text::is_decimal(c)) break;
        pos = next;
    }
    if (pos == start || pos >= line.size() || line[pos] != ']') return false;
    digits = line.substr(start, pos - start);
    return true;
}

}  // namespace

FieldCollector::Field* FieldCollector::field_for_index(std::string_view digits) {
    // References into an unordered_map stay valid when it grows.
    return &indexed_[std::string(digits)];
}

void FieldCollector::add_line(std::string_view line, std::size_t line_index) {
    Field* target = nullptr;
    if (starts_with(line, "msgid_plural")) {
        target = &msgid_plural_;
    } else if (starts_with(line, "msgid")) {
        target = &msgid_;
    } else if (starts_with(line, "msgctxt")) {
        target = &msgctxt_;
    } else if (starts_with(line, "msgstr[")) {
        std::string_view digits;
        target = field_for_index(index_digits(line, digits) ? digits : std::string_view("0"));
    } else if (starts_with(line, "msgstr")) {
        target = &msgstr_;
    } else if (starts_with(line, "\"") && current_) {
        current_->text += po_quoted_value(line);
        return;
    } else {
        return;
    }
    if (line.find('"') == std::string_view::npos && !bare_) {
        std::size_t end = 0;
        while (end < line.size() && line[end] != ' ' && line[end] != '\t') ++end;
        bare_ = BareKeyword{line_index, std::string(line.substr(0, end))};
    }
    current_ = target;
    if (!target->present) target->line = line_index;
    target->present = true;
    target->text += po_quoted_value(line);
}

std::vector<std::pair<std::string, const FieldCollector::Field*>> FieldCollector::present_fields() const {
    std::vector<std::pair<std::string, const Field*>> out;
    for (const auto& [name, field] : {std::pair<const char*, const Field*>{"msgctxt", &msgctxt_},
                                      {"msgid", &msgid_}, {"msgid_plural", &msgid_plural_}, {"msgstr", &msgstr_}})
        if (field->present) out.emplace_back(name, field);
    for (const auto& [digits, field] : indexed_)
        if (field.present) out.emplace_back("msgstr[" + digits + "]", &field);
    return out;
}

std::vector<std::string> FieldCollector::plural_forms() const {
    std::vector<std::string> forms;
    for (std::size_t i = 0;; ++i) {
        auto found = indexed_.find(std::to_string(i));
        if (found == indexed_.end()) break;
        forms.push_back(found->second.text);
    }
    return forms;
}

}  // namespace lingwell::catalogs::detail
