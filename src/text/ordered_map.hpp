// A map that keeps its entries in insertion order with hashed look-up, the way Python's dict
// does: files, languages, translations and settings all need both. Like CPython's dict it
// keeps the entries in one array and an open-addressing table of indexes into it, so each key
// is stored once and inserting costs no allocation beyond the array's growth.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace lingwell {

template <typename Value, typename Key = std::string>
class OrderedMap {
public:
    using value_type = std::pair<Key, Value>;
    using iterator = typename std::vector<value_type>::iterator;
    using const_iterator = typename std::vector<value_type>::const_iterator;

    OrderedMap() = default;
    OrderedMap(std::initializer_list<value_type> items) {
        reserve(items.size());
        for (const auto& item : items) insert_or_assign(item.first, item.second);
    }

    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    void reserve(std::size_t n) {
        entries_.reserve(n);
        hashes_.reserve(n);
        if (table_capacity_for(n) > slots_.size()) rebuild(table_capacity_for(n));
    }
    void clear() {
        entries_.clear();
        hashes_.clear();
        slots_.clear();
    }

    iterator begin() { return entries_.begin(); }
    iterator end() { return entries_.end(); }
    const_iterator begin() const { return entries_.begin(); }
    const_iterator end() const { return entries_.end(); }

    bool contains(const Key& key) const { return locate(key, hash_of(key)) != npos; }

    const Value* find(const Key& key) const {
        std::size_t i = locate(key, hash_of(key));
        return i == npos ? nullptr : &entries_[i].second;
    }
    Value* find(const Key& key) {
        std::size_t i = locate(key, hash_of(key));
        return i == npos ? nullptr : &entries_[i].second;
    }

    const Value& at(const Key& key) const {
        if (const Value* v = find(key)) return *v;
        throw std::out_of_range("key not found");
    }
    Value& at(const Key& key) {
        if (Value* v = find(key)) return *v;
        throw std::out_of_range("key not found");
    }

    // Like Python's d[key]: an existing key keeps its place, a new one goes last.
    Value& operator[](const Key& key) {
        std::size_t hash = hash_of(key);
        std::size_t i = locate(key, hash);
        if (i != npos) return entries_[i].second;
        return append(key, hash).second;
    }

    Value& insert_or_assign(const Key& key, Value value) {
        Value& slot = (*this)[key];
        slot = std::move(value);
        return slot;
    }

    // Like Python's dict.pop: later entries move up one place. Returns whether the key was there.
    bool erase(const Key& key) {
        std::size_t i = locate(key, hash_of(key));
        if (i == npos) return false;
        entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(i));
        hashes_.erase(hashes_.begin() + static_cast<std::ptrdiff_t>(i));
        rebuild(slots_.size());
        return true;
    }

    bool operator==(const OrderedMap& other) const { return entries_ == other.entries_; }

private:
    static constexpr std::size_t npos = static_cast<std::size_t>(-1);
    static constexpr std::uint32_t empty_slot = 0;  // slots hold entry index + 1

    static std::size_t hash_of(const Key& key) { return std::hash<Key>{}(key); }

    // The table stays at most half full, so probes stay short.
    static std::size_t table_capacity_for(std::size_t n) {
        std::size_t capacity = 8;
        while (capacity < 2 * n) capacity *= 2;
        return capacity;
    }

    std::size_t locate(const Key& key, std::size_t hash) const {
        if (slots_.empty()) return npos;
        std::size_t mask = slots_.size() - 1;
        for (std::size_t pos = hash & mask;; pos = (pos + 1) & mask) {
            std::uint32_t slot = slots_[pos];
            if (slot == empty_slot) return npos;
            std::size_t i = slot - 1;
            if (hashes_[i] == hash && entries_[i].first == key) return i;
        }
    }

    void place(std::size_t index) {
        std::size_t mask = slots_.size() - 1;
        std::size_t pos = hashes_[index] & mask;
        while (slots_[pos] != empty_slot) pos = (pos + 1) & mask;
        slots_[pos] = static_cast<std::uint32_t>(index + 1);
    }

    void rebuild(std::size_t capacity) {
        slots_.assign(capacity, empty_slot);
        for (std::size_t i = 0; i < entries_.size(); ++i) place(i);
    }

    value_type& append(const Key& key, std::size_t hash) {
        entries_.emplace_back(key, Value{});
        hashes_.push_back(hash);
        if (2 * entries_.size() > slots_.size()) {
            rebuild(table_capacity_for(entries_.size()));
        } else {
            place(entries_.size() - 1);
        }
        return entries_.back();
    }

    std::vector<value_type> entries_;
    std::vector<std::size_t> hashes_;
    std::vector<std::uint32_t> slots_;
};

}  // namespace lingwell
