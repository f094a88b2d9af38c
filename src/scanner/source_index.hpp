// Parser positions (line from 1, column in UTF-8 bytes) turned into places of the module text,
// through a line-start table built once per module.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "pyast/pyast.hpp"
#include "scanner/scanner.hpp"

namespace lingwell::scanner {

class SourceIndex {
public:
    SourceIndex() = default;
    // Lines end at LF, CR LF or a lone CR, as the parser counts them.
    explicit SourceIndex(std::string_view text);

    std::string_view text() const { return text_; }
    // Byte offset of (line, col); nothing outside the text, past the line's end or inside a
    // UTF-8 character.
    std::optional<std::size_t> offset(std::int64_t line, std::int64_t col) const;
    // The exact text of a node's span; nothing for a node without positions or with a span
    // that does not fit the text.
    std::optional<std::string_view> segment(const pyast::Node& node) const;

private:
    // The lines are found as far as a question reaches: a module's f-strings are met in
    // source order, so the text after the last one is never searched.
    void find_lines(std::size_t count) const;

    std::string_view text_;
    bool has_cr_ = false;                      // a CR may end a line
    mutable bool complete_ = false;            // every line is in the table
    mutable std::size_t next_ = 0;             // where the line after the table's last starts
    mutable std::vector<std::size_t> starts_;  // offset of each line's first byte
    mutable std::vector<std::size_t> ends_;    // offset of each line's end (before its line end)
};

// The same conversions as the public builders, for callers that hold the module's index.
std::string source_for_expr(const pyast::Node& expr, const SourceIndex* index);
FormatParts format_parts_for_fstring(const pyast::Node& joined_str, const SourceIndex* index);
// ".format(name=expression, ...)": the call that fills a converted f-string's placeholders.
std::string format_call_suffix(const std::vector<FormatField>& fields);

}  // namespace lingwell::scanner
