// Bump allocator that owns the text and every node and string of one module; freed all at
// once, so destroying a tree is never recursive.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <mutex>
#include <string_view>
#include <utility>
#include <vector>

namespace lingwell::pyast::detail {

// A block of at least `size` bytes; `size` becomes the block's real size (large blocks are
// whole pages). Released with that size.
char* acquire_block(std::size_t& size);
void release_block(char* block, std::size_t size) noexcept;

// Large blocks kept from one tree for the next ones parsed by the threads that share it: the
// next tree's nodes then land on pages already mapped, where a fresh block would be faulted in
// page by page. Small blocks pass through (the general heap reuses them anyway), and so do
// huge ones (the tree of a source of megabytes is rare, and would stay resident). Holds the
// largest few blocks given back, so what it keeps resident stays small however many threads
// share it, and returns them to the system when it goes.
class BlockCache {
public:
    BlockCache() = default;
    BlockCache(const BlockCache&) = delete;
    BlockCache& operator=(const BlockCache&) = delete;
    ~BlockCache();

    // As acquire_block: a kept block of at least `size` bytes (the smallest that fits), else
    // a new one.
    char* acquire(std::size_t& size);
    // As release_block, unless the block is worth keeping.
    void release(char* block, std::size_t size) noexcept;
    // Gives back the blocks kept so far and keeps none from here on.
    void stop_keeping() noexcept;

private:
    static constexpr std::size_t kKept = 4;
    static constexpr std::size_t kLargestKept = 16 * 1024 * 1024;
    struct Kept {
        char* block = nullptr;
        std::size_t size = 0;
    };
    std::mutex mutex_;
    Kept kept_[kKept];
    bool keeping_ = true;
};

class Arena {
public:
    Arena() = default;
    Arena(const Arena&) = delete;
    Arena& operator=(const Arena&) = delete;
    ~Arena() {
        for (auto [block, size] : blocks_) {
            if (cache_) cache_->release(block, size);
            else release_block(block, size);
        }
    }

    // Takes its blocks from `cache` (which must outlive the arena) instead of the system.
    void use_cache(BlockCache* cache) { cache_ = cache; }

    void* allocate(std::size_t size) {
        size = (size + 7) & ~std::size_t{7};
        if (static_cast<std::size_t>(end_ - cur_) < size) grow(size);
        void* p = cur_;
        cur_ += size;
        used_ += size;
        return p;
    }

    template <class T>
    T* copy_array(const T* data, std::size_t n) {
        if (n == 0) return nullptr;
        T* out = static_cast<T*>(allocate(sizeof(T) * n));
        std::memcpy(static_cast<void*>(out), data, sizeof(T) * n);
        return out;
    }

    std::string_view copy_string(std::string_view s) {
        if (s.empty()) return {};
        char* out = static_cast<char*>(allocate(s.size()));
        std::memcpy(out, s.data(), s.size());
        return {out, s.size()};
    }

    std::size_t bytes_reserved() const { return reserved_; }
    std::size_t bytes_used() const { return used_; }

    // Sizes the blocks for a module of `text_size` bytes, which needs its text and up to about
    // seven bytes of nodes per byte of text: one large block in most cases (pages of it that
    // are never written are never resident).
    void reserve_for(std::size_t text_size) {
        next_block_ = std::max<std::size_t>(16 * 1024, text_size * 8);
        grow_step_ = std::max<std::size_t>(16 * 1024, text_size);
    }

private:
    void grow(std::size_t need) {
        std::size_t size = next_block_;
        next_block_ = grow_step_;
        if (grow_step_ < (std::size_t{1} << 20)) grow_step_ *= 2;
        if (size < need) size = need;
        blocks_.reserve(blocks_.size() + 1);
        char* b = cache_ ? cache_->acquire(size) : acquire_block(size);
        blocks_.push_back({b, size});
        reserved_ += size;
        cur_ = b;
        end_ = b + size;
    }

    std::vector<std::pair<char*, std::size_t>> blocks_;
    BlockCache* cache_ = nullptr;
    char* cur_ = nullptr;
    char* end_ = nullptr;
    std::size_t next_block_ = 16 * 1024;
    std::size_t grow_step_ = 16 * 1024;
    std::size_t reserved_ = 0;
    std::size_t used_ = 0;
};

}  // namespace lingwell::pyast::detail
