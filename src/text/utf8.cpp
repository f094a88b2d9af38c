// UTF-8 decoding, encoding and code-point positions (generalised UTF-8 with surrogates).
#include "text/utf8.hpp"

#include <cstdint>
#include <cstring>

#include "text/error.hpp"

namespace lingwell::text {
namespace {

// Length of the sequence starting at s[pos] and its code point, or 0 when invalid.
struct Decoded {
    // Number of bytes used, 1 to 4. Zero marks an invalid sequence, so callers must test it before
    // advancing or they would loop forever.
    std::size_t size;
    char32_t cp;
};

// Reads the first byte unconditionally, so pos must be below s.size(). The lead byte picks the
// length, and left is tested before each further byte is read. E2 82 AC gives 0x2000 | 0x80 | 0x2C
// = U+20AC.
inline Decoded decode_at(std::string_view s, std::size_t pos, bool allow_surrogates) {
    const auto* p = reinterpret_cast<const unsigned char*>(s.data()) + pos;
    const std::size_t left = s.size() - pos;
    unsigned char b0 = p[0];
    if (b0 < 0x80) return {1, b0};
    // Covers continuation bytes (80 to BF) and the leads C0 and C1, which could only begin
    // overlong forms of ASCII.
    if (b0 < 0xC2) return {0, 0};
    if (b0 < 0xE0) {
        if (left < 2 || (p[1] & 0xC0) != 0x80) return {0, 0};
        return {2, (char32_t(b0 & 0x1F) << 6) | (p[1] & 0x3F)};
    }
    if (b0 < 0xF0) {
        if (left < 3 || (p[1] & 0xC0) != 0x80 || (p[2] & 0xC0) != 0x80) return {0, 0};
        char32_t cp = (char32_t(b0 & 0x0F) << 12) | (char32_t(p[1] & 0x3F) << 6) | (p[2] & 0x3F);
        // Rejects overlong forms: E0 80 80 would otherwise decode to U+0000.
        if (cp < 0x800) return {0, 0};
        if (cp >= 0xD800 && cp <= 0xDFFF && !allow_surrogates) return {0, 0};
        return {3, cp};
    }
    if (b0 < 0xF5) {
        if (left < 4 || (p[1] & 0xC0) != 0x80 || (p[2] & 0xC0) != 0x80 || (p[3] & 0xC0) != 0x80)
            return {0, 0};
        char32_t cp = (char32_t(b0 & 0x07) << 18) | (char32_t(p[1] & 0x3F) << 12) |
                      (char32_t(p[2] & 0x3F) << 6) | (p[3] & 0x3F);
        // The lead F0 can still begin an overlong form and F4 can still exceed U+10FFFF, so the
        // value itself is checked.
        if (cp < 0x10000 || cp > 0x10FFFF) return {0, 0};
        return {4, cp};
    }
    return {0, 0};
}

}  // namespace

std::size_t first_invalid_utf8(std::string_view s, bool allow_surrogates) {
    std::size_t pos = 0;
    const std::size_t n = s.size();
    const auto* u = reinterpret_cast<const unsigned char*>(s.data());
    while (pos < n) {
        // ASCII runs dominate real text; skip them eight bytes at a time.
        while (pos + 8 <= n) {
            std::uint64_t w;
            // Copying avoids an unaligned read through a cast pointer. The mask tests the top bit
            // of each of the eight bytes, so byte order does not matter.
            std::memcpy(&w, u + pos, 8);
            if (w & 0x8080808080808080ULL) break;
            pos += 8;
        }
        // The word loop may have consumed the text exactly to its end, and u[pos] must not be read
        // there.
        if (pos >= n) break;
        if (u[pos] < 0x80) {
            ++pos;
            continue;
        }
        Decoded d = decode_at(s, pos, allow_surrogates);
        if (d.size == 0) return pos;
        pos += d.size;
    }
    return std::string_view::npos;
}

bool is_valid_utf8(std::string_view s, bool allow_surrogates) {
    return first_invalid_utf8(s, allow_surrogates) == std::string_view::npos;
}

std::u32string utf8_decode(std::string_view s) {
    std::u32string out;
    // Each code point takes at least one byte, so the output never has to grow beyond this.
    out.reserve(s.size());
    std::size_t pos = 0;
    while (pos < s.size()) {
        Decoded d = decode_at(s, pos, true);
        if (d.size == 0)
            throw Error("invalid UTF-8 byte at offset " + std::to_string(pos));
        out.push_back(d.cp);
        pos += d.size;
    }
    return out;
}

// The first byte holds the length marker and the top bits, and each later byte holds six more.
// U+20AC gives E2 82 AC. A value that is too large throws before anything is appended.
void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c <= 0x10FFFF) {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        throw Error("code point above U+10FFFF");
    }
}

std::string utf8_encode(std::u32string_view s) {
    std::string out;
    out.reserve(s.size());
    for (char32_t c : s) append_utf8(out, c);
    return out;
}

// Surrogates are accepted here, whatever a strict validation would say. A broken sequence is
// consumed one byte at a time, so a lone E2 82 yields U+FFFD twice.
char32_t next_code_point(std::string_view s, std::size_t& pos) {
    Decoded d = decode_at(s, pos, true);
    if (d.size == 0) {
        ++pos;
        return replacement_character;
    }
    pos += d.size;
    return d.cp;
}

char32_t prev_code_point(std::string_view s, std::size_t& pos) {
    // Look back over at most three continuation bytes for a lead byte whose sequence ends here.
    std::size_t start = pos - 1;
    // The second condition keeps cand from going below zero near the start of the text.
    for (std::size_t back = 1; back <= 4 && back <= pos; ++back) {
        std::size_t cand = pos - back;
        auto b = static_cast<unsigned char>(s[cand]);
        if ((b & 0xC0) != 0x80) {
            Decoded d = decode_at(s, cand, true);
            // The sequence must end exactly at pos. For C3 A9 A9 the lead is three bytes back but
            // its sequence has two, so the last byte counts as invalid on its own.
            if (d.size == back) {
                pos = cand;
                return d.cp;
            }
            break;
        }
    }
    // No complete sequence ends here, so step back a single byte, as next_code_point steps forward
    // over an invalid one.
    pos = start;
    auto b = static_cast<unsigned char>(s[start]);
    return b < 0x80 ? char32_t(b) : replacement_character;
}

std::size_t length(std::string_view s) {
    std::size_t n = 0;
    std::size_t pos = 0;
    while (pos < s.size()) {
        // A shortcut that skips the decoder for ASCII; the count is the same either way.
        if (static_cast<unsigned char>(s[pos]) < 0x80) {
            ++pos;
        } else {
            next_code_point(s, pos);
        }
        ++n;
    }
    return n;
}

std::size_t byte_offset(std::string_view s, std::size_t index) {
    std::size_t pos = 0;
    for (std::size_t i = 0; i < index && pos < s.size(); ++i) next_code_point(s, pos);
    return pos;
}

// An offset inside a sequence counts that code point in full: for "é", two bytes long, offset 1
// gives 1, because pos moves from 0 to 2.
std::size_t code_point_index(std::string_view s, std::size_t offset) {
    if (offset > s.size()) offset = s.size();
    std::size_t pos = 0;
    std::size_t n = 0;
    while (pos < offset) {
        next_code_point(s, pos);
        ++n;
    }
    return n;
}

}  // namespace lingwell::text
