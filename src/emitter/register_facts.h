#pragma once
// What straight-line code lets the emitter know about general registers:
// constants (for direct calls) and values loaded from a table at a known
// address (for jump tables).

#include <array>
#include <cstdint>

#include "emitter/code_image.h"
#include "emitter/function_model.h"

namespace korvo::emitter {

struct RegisterFact {
    enum Kind : uint8_t {
        kUnknown,
        kConstant,    // value
        kIndexed,     // value plus an unknown index
        kTableEntry,  // an entry of `size` bytes read from the table at value, plus addend
    };
    Kind kind = kUnknown;
    uint32_t value = 0;
    uint32_t addend = 0;
    uint8_t size = 0;
    bool is_signed = true;
};

// The 32-bit value of a MOV.W or MOV.L @(disp,PC) literal when the segment
// lets literals fold and the literal lies inside it.
bool fold_literal(const CodeImage& image, int segment, const Decoded& d, uint32_t& value);

class RegisterFacts {
public:
    RegisterFacts(const CodeImage& image, int segment) : image_(image), segment_(segment) {}
    // Advances over one instruction that is not a transfer.
    void step(const Decoded& d);
    // Starts from a constant that code before this run gave `reg`.
    void assume_constant(unsigned reg, uint32_t value) {
        facts_[reg] = RegisterFact{};
        facts_[reg].kind = RegisterFact::kConstant;
        facts_[reg].value = value;
    }
    const RegisterFact& operator[](unsigned reg) const { return facts_[reg]; }

private:
    void forget_written(const sh4::Instruction& insn);

    const CodeImage& image_;
    int segment_;
    std::array<RegisterFact, 16> facts_{};
};

// Bit i set when the instruction may write general register Ri.
uint16_t written_registers(const sh4::Instruction& insn);

}  // namespace korvo::emitter
