#pragma once
// Where the game's default exception handler passes an exception on: a jump
// to 0xAC000010, an uncached view of RAM that holds no code in this system.
// A host row there ends the run with the exception's code and the
// interrupted PC instead of running whatever bytes lie at that address.

#include <cstdint>

namespace korvo::generated {

constexpr uint32_t kExceptionExit = 0xAC000010;
// The exception layer's current-code word: EXPEVT or INTEVT as its stub
// stored it.
constexpr uint32_t kCurrentCodeWord = 0x8C1CBE80;

// Registers the host row at kExceptionExit; only the first call registers.
// Its entry throws std::runtime_error "unhandled exception 0x%03x at pc
// 0x%08x" with the current code and SPC.
void register_exception_exit();

}  // namespace korvo::generated
