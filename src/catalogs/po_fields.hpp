// What the PO readers share: splitting a text into blank-line-separated blocks, and collecting
// the keyword fields (msgctxt, msgid, msgid_plural, msgstr, msgstr[N]) of one block.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace lingwell::catalogs::detail {

// The msgid lines (from 1) of the fuzzy entries that msgfmt --check would refuse if they were
// not fuzzy: the compile, which takes fuzzy entries, leaves these out.
std::set<std::size_t> fuzzy_problem_lines(std::string_view text);

// The pieces between separators `\n\s*\n` (Python white space), in order.
std::vector<std::string_view> split_blocks(std::string_view text);

// Calls `line_fn` for each line of a block (split at "\n" only).
template <typename Fn>
void for_each_line(std::string_view block, Fn&& line_fn) {
    std::size_t start = 0;
    while (start <= block.size()) {
        std::size_t end = block.find('\n', start);
        if (end == std::string_view::npos) end = block.size();
        line_fn(block.substr(start, end - start));
        start = end + 1;
    }
}

class FieldCollector {
public:
    // Feeds one line already stripped of surrounding white space (not a comment line);
    // `line_index` is its place in the block, counted from 0, for the messages of the compile.
    void add_line(std::string_view line, std::size_t line_index = 0);

    struct Field {
        bool present = false;
        std::string text;
        std::size_t line = 0;  // the line_index of its (first) keyword line
    };
    // The first keyword line that holds no quoted string at all ("msgid" alone), which GNU
    // msgfmt calls a syntax error: its line_index and keyword.
    struct BareKeyword {
        std::size_t line = 0;
        std::string keyword;
    };
    const std::optional<BareKeyword>& bare_keyword() const { return bare_; }
    // Every field present, with its keyword as written ("msgstr[1]"), in keyword order.
    std::vector<std::pair<std::string, const Field*>> present_fields() const;
    const Field& msgctxt() const { return msgctxt_; }
    const Field& msgid() const { return msgid_; }
    const Field& msgid_plural() const { return msgid_plural_; }
    const Field& msgstr() const { return msgstr_; }
    // msgstr[0], msgstr[1], ... up to the first missing index.
    std::vector<std::string> plural_forms() const;

private:
    Field* field_for_index(std::string_view digits);

    Field msgctxt_, msgid_, msgid_plural_, msgstr_;
    std::optional<BareKeyword> bare_;
    // digits as written -> field; hashed so a block of many indexed lines stays linear
    std::unordered_map<std::string, Field> indexed_;
    Field* current_ = nullptr;
};

}  // namespace lingwell::catalogs::detail
