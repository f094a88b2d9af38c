// A set of bytes looked up by a table, for the searches of a few marks over a whole text.
// std::string_view::find_first_of asks memchr of the set once for every byte of the text, which
// costs more than the rest of a literal's checks; a table answers each byte in one load.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace lingwell::text {

class CharSet {
public:
    // The bytes of `chars`; a constant expression, so a set is built once at compile time.
    constexpr explicit CharSet(std::string_view chars) {
        for (char c : chars) {
            const auto b = static_cast<unsigned char>(c);
            bits_[b >> 6] |= std::uint64_t{1} << (b & 63);
        }
    }

    constexpr bool contains(char c) const {
        const auto b = static_cast<unsigned char>(c);
        return (bits_[b >> 6] >> (b & 63)) & 1;
    }

    // The first position at or after `from` whose byte is in the set, or npos.
    constexpr std::size_t find_in(std::string_view text, std::size_t from = 0) const {
        for (std::size_t i = from; i < text.size(); ++i)
            if (contains(text[i])) return i;
        return std::string_view::npos;
    }

    constexpr bool any_in(std::string_view text) const { return find_in(text) != std::string_view::npos; }

    // The bytes that occur in `text`, in one pass: a check that needs a mark the whole text
    // lacks can then be passed over without a search of its own.
    static constexpr CharSet of_text(std::string_view text) {
        CharSet s{std::string_view{}};
        for (char c : text) {
            const auto b = static_cast<unsigned char>(c);
            s.bits_[b >> 6] |= std::uint64_t{1} << (b & 63);
        }
        return s;
    }

    constexpr bool intersects(const CharSet& other) const {
        return ((bits_[0] & other.bits_[0]) | (bits_[1] & other.bits_[1]) | (bits_[2] & other.bits_[2]) |
                (bits_[3] & other.bits_[3])) != 0;
    }

private:
    std::array<std::uint64_t, 4> bits_{};
};

}  // namespace lingwell::text
