#pragma once
// The AICA's real-time clock: a 32-bit count of seconds since 1950-01-01,
// read as two 16-bit halves and set only after a write-enable, which the
// write of the high half takes away again.

#include <cstdint>

#include "engine/mem/mmio_handler.h"

namespace korvo::aica {

class Rtc final : public mem::MmioHandler {
public:
    static constexpr uint32_t kBase = 0x00710000;
    static constexpr uint32_t kEnd = 0x00710100;
    // Register offsets (the address's low 8 bits).
    static constexpr uint32_t kHigh = 0x00;
    static constexpr uint32_t kLow = 0x04;
    static constexpr uint32_t kWriteEnable = 0x08;
    // Unix time + this = the clock's count.
    static constexpr uint32_t kUnixToConsoleEpoch = 631'152'000;

    uint32_t read(uint32_t addr, uint32_t size) override;
    bool needs_host_fp_mode() const override { return false; }
    void write(uint32_t addr, uint32_t value, uint32_t size) override;

    uint32_t seconds = 0;
    uint32_t write_enable = 0;
};

}  // namespace korvo::aica
