#pragma once
// The SH-4's serial port as the host sees it: always ready to send, and
// every byte the guest sends is kept for the end-of-run output.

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

    uint32_t read(uint32_t addr, uint32_t /*size*/) override { return (addr & 0xFF) == kStatus ? kReady : 0; }
    void write(uint32_t addr, uint32_t value, uint32_t /*size*/) override {
        if ((addr & 0xFF) == kTransmitData) text.push_back(static_cast<char>(value & 0xFF));
    }

    std::string text;
};

}  // namespace korvo::host
