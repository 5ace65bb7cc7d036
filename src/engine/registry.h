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

void register_translated(const TranslatedFunction* rows, size_t count);
EntryFn lookup_translated(uint32_t addr, Memory* mem);
const TranslatedFunction* find_containing_function(uint32_t pc, Memory* mem);
void set_interp_range(uint32_t lo, uint32_t hi);
void set_interp_functions(std::span<const std::pair<uint32_t, uint32_t>> ranges);
bool is_interpreter_owned(uint32_t addr);

// Every registered row in registry order (for reports and tools).
std::span<const TranslatedFunction> registered_functions();

}  // namespace korvo
