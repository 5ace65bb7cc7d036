#pragma once
// Holly's system block. Its real work is the CH2-DMA, which moves data from
// main RAM into the PowerVR2 (TA FIFO, YUV converter or video memory). The
// source address and the permission come from channel 2 of the SH-4's DMA
// controller, which also hears of the end. Transfers finish inside the write
// that starts them.

#include <array>
#include <cstdint>
#include <functional>

#include "engine/mem/mmio_handler.h"

namespace korvo::sh4 {
class Dmac;
}
namespace korvo::mem {
class DcMemory;
}
namespace korvo::pvr {
class Core;
}

namespace korvo::holly {

class Intc;

// The registers at a CH2-DMA start that was turned down.
struct RefusedCh2 {
    uint32_t dmaor;
    uint32_t sar2;
    uint32_t c2dstat;
    uint32_t c2dlen;
};

class SysBlock final : public mem::MmioHandler {
public:
    static constexpr uint32_t kBase = 0x005F6800;
    static constexpr uint32_t kEnd = 0x005F6900;
    static constexpr uint32_t kWords = 64;

    // Register offsets from kBase.
    static constexpr uint32_t kC2dstat = 0x00;  // CH2-DMA destination
    static constexpr uint32_t kC2dlen = 0x04;   // CH2-DMA length in bytes
    static constexpr uint32_t kC2dst = 0x08;    // CH2-DMA start
    static constexpr uint32_t kSdstaw = 0x10;   // sort-DMA link table and base
    static constexpr uint32_t kSdbaaw = 0x14;
    static constexpr uint32_t kSdwlt = 0x18;
    static constexpr uint32_t kSdlas = 0x1C;
    static constexpr uint32_t kSdst = 0x20;     // sort-DMA start
    static constexpr uint32_t kDbreqm = 0x40;
    static constexpr uint32_t kBavlwc = 0x44;
    static constexpr uint32_t kC2dpyrc = 0x48;
    static constexpr uint32_t kDmaMaxBurst = 0x4C;
    static constexpr uint32_t kTfrem = 0x60;
    static constexpr uint32_t kLmmode0 = 0x84;  // bus mode of the 0x11000000 destination
    static constexpr uint32_t kLmmode1 = 0x88;  // bus mode of the 0x13000000 destination
    static constexpr uint32_t kFfst = 0x8C;
    static constexpr uint32_t kSoftReset = 0x90;
    static constexpr uint32_t kRevision = 0x80;
    static constexpr uint32_t kRevision2 = 0x9C;
    static constexpr uint32_t kRbsplt = 0xA0;

    static constexpr uint32_t kRevisionValue = 8;
    static constexpr uint32_t kRevision2Value = 0x0B;
    static constexpr uint32_t kSoftResetCode = 0x00007611;
    static constexpr uint32_t kTaArea = 0x10000000;

    // C2DSTAT: destination address bits and the path bits in it.
    static constexpr uint32_t kC2dstatWriteMask = 0x03FFFFE0;
    static constexpr uint32_t kC2dstatYuv = 1u << 23;
    static constexpr uint32_t kC2dstatDirect = 1u << 24;
    static constexpr uint32_t kC2dstatSecondBus = 1u << 25;
    static constexpr uint32_t kC2dlenMask = 0x00FFFFE0;
    static constexpr uint32_t kSortWriteMask = 0x07FFFFE0;
    static constexpr uint32_t kSortBase = 0x08000000;

    // DMAOR must have DME, bit 9 and bit 15 set and its upper half clear.
    static constexpr uint32_t kDmaorCheckMask = 0xFFFF8201;
    static constexpr uint32_t kDmaorRequired = 0x00008201;
    // The source must be main RAM, in any mirror.
    static constexpr uint32_t kAreaMask = 0x1C000000;
    static constexpr uint32_t kMainRamArea = 0x0C000000;
    static constexpr uint32_t kSourceMask = 0x1FFFFFE0;

    SysBlock(sh4::Dmac& dmac, Intc& holly_intc, mem::DcMemory& memory, pvr::Core& core);
    SysBlock(const SysBlock&) = delete;
    SysBlock& operator=(const SysBlock&) = delete;

    uint32_t read(uint32_t addr, uint32_t size) override;
    void write(uint32_t addr, uint32_t value, uint32_t size) override;

    void ch2_dma();

    std::function<void()> on_soft_reset;
    uint64_t yuv_dmas = 0;
    uint64_t transfers = 0;
    uint64_t ta_bytes = 0;
    uint64_t texture_bytes = 0;
    uint64_t refused = 0;
    uint64_t sort_starts = 0;
    RefusedCh2 first_refused{};
    RefusedCh2 last_refused{};
    sh4::Dmac& dmac;
    Intc& holly_intc;
    mem::DcMemory& memory;
    pvr::Core& core;
    std::array<uint32_t, kWords> regs{};

private:
    uint32_t& reg(uint32_t offset) { return regs[offset / 4]; }
    void refuse(uint32_t dmaor, uint32_t sar2);
    void copy_direct(uint32_t source, uint32_t len);
    void copy_to_ta(uint32_t source, uint32_t len);
};

}  // namespace korvo::holly
