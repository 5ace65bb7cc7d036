#pragma once
// C++ statements for one guest instruction that does not transfer control.

#include <string>

#include "emitter/code_image.h"
#include "emitter/function_model.h"
#include "emitter/register_cache.h"

namespace korvo::emitter {

// What printing one instruction needs.
struct InstructionSite {
    const Decoded& at;
    const CodeImage& image;
    int segment;
    RegisterCache& regs;
};

void print_instruction(const InstructionSite& site);

std::string hex_constant(uint32_t value);  // "0x0c0100a0u"
std::string disassembly_comment(const Decoded& d);

}  // namespace korvo::emitter
