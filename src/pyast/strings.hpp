// Decoding of string and bytes literal bodies with Python 3.8's escape rules.
#pragma once

#include <string>
#include <string_view>

namespace lingwell::pyast::detail {

// Appends code point `cp` in UTF-8; surrogates get their 3-byte generalised form.
void append_utf8(std::string& out, unsigned cp);

// Decodes the escapes of a non-raw str literal body. Returns false and sets `error` (the
// SyntaxError message) on a malformed escape. Sets `surrogates` when a lone surrogate appears.
bool decode_str_escapes(std::string_view body, std::string& out, bool& surrogates,
                        std::string& error);

// Decodes the escapes of a non-raw bytes literal body (ASCII already checked).
bool decode_bytes_escapes(std::string_view body, std::string& out, std::string& error);

}  // namespace lingwell::pyast::detail
