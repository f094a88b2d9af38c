// Line-start table of one module text.
#include "scanner/source_index.hpp"

#include <algorithm>

namespace lingwell::scanner {

SourceIndex::SourceIndex(std::string_view text) : text_(text) {
    std::size_t start = 0;
    const std::size_t n = text.size();
    if (text.find('\r') == std::string_view::npos) {
        // Only LF ends a line (as in every text the scanner reads): the lines are counted and
        // found by memchr.
        const auto lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
        starts_.reserve(lines);
        ends_.reserve(lines);
        for (std::size_t i = text.find('\n'); i != std::string_view::npos; i = text.find('\n', start)) {
            starts_.push_back(start);
            ends_.push_back(i);
            start = i + 1;
        }
    } else {
        for (std::size_t i = 0; i < n; ++i) {
            const char c = text[i];
            if (c == '\n' || c == '\r') {
                starts_.push_back(start);
                ends_.push_back(i);
                if (c == '\r' && i + 1 < n && text[i + 1] == '\n') ++i;
                start = i + 1;
            }
        }
    }
    starts_.push_back(start);
    ends_.push_back(n);
}

std::optional<std::size_t> SourceIndex::offset(std::int64_t line, std::int64_t col) const {
    if (line < 1 || col < 0 || static_cast<std::size_t>(line) > starts_.size()) return std::nullopt;
    const std::size_t l = static_cast<std::size_t>(line - 1);
    const std::size_t pos = starts_[l] + static_cast<std::size_t>(col);
    if (pos > ends_[l]) return std::nullopt;
    if (pos < text_.size() && (static_cast<unsigned char>(text_[pos]) & 0xC0) == 0x80) return std::nullopt;
    return pos;
}

std::optional<std::string_view> SourceIndex::segment(const pyast::Node& node) const {
    if (!node.has_position) return std::nullopt;
    auto start = offset(node.lineno, node.col_offset);
    auto end = offset(node.end_lineno, node.end_col_offset);
    if (!start || !end || *end < *start) return std::nullopt;
    return text_.substr(*start, *end - *start);
}

}  // namespace lingwell::scanner
