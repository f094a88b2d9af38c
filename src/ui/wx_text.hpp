// Conversions between the core's UTF-8 std::string and wxString, and the translated form of an
// interface text. wx's narrow conversions use the C locale, so every crossing goes through here.
#pragma once

#include <string>
#include <string_view>

#include <wx/string.h>

#include "app/i18n.hpp"

namespace lingwell::ui {

inline wxString wx(std::string_view utf8) { return wxString::FromUTF8(utf8.data(), utf8.size()); }

inline std::string utf8(const wxString& text) { return text.utf8_string(); }

// An interface text through the program's translation, ready for a control.
inline wxString tr(std::string_view msgid) { return wx(lingwell::_(msgid)); }

}  // namespace lingwell::ui
