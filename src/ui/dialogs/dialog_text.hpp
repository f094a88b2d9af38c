// Small text helpers the dialogs share.
#pragma once

#include <initializer_list>
#include <string>
#include <utility>
#include <string_view>

namespace lingwell::ui {

// `text` with every occurrence of `placeholder` replaced by `value` (placeholders are filled
// after translation).
inline std::string fill_placeholder(std::string text, std::string_view placeholder, std::string_view value) {
    for (auto at = text.find(placeholder); at != std::string::npos; at = text.find(placeholder, at + value.size()))
        text.replace(at, placeholder.size(), value);
    return text;
}

// Fills every placeholder of the template at once, so braces inside a filled-in value (a
// finding's text, a file path) are never taken for placeholders.
inline std::string fill_in_one_pass(std::string_view templ, std::initializer_list<std::pair<std::string_view, std::string>> values) {
    std::string out;
    for (std::size_t at = 0; at < templ.size();) {
        bool filled = false;
        if (templ[at] == '{') {
            for (const auto& [name, value] : values) {
                if (templ.substr(at, name.size()) == name) {
                    out += value;
                    at += name.size();
                    filled = true;
                    break;
                }
            }
        }
        if (!filled) out += templ[at++];
    }
    return out;
}

}  // namespace lingwell::ui
