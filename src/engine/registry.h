#pragma once
// The process-wide registry of translated functions: sorted rows, a
// direct-mapped lookup cache, and the ranges handed to the interpreter.

#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>

#include "context.h"
#include "memory.h"

namespace korvo {

using EntryFn = void (*)(sh4::Context&, Memory&);
using ResumeFn = void (*)(sh4::Context&, Memory&, uint32_t);

struct TranslatedFunction {
    uint32_t start;                // first guest instruction (29-bit once stored)
    EntryFn entry;                 // translated entry
    const uint16_t* expected_code; // code the row was translated from, or null
    uint32_t expected_length;      // halfwords at expected_code
    uint32_t end;                  // just past the last instruction; 0 for a host row
    ResumeFn resume;               // resumable body; null for a host row
};

namespace registry_detail {

struct CacheSlot {
    uint32_t address;  // 29-bit
    EntryFn entry;     // null: empty slot
};
constexpr size_t kCacheSlots = 4096;
// The direct-mapped lookup cache; slot (addr >> 1) & 0xFFF. Only unchecked
// rows are ever cached.
extern CacheSlot lookup_cache[kCacheSlots];
EntryFn lookup_miss(uint32_t addr, Memory* mem, CacheSlot& slot);

// Answers of the containing-row search for addresses where no row starts,
// same slots and clearing as lookup_cache. Only answers that guest memory
// cannot change are kept: no checked row starts at or contains the address
// among the rows the search looked at, and the address is not the
// interpreter's.
struct BodySlot {
    uint32_t address;  // 29-bit
    ResumeFn body;     // null: empty slot
};
extern BodySlot body_cache[kCacheSlots];

}  // namespace registry_detail

// The body dispatch_guest resumes for an address where no row starts, when
// an earlier dispatch found it and nothing has changed since; null when not
// known. Translated code compares it with its own body to continue a jump
// in place of dispatching it.
inline ResumeFn cached_resume_body(uint32_t addr) {
    const registry_detail::BodySlot& slot = registry_detail::body_cache[(addr >> 1) & 0xFFF];
    return slot.address == (addr & kPhysMask) ? slot.body : nullptr;
}

// The question a slot of a jump table in translated code leads to (the
// label `asking`): does dispatch resume `body` at `target`, as
// cached_resume_body says? When it does, the slot leads to `answered`
// (past the question) until an answer of the body cache may go (the cache
// cleared, a slot of it handed to another address), when the registry puts
// `asking` back. Out of line: it runs once per target until then.
bool answer_jump_slot(void** slot, uint32_t target, ResumeFn body, void* asking, void* answered);

void register_translated(const TranslatedFunction* rows, size_t count);

// The entry of the row that starts at addr when the lookup cache holds it
// (lookup_translated's answer then), or null.
inline EntryFn cached_entry(uint32_t addr) {
    const registry_detail::CacheSlot& slot = registry_detail::lookup_cache[(addr >> 1) & 0xFFF];
    return slot.entry && slot.address == (addr & kPhysMask) ? slot.entry : nullptr;
}

// The entry of the row that starts at addr, or null. A cache hit is inline:
// indirect calls are frequent in translated code.
inline EntryFn lookup_translated(uint32_t addr, Memory* mem) {
    if (EntryFn entry = cached_entry(addr)) [[likely]] return entry;
    return registry_detail::lookup_miss(addr, mem, registry_detail::lookup_cache[(addr >> 1) & 0xFFF]);
}

const TranslatedFunction* find_containing_function(uint32_t pc, Memory* mem);
// find_containing_function for dispatch_guest, which has found no row at pc
// and does not give pc to the interpreter: keeps a lasting answer in the body
// cache.
const TranslatedFunction* find_containing_for_dispatch(uint32_t pc, Memory& mem);
void set_interp_range(uint32_t lo, uint32_t hi);
void set_interp_functions(std::span<const std::pair<uint32_t, uint32_t>> ranges);
bool is_interpreter_owned(uint32_t addr);

// Every registered row in registry order (for reports and tools).
std::span<const TranslatedFunction> registered_functions();

}  // namespace korvo
