// Small text helpers the dialogs share.
#pragma once

#include <string>
#include <string_view>

namespace lingwell::ui {

// `text` with every occurrence of `placeholder` replaced by `value` (placeholders are filled
// after translation).
inline std::string fill_placeholder(std::string text, std::string_view placeholder, std::string_view value) {
    for (auto at = text.find(placeholder); at != std::string::npos; at = text.find(placeholder, at + value.size()))
        text.replace(at, placeholder.size(), value);
    return text;
}

}  // namespace lingwell::ui
