#pragma once
// The SH-4's on-chip DMA controller: four channels and the shared operation
// register. Auto-request transfers run to the end inside the CHCR write that
// starts them; channel 2 also serves the system block's CH2-DMA, which moves
// the data itself and reports the end here.

#include <array>
#include <cstdint>
#include <functional>

#include "engine/mem/mmio_handler.h"

namespace korvo {
class Memory;
}
namespace korvo::mem {
class DcMemory;
}

namespace korvo::sh4 {

class Dmac final : public mem::MmioHandler {
public:
    // P4 registers: channel n at kBase + 16n (SAR, DAR, DMATCR, CHCR), then DMAOR.
    static constexpr uint32_t kBase = 0xFFA00000;
    static constexpr uint32_t kEnd = 0xFFA00044;
    static constexpr uint32_t kDmaor = 0xFFA00040;
    static constexpr uint32_t kChannels = 4;
    static constexpr uint32_t kChannelStride = 0x10;
    static constexpr uint32_t kSar = 0x0;
    static constexpr uint32_t kDar = 0x4;
    static constexpr uint32_t kDmatcr = 0x8;
    static constexpr uint32_t kChcr = 0xC;

    static constexpr uint32_t kDmatcrMask = 0x00FFFFFF;
    static constexpr uint32_t kMaxUnits = 0x1000000;  // what a count of 0 means

    // CHCR fields.
    static constexpr uint32_t kChcrDe = 1u << 0;
    static constexpr uint32_t kChcrTe = 1u << 1;
    static constexpr uint32_t kChcrIe = 1u << 2;
    static constexpr uint32_t kChcrWriteMask01 = 0xFF0FFFF5;
    static constexpr uint32_t kChcrWriteMask23 = 0xFF0AFFF5;
    static constexpr uint32_t kRsAutoRequest = 4;
    static constexpr uint32_t ts(uint32_t chcr) { return (chcr >> 4) & 7; }
    static constexpr uint32_t rs(uint32_t chcr) { return (chcr >> 8) & 0xF; }
    static constexpr uint32_t sm(uint32_t chcr) { return (chcr >> 12) & 3; }
    static constexpr uint32_t dm(uint32_t chcr) { return (chcr >> 14) & 3; }

    // DMAOR fields: DME, and the flags NMIF and AE that writes can only clear.
    static constexpr uint32_t kDmaorDme = 1u << 0;
    static constexpr uint32_t kDmaorNmif = 1u << 1;
    static constexpr uint32_t kDmaorAe = 1u << 2;
    static constexpr uint32_t kDmaorWriteMask = 0xFFFF8201;
    static constexpr uint32_t kDmaorFlags = kDmaorNmif | kDmaorAe;

    struct Channel {
        uint32_t sar;
        uint32_t dar;
        uint32_t dmatcr;
        uint32_t chcr;
    };

    explicit Dmac(mem::DcMemory& memory);
    Dmac(const Dmac&) = delete;
    Dmac& operator=(const Dmac&) = delete;

    uint32_t read(uint32_t addr, uint32_t size) override;
    void write(uint32_t addr, uint32_t value, uint32_t size) override;

    // One auto-request transfer of a channel, to the end.
    void transfer(uint32_t channel);
    // The end of a transfer carried out elsewhere (the CH2-DMA).
    void complete(uint32_t channel);

    std::function<void(uint32_t channel)> on_complete;
    uint64_t transfers = 0;
    Memory& memory;
    std::array<Channel, kChannels> channels{};
    uint32_t dmaor = 0;

private:
    void write_chcr(uint32_t channel, uint32_t value);
    void finish(uint32_t channel);

    // A transfer may write this controller's own registers; a channel whose
    // transfer is running does not start again inside it, and no transfer
    // starts inside another engine's transfer either (dma_transfer.h).
    std::array<bool, kChannels> running_{};
    mem::DcMemory& map_;
};

}  // namespace korvo::sh4
