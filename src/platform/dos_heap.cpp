// The DOS heap on the host's memory. The program asks for tens of thousands of small blocks
// (a display line each) and grows one array a line at a time; it says every block's size
// when it resizes or releases it, so blocks need no header. Blocks are cut one after
// another from arenas, and a resized block moves to storage of its own with room to grow
// behind it. `heap_used` counts the sizes asked for, as DOS would.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/machine.hpp"

#if defined(__SANITIZE_ADDRESS__)
#define NZK_HEAP_POISON 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define NZK_HEAP_POISON 1
#endif
#endif

#ifdef NZK_HEAP_POISON
#include <sanitizer/asan_interface.h>
#endif

namespace nzk::platform {

namespace {

#ifdef NZK_HEAP_POISON
// Under the sanitizer every block starts on its granule and has poisoned bytes behind it,
// and released bytes are poisoned: an overrun or a use after release is seen as it would
// be with a host allocation of its own.
constexpr std::size_t redzone = 16;
constexpr std::size_t least_alignment = 8;
void poison(void* p, std::size_t n) {
    ASAN_POISON_MEMORY_REGION(p, n);
}
void unpoison(void* p, std::size_t n) {
    ASAN_UNPOISON_MEMORY_REGION(p, n);
}
#else
constexpr std::size_t redzone = 0;
constexpr std::size_t least_alignment = 1;
void poison(void*, std::size_t) {}
void unpoison(void*, std::size_t) {}
#endif

constexpr std::size_t arena_size = 64 * 1024;
// A block bigger than this is an allocation of its own: it would leave too much of an
// arena unused.
constexpr std::size_t largest_arena_block = arena_size / 8;
// Once the arenas hold this much, new ones are bigger and mapped with their pages in place:
// a long document then costs one call for 256 pages, not a page fault for each, and at
// most one partly used big arena.
constexpr std::size_t big_arena_size = 1024 * 1024;
constexpr std::size_t big_arenas_after = 4 * 1024 * 1024;

// An object can need no alignment beyond the largest power of two that divides its size,
// and none beyond 16. Blocks of each alignment are cut from arenas of their own: one after
// another, every block then stays aligned with no padding between them.
constexpr int alignment_classes = 5;  // 1, 2, 4, 8, 16
int alignment_class(std::size_t size) {
    int k = __builtin_ctzll(size);
    return k < alignment_classes - 1 ? k : alignment_classes - 1;
}

struct Arena {
    std::uint8_t* base;
    std::size_t size;
    std::size_t used;  // bytes cut so far
    std::size_t live;  // blocks not yet released
};
std::vector<std::unique_ptr<Arena>> arenas;  // by base address
Arena* current[alignment_classes] = {};      // where the next block of each class is cut

// Blocks held apart from the arenas: big ones, and those that have been resized, with room
// to grow behind them.
struct OwnBlock {
    void* block;
    std::size_t capacity;
};
std::vector<OwnBlock> own_blocks;

OwnBlock* own_block(void* block) {
    for (OwnBlock& b : own_blocks) {
        if (b.block == block) return &b;
    }
    return nullptr;
}

// Storage of this size or more comes straight from the system, page by page, and grows by
// remapping its pages: no copy, and none of the holes that a copying allocator leaves (the
// line array doubles up to a quarter of a megabyte).
constexpr std::size_t mapped_storage = 16 * 1024;

std::size_t storage_size(std::size_t capacity) {
    static const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    return capacity < mapped_storage ? capacity : (capacity + page - 1) / page * page;
}

void* take_storage(std::size_t capacity) {
    if (capacity < mapped_storage) return std::malloc(capacity);
    void* p = mmap(nullptr, capacity, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return p == MAP_FAILED ? nullptr : p;
}

void give_storage(void* p, std::size_t capacity) {
    if (capacity < mapped_storage) {
        std::free(p);
    } else {
        munmap(p, capacity);
    }
}

// Null when it cannot grow; the storage is then as it was.
void* grow_storage(void* p, std::size_t old_capacity, std::size_t capacity) {
    if (old_capacity >= mapped_storage) {
        void* moved = mremap(p, old_capacity, capacity, MREMAP_MAYMOVE);
        return moved == MAP_FAILED ? nullptr : moved;
    }
    if (capacity < mapped_storage) return std::realloc(p, capacity);
    void* moved = take_storage(capacity);
    if (moved == nullptr) return nullptr;
    std::memcpy(moved, p, old_capacity);
    std::free(p);
    return moved;
}

void* allocate_own(std::size_t size, std::size_t capacity) {
    capacity = storage_size(capacity);
    void* block = take_storage(capacity);
    if (block == nullptr) return nullptr;
    poison(static_cast<std::uint8_t*>(block) + size, capacity - size);
    own_blocks.push_back({block, capacity});
    return block;
}

void release_own(OwnBlock* own) {
    unpoison(own->block, own->capacity);
    give_storage(own->block, own->capacity);
    *own = own_blocks.back();
    own_blocks.pop_back();
}

bool before(const std::uint8_t* p, const std::unique_ptr<Arena>& a) {
    return p < a->base;
}

std::size_t arena_bytes = 0;  // what the arenas hold

Arena* new_arena() {
    std::size_t size = arena_size;
    std::uint8_t* base = nullptr;
    if (arena_bytes >= big_arenas_after) {
        void* p = mmap(nullptr, big_arena_size, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
        if (p != MAP_FAILED) {
            base = static_cast<std::uint8_t*>(p);
            size = big_arena_size;
        }
    }
    if (base == nullptr) base = static_cast<std::uint8_t*>(std::malloc(arena_size));
    if (base == nullptr) return nullptr;
    arena_bytes += size;
    poison(base, size);
    auto at = std::upper_bound(arenas.begin(), arenas.end(), base, before);
    return arenas.insert(at, std::make_unique<Arena>(Arena{base, size, 0, 0}))->get();
}

Arena* last_found = nullptr;  // blocks are mostly released in the order they were cut

Arena* arena_of(const void* block) {
    auto p = static_cast<const std::uint8_t*>(block);
    if (last_found != nullptr && p >= last_found->base && p < last_found->base + last_found->size) {
        return last_found;
    }
    auto at = std::upper_bound(arenas.begin(), arenas.end(), p, before);
    if (at == arenas.begin()) return nullptr;
    --at;
    if (p >= (*at)->base + (*at)->size) return nullptr;
    last_found = at->get();
    return last_found;
}

void* cut(std::size_t size, int k) {
    std::size_t alignment = std::max(std::size_t{1} << k, least_alignment);
    std::size_t room = (size + redzone + alignment - 1) / alignment * alignment;
    Arena* arena = current[k];
    if (arena == nullptr || arena->used + room > arena->size) {
        arena = new_arena();
        if (arena == nullptr) return nullptr;
        current[k] = arena;
    }
    std::uint8_t* block = arena->base + arena->used;
    arena->used += room;
    ++arena->live;
    unpoison(block, size);
    return block;
}

void release_from_arena(Arena* arena, void* block, std::size_t size) {
    poison(block, size == 0 ? 1 : size);
    if (--arena->live > 0) return;
    for (Arena*& c : current) {
        if (c == arena) c = nullptr;
    }
    if (last_found == arena) last_found = nullptr;
    unpoison(arena->base, arena->size);
    arena_bytes -= arena->size;
    if (arena->size == big_arena_size) {
        munmap(arena->base, arena->size);
    } else {
        std::free(arena->base);
    }
    arenas.erase(std::upper_bound(arenas.begin(), arenas.end(), arena->base, before) - 1);
}

bool within_limit(std::size_t more) {
    return machine.heap_limit == 0 || machine.heap_used + more <= machine.heap_limit;
}

// `k`: the alignment class to cut it in.
void* allocate(std::size_t size, int k) {
    if (!within_limit(size)) return nullptr;
    // Every block has an address of its own.
    void* block =
        size > largest_arena_block ? allocate_own(size, size) : cut(size == 0 ? 1 : size, k);
    if (block != nullptr) machine.heap_used += size;
    return block;
}

}  // namespace

void* heap_allocate(std::size_t size) {
    return allocate(size, alignment_class(size == 0 ? 1 : size));
}

void* heap_allocate_bytes(std::size_t size) {
    return allocate(size, 0);
}

void* heap_resize(void* block, std::size_t old_size, std::size_t new_size) {
    if (new_size > old_size && !within_limit(new_size - old_size)) return nullptr;
    if (block == nullptr) {
        void* fresh = heap_allocate(new_size);
        if (fresh != nullptr) machine.heap_used -= old_size;
        return fresh;
    }
    OwnBlock* own = own_block(block);
    if (own != nullptr && new_size <= own->capacity) {
        unpoison(block, std::max(old_size, new_size));
        poison(static_cast<std::uint8_t*>(block) + new_size, own->capacity - new_size);
    } else if (own != nullptr) {
        // Growing by doubling: the array of a long document is copied a few times while it
        // is small, and then only remapped; never once a line.
        std::size_t capacity = storage_size(std::max(new_size, own->capacity * 2));
        unpoison(block, own->capacity);
        void* moved = grow_storage(block, own->capacity, capacity);
        if (moved == nullptr) {
            poison(static_cast<std::uint8_t*>(block) + old_size, own->capacity - old_size);
            return nullptr;
        }
        own->block = block = moved;
        own->capacity = capacity;
        poison(static_cast<std::uint8_t*>(block) + new_size, capacity - new_size);
    } else {
        Arena* arena = arena_of(block);
        if (arena == nullptr) return nullptr;  // not a block of this heap
        if (new_size <= old_size) {
            poison(static_cast<std::uint8_t*>(block) + new_size, old_size - new_size);
            machine.heap_used = machine.heap_used - old_size + new_size;
            return block;
        }
        void* moved = allocate_own(new_size, std::max({new_size, 2 * old_size, std::size_t{64}}));
        if (moved == nullptr) return nullptr;
        std::memcpy(moved, block, std::min(old_size, new_size));
        release_from_arena(arena, block, old_size);
        block = moved;
    }
    machine.heap_used = machine.heap_used - old_size + new_size;
    return block;
}

void heap_release(void* block, std::size_t size) {
    if (block == nullptr) return;
    if (Arena* arena = arena_of(block)) {
        release_from_arena(arena, block, size);
    } else if (OwnBlock* own = own_block(block)) {
        release_own(own);
    } else {
        return;  // not a block of this heap
    }
    machine.heap_used -= size;
}

}  // namespace nzk::platform
