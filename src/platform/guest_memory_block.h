#pragma once
// The host memory behind the console's memories: one zero-filled block,
// aligned to 2 MB and, where the host offers it, backed by large pages, so
// that translated code touching guest RAM all over its 16 MB does not spend
// its time in TLB misses.

#include <cstddef>
#include <cstdint>

namespace korvo::platform {

// Null when the host has no memory for it.
uint8_t* allocate_guest_memory(size_t bytes);
void free_guest_memory(uint8_t* block, size_t bytes);

}  // namespace korvo::platform
