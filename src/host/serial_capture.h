#pragma once
// The SH-4's serial port as the host sees it: always ready to send. The
// first kKeptBytes the guest sends are kept for the end-of-run output and
// the rest are only counted, so a guest that prints in a loop cannot fill
// the host's memory.

#include <cstdint>
#include <string>

#include "engine/mem/mmio_handler.h"

namespace korvo::host {

class SerialCapture final : public mem::MmioHandler {
public:
    static constexpr uint32_t kBase = 0xFFE80000;
    static constexpr uint32_t kEnd = 0xFFE80028;
    static constexpr uint32_t kTransmitData = 0x0C;  // SCFTDR2
    static constexpr uint32_t kStatus = 0x10;        // SCFSR2
    static constexpr uint32_t kReady = 0x0060;       // TEND | TDFE
    static constexpr size_t kKeptBytes = 1 << 20;

    uint32_t read(uint32_t addr, uint32_t /*size*/) override { return (addr & 0xFF) == kStatus ? kReady : 0; }
    void write(uint32_t addr, uint32_t value, uint32_t /*size*/) override {
        if ((addr & 0xFF) != kTransmitData) return;
        if (text.size() < kKeptBytes) {
            text.push_back(static_cast<char>(value & 0xFF));
        } else {
            ++dropped;
        }
    }

    // "serial output (N bytes):" and the text, or "serial output (first N of
    // M bytes, D dropped):" once the guest sent more than was kept; empty
    // when it sent nothing.
    std::string output() const;

    std::string text;
    uint64_t dropped = 0;
};

}  // namespace korvo::host
