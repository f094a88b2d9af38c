// The data-use rating rule of the confidence rating.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "pyast/pyast.hpp"

namespace lingwell::scanner {

// A data use before it is put in words: its English description, in which "{name}" stands for
// `name` (the call, keyword or callee that shows the use). Finding one builds no text in the
// common case, where the name is short or there is none.
struct DataUse {
    std::string_view english;  // a text of the program, marked for translation
    std::string name;

    // The description in the interface language, as data_use_at gives it.
    std::string text() const;
    friend bool operator==(const DataUse&, const DataUse&) = default;
};

// How the program uses the literal's value as data (a comparison operand, a look-up key, a
// command, file content, ...), in the interface language; none when nothing shows such a use.
// During a visit it costs constant time on the tree (O(depth) outside one) plus one pass over
// the text.
std::optional<std::string> data_use(const pyast::Node& literal, std::string_view text);

// The data use of whatever value `carrier` (any expression) hands to its parent, where it
// stands: the place checks of data_use without the checks on a literal's text. `text` is the
// literal's text when there is one (the `name=` keyword reads it), else empty.
std::optional<std::string> data_use_at(const pyast::Node& carrier, std::string_view text = {});
// The same use before it is put in words (`find_data_use_at(c, t)->text()` is `*data_use_at(c, t)`):
// where nothing shows a use, as for most call arguments, nothing is built at all.
std::optional<DataUse> find_data_use_at(const pyast::Node& carrier, std::string_view text = {});

}  // namespace lingwell::scanner
