// Line-start table of one module text.
#include "scanner/source_index.hpp"

namespace lingwell::scanner {

// Answers position queries from a line table that grows on demand: segment asks offset for both
// ends of a node, and offset has find_lines extend the table to the line asked for. The const
// calls therefore change shared state, and the viewed text must outlive the object.
SourceIndex::SourceIndex(std::string_view text)
    : text_(text), has_cr_(text.find('\r') != std::string_view::npos) {}

void SourceIndex::find_lines(std::size_t count) const {
    const std::size_t n = text_.size();
    while (starts_.size() < count && !complete_) {
        const std::size_t start = next_;
        // Only LF ends a line in every text the scanner reads, which memchr finds.
        const std::size_t end = has_cr_ ? text_.find_first_of("\r\n", start) : text_.find('\n', start);
        starts_.push_back(start);
        // The last line ends at the text's size, so "a\n" has a second, empty line at 2 and an
        // empty text has one line.
        if (end == std::string_view::npos) {
            ends_.push_back(n);
            complete_ = true;
            break;
        }
        ends_.push_back(end);
        next_ = end + 1;
        // CR LF counts as one line end: in "a\r\nb" the second line starts at 3.
        if (text_[end] == '\r' && next_ < n && text_[next_] == '\n') ++next_;
    }
}

std::optional<std::size_t> SourceIndex::offset(std::int64_t line, std::int64_t col) const {
    if (line < 1 || col < 0) return std::nullopt;
    find_lines(static_cast<std::size_t>(line));
    if (static_cast<std::size_t>(line) > starts_.size()) return std::nullopt;
    const std::size_t l = static_cast<std::size_t>(line - 1);
    const std::size_t pos = starts_[l] + static_cast<std::size_t>(col);
    // A column equal to the line's length passes, since a span's end is exclusive.
    if (pos > ends_[l]) return std::nullopt;
    if (pos < text_.size() && (static_cast<unsigned char>(text_[pos]) & 0xC0) == 0x80) return std::nullopt;
    return pos;
}

std::optional<std::string_view> SourceIndex::segment(const pyast::Node& node) const {
    if (!node.has_position) return std::nullopt;
    auto start = offset(node.lineno, node.col_offset);
    auto end = offset(node.end_lineno, node.end_col_offset);
    // A reversed span would make the length below wrap around.
    if (!start || !end || *end < *start) return std::nullopt;
    return text_.substr(*start, *end - *start);
}

}  // namespace lingwell::scanner
