#pragma once
// C++ statements for one guest instruction that does not transfer control.

#include <cstdint>
#include <string>

#include "emitter/code_image.h"
#include "emitter/function_model.h"
#include "emitter/register_cache.h"

namespace korvo::emitter {

// An access inside one of the block's windows (emitter/access_windows.h): the
// locals that say whether the window passed its test and where it starts,
// and the access's offset in it.
struct WindowAccess {
    std::string ok;
    std::string window;
    int32_t offset = 0;
    // The code runs only once the window passed (a failed test takes the
    // block's plain copy or its tail): the access needs no other road.
    bool passed = false;
};

// A jump table's entry read (emitter/table_reads.h): the table's address
// and the local that bounds the offsets read straight from the RAM block.
struct TableAccess {
    uint32_t base = 0;
    std::string bound;
};

// What printing one instruction needs.
struct InstructionSite {
    const Decoded& at;
    const CodeImage& image;
    int segment;
    RegisterCache& regs;
    const WindowAccess* window = nullptr;
    const TableAccess* table = nullptr;
    // The loop's test has found the access in RAM (emitter/loop_windows.h):
    // the local holding its view's base, or empty.
    std::string ram_base = {};
    // For @(R0,Rn) found in RAM: Rn is the same on every iteration and R0
    // a non-negative index whose sum with it does not wrap, so the base plus
    // Rn is computed once for the loop and R0 indexes from there.
    bool index_r0 = false;
    // A label where the rest of the block runs through the interpreter: a
    // failed RAM test stores the registers and goes there instead of taking
    // the access's slow path and coming back.
    std::string tail = {};
};

// Returns whether the site's tail was taken: a failed RAM test leaves for it.
bool print_instruction(const InstructionSite& site);

std::string hex_constant(uint32_t value);  // "0x0c0100a0u"
std::string disassembly_comment(const Decoded& d);

}  // namespace korvo::emitter
