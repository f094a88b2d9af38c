// UTF-8 coding and code-point positions. Text in the core is UTF-8; a lone surrogate that a
// Python escape produced is kept in its 3-byte generalised form (ED A0 80 for U+D800), so
// decoding accepts encoded surrogates while strict validation (for files) rejects them.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace lingwell::text {

inline constexpr char32_t replacement_character = 0xFFFD;

// Strict UTF-8 as Python's "utf-8" codec accepts it: no overlong forms, no surrogates, nothing
// above U+10FFFF. With allow_surrogates, encoded U+D800..U+DFFF count as valid too.
bool is_valid_utf8(std::string_view s, bool allow_surrogates = false);

// Byte offset of the first invalid sequence, or npos when `s` is valid (strict, as above).
std::size_t first_invalid_utf8(std::string_view s, bool allow_surrogates = false);

// Decodes generalised UTF-8 (surrogates allowed). Throws lingwell::Error on invalid bytes.
std::u32string utf8_decode(std::string_view s);

// Encodes code points; surrogates get their 3-byte form. Throws lingwell::Error above U+10FFFF.
std::string utf8_encode(std::u32string_view s);
void append_utf8(std::string& out, char32_t c);

// The value of an ASCII hex digit (either case), or -1 for any other byte.
constexpr int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The code point at byte `pos`, advancing `pos` past it. An invalid byte gives U+FFFD and
// advances by one byte, so every loop over any bytes terminates. Precondition: pos < s.size().
char32_t next_code_point(std::string_view s, std::size_t& pos);
// The code point ending just before byte `pos`, moving `pos` back to its start (same rules).
// Precondition: pos > 0.
char32_t prev_code_point(std::string_view s, std::size_t& pos);

// Number of code points (Python's len). Invalid bytes count one each.
std::size_t length(std::string_view s);

// Byte offset of code point number `index`; s.size() when index >= length(s).
std::size_t byte_offset(std::string_view s, std::size_t index);
// Number of code points in the first `offset` bytes (offset clamped to s.size()).
std::size_t code_point_index(std::string_view s, std::size_t offset);

}  // namespace lingwell::text
