// Where the arena's blocks come from. Small blocks come from the general heap, which hands a
// freed one to the thread's next module without touching the system. A large block comes
// straight from the system's pages and goes straight back when its tree is freed: from the heap
// it would stay resident for good, pinned by small allocations made while the tree was alive
// (every worker of a scan would keep the largest tree it ever parsed). A caller that parses
// module after module keeps the large blocks between trees in a BlockCache of its own, which
// gives them back when the caller is done.
#include <cstdlib>
#include <new>
#include <utility>

#include "pyast/arena.hpp"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace lingwell::pyast::detail {

namespace {

constexpr std::size_t kPageBackedBytes = 512 * 1024;

std::size_t page_size() {
#ifdef _WIN32
    SYSTEM_INFO info;
    ::GetSystemInfo(&info);
    return info.dwAllocationGranularity;
#else
    const long size = ::sysconf(_SC_PAGESIZE);
    return size > 0 ? static_cast<std::size_t>(size) : 4096;
#endif
}

}  // namespace

char* acquire_block(std::size_t& size) {
    if (size < kPageBackedBytes) {
        char* block = static_cast<char*>(std::malloc(size));
        if (!block) throw std::bad_alloc();
        return block;
    }
    static const std::size_t page = page_size();
    size = (size + page - 1) / page * page;
#ifdef _WIN32
    void* block = ::VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    if (!block) throw std::bad_alloc();
#else
    void* block = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED) throw std::bad_alloc();
#endif
    return static_cast<char*>(block);
}

void release_block(char* block, std::size_t size) noexcept {
    if (size < kPageBackedBytes) {
        std::free(block);
        return;
    }
#ifdef _WIN32
    ::VirtualFree(block, 0, MEM_RELEASE);
#else
    ::munmap(block, size);
#endif
}

BlockCache::~BlockCache() {
    for (const Kept& k : kept_)
        if (k.block) release_block(k.block, k.size);
}

char* BlockCache::acquire(std::size_t& size) {
    if (size >= kPageBackedBytes) {
        const std::lock_guard lock(mutex_);
        Kept* best = nullptr;
        for (Kept& k : kept_)
            if (k.block && k.size >= size && (!best || k.size < best->size)) best = &k;
        if (best) {
            char* const block = best->block;
            size = best->size;
            *best = Kept{};
            return block;
        }
    }
    return acquire_block(size);
}

void BlockCache::release(char* block, std::size_t size) noexcept {
    if (size >= kPageBackedBytes && size <= kLargestKept) {
        // Keep the largest blocks: they serve any tree a smaller one would.
        const std::lock_guard lock(mutex_);
        if (!keeping_) {
            release_block(block, size);
            return;
        }
        Kept* smallest = &kept_[0];
        for (Kept& k : kept_)
            if (k.size < smallest->size) smallest = &k;
        if (smallest->size < size) {
            std::swap(block, smallest->block);
            std::swap(size, smallest->size);
        }
    }
    if (block) release_block(block, size);
}

void BlockCache::stop_keeping() noexcept {
    Kept kept[kKept];
    {
        const std::lock_guard lock(mutex_);
        keeping_ = false;
        std::swap(kept, kept_);
    }
    for (const Kept& k : kept)
        if (k.block) release_block(k.block, k.size);
}

}  // namespace lingwell::pyast::detail
