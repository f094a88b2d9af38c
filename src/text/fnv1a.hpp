// FNV-1a, 64 bits, over a text's bytes: the hash of the project key that names stored files
// (so it never changes) and a cheap hash for the scanner's short names.
#pragma once

#include <cstdint>
#include <string_view>

namespace lingwell::text {

inline std::uint64_t fnv1a_64(std::string_view text) noexcept {
    std::uint64_t h = 14695981039346656037ull;
    for (unsigned char c : text) h = (h ^ c) * 1099511628211ull;
    return h;
}

}  // namespace lingwell::text
