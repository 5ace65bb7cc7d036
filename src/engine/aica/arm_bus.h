#pragma once
// The bus through which the sound processor reaches its chip: the wave RAM
// and the chip's 32 KB register block.

#include <cstdint>

namespace korvo::aica {

class ArmBus {
public:
    virtual ~ArmBus() = default;
    // The 2 MB wave RAM, little-endian; asked for at every access.
    virtual uint8_t* sound_ram() = 0;
    // A register access: address bits 14..0, size 1, 2 or 4.
    virtual uint32_t read(uint32_t address, uint32_t size) = 0;
    virtual void write(uint32_t address, uint32_t value, uint32_t size) = 0;
};

}  // namespace korvo::aica
