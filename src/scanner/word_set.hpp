// A fixed set of words drawn from the vocabulary tables, for the checks that ask several tables
// about the same name: one hashed look-up instead of a pass over every table.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <span>
#include <string_view>
#include <vector>

#include "text/fnv1a.hpp"

namespace lingwell::scanner {

// FNV-1a with its high bits folded in: names are short, so this is cheaper than the library's
// string hash.
inline std::size_t short_hash(std::string_view s) noexcept {
    const std::uint64_t h = text::fnv1a_64(s);
    return static_cast<std::size_t>(h ^ (h >> 29));
}

// Eight or four bytes of a text as one number, wherever they stand in memory.
inline std::uint64_t load64(const unsigned char* q) noexcept {
    std::uint64_t v;
    std::memcpy(&v, q, 8);
    return v;
}
inline std::uint64_t load32(const unsigned char* q) noexcept {
    std::uint32_t v;
    std::memcpy(&v, q, 4);
    return std::uint64_t{v};
}

// A hash of a whole text read eight bytes at a time, for tables that live within one process
// (a module's look-ups while it is visited): its values are never stored or compared across runs.
inline std::size_t word_hash(std::string_view s) noexcept {
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    std::size_t n = s.size();
    std::uint64_t h = 0x9E3779B97F4A7C15ull ^ (std::uint64_t{n} * 0xC2B2AE3D27D4EB4Full);
    auto mix = [&h](std::uint64_t w) {
        h = (h ^ w) * 0xBF58476D1CE4E5B9ull;
        h ^= h >> 31;
    };
    if (n >= 8) {
        for (; n > 8; p += 8, n -= 8) mix(load64(p));
        mix(load64(p + n - 8));  // the last eight bytes, overlapping the ones before
    } else if (n >= 4) {
        mix(load32(p) | load32(p + n - 4) << 32);
    } else if (n > 0) {
        mix(std::uint64_t{p[0]} | std::uint64_t{p[n / 2]} << 8 | std::uint64_t{p[n - 1]} << 16);
    }
    return static_cast<std::size_t>(h ^ (h >> 29));
}

// Most words asked about are in no table, so a look-up starts from the word's length and its
// first and last letters alone: a miss reads three bytes and compares at most a few slots.
class WordSet {
public:
    // The words of every table in `tables`; the views must outlive the set (the tables are
    // constants).
    explicit WordSet(std::initializer_list<std::span<const std::string_view>> tables) {
        std::size_t count = 0;
        for (auto table : tables) count += table.size();
        std::size_t size = 16;
        while (size < count * 4) size *= 2;
        slots_.assign(size, {});
        for (auto table : tables)
            for (std::string_view w : table) add(w);
    }

    bool contains(std::string_view word) const {
        return const_cast<WordSet*>(this)->probe(word)->data() != nullptr;
    }

private:
    void add(std::string_view word) {
        std::string_view* slot = probe(word);
        if (!slot->data()) *slot = word.data() ? word : std::string_view("", 0);
    }
    // The slot of `word`, or the empty slot where it would go (an empty slot has no data).
    std::string_view* probe(std::string_view word) {
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t i = start(word) & mask;; i = (i + 1) & mask)
            if (!slots_[i].data() || slots_[i] == word) return &slots_[i];
    }
    static std::size_t start(std::string_view word) {
        if (word.empty()) return 0;
        const std::uint64_t key = std::uint64_t{word.size()} << 16 |
                                  std::uint64_t{static_cast<unsigned char>(word.front())} << 8 |
                                  static_cast<unsigned char>(word.back());
        return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> 40);
    }
    std::vector<std::string_view> slots_;
};

}  // namespace lingwell::scanner
