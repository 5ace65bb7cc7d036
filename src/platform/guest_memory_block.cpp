#include "platform/guest_memory_block.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace korvo::platform {
namespace {

constexpr size_t kLargePage = size_t{2} << 20;

}  // namespace

#if defined(_WIN32)

// Large pages need a privilege ordinary users lack; plain pages come zeroed.
uint8_t* allocate_guest_memory(size_t bytes) {
    return static_cast<uint8_t*>(VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
}

void free_guest_memory(uint8_t* block, size_t) {
    if (block) VirtualFree(block, 0, MEM_RELEASE);
}

#else

// Anonymous mappings come zeroed and untouched; the extra large page gives
// room to align, and the unused ends are given back.
uint8_t* allocate_guest_memory(size_t bytes) {
    const size_t mapped = bytes + kLargePage;
    void* raw = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) return nullptr;
    const uintptr_t start = reinterpret_cast<uintptr_t>(raw);
    const uintptr_t aligned = (start + kLargePage - 1) & ~uintptr_t{kLargePage - 1};
    if (aligned > start) munmap(raw, aligned - start);
    const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    const uintptr_t end = (aligned + bytes + page - 1) & ~(page - 1), mapped_end = start + mapped;
    if (mapped_end > end) munmap(reinterpret_cast<void*>(end), mapped_end - end);
    auto* block = reinterpret_cast<uint8_t*>(aligned);
#if defined(MADV_HUGEPAGE)
    madvise(block, bytes, MADV_HUGEPAGE);  // a hint: without large pages the block works the same
#endif
    return block;
}

void free_guest_memory(uint8_t* block, size_t bytes) {
    if (block) munmap(block, bytes);
}

#endif

}  // namespace korvo::platform
