// A fixed set of words drawn from the vocabulary tables, for the checks that ask several tables
// about the same name: one hashed look-up instead of a pass over every table.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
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
        for (std::size_t i = short_hash(word) & mask;; i = (i + 1) & mask)
            if (!slots_[i].data() || slots_[i] == word) return &slots_[i];
    }
    std::vector<std::string_view> slots_;
};

}  // namespace lingwell::scanner
