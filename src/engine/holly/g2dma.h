#pragma once
// Holly's DMA engine for the G2 bus (the sound chip's wave RAM lies there):
// four channels. A transfer's data moves when the guest starts it; the end
// (register updates and the interrupt) of one longer than 128 bytes comes
// later in guest time, from the channel's "g2dma" event.

#include <array>
#include <cstdint>

#include "engine/mem/mmio_handler.h"

namespace korvo::sched {
class Scheduler;
}
namespace korvo::mem {
class DcMemory;
}

namespace korvo::holly {

class Intc;

class G2Dma final : public mem::MmioHandler {
public:
    static constexpr uint32_t kBase = 0x005F7800;
    static constexpr uint32_t kEnd = 0x005F7900;
    static constexpr uint32_t kWords = 64;
    static constexpr uint32_t kChannels = 4;
    static constexpr uint32_t kChannelStride = 0x20;
    static constexpr uint32_t kId = 0x005F7880;
    static constexpr uint32_t kIdValue = 0x12;

    // Channel registers, by word index inside the channel.
    static constexpr uint32_t kG2Address = 0;
    static constexpr uint32_t kSysAddress = 1;
    static constexpr uint32_t kLength = 2;
    static constexpr uint32_t kDirection = 3;
    static constexpr uint32_t kTrigger = 4;
    static constexpr uint32_t kEnable = 5;
    static constexpr uint32_t kStart = 6;
    static constexpr uint32_t kStatus = 7;

    static constexpr uint32_t kAddressMask = 0x1FFFFFE0;
    static constexpr uint32_t kLengthWriteMask = 0x9FFFFFFF;
    static constexpr uint32_t kLengthBytes = 0x7FFFFFFF;
    static constexpr uint32_t kLengthDisableAtEnd = 1u << 31;
    static constexpr uint32_t kDirectionToSystem = 1;
    static constexpr uint32_t kStatusIdle = 1u << 4;

    // Allowed areas: system side 0x04000000-0x07FFFFFF or main RAM, G2 side
    // areas 0 and 3.
    static constexpr uint32_t kSysAreaMask = 0x14000000;
    static constexpr uint32_t kSysAreaAllowed = 0x04000000;
    static constexpr uint32_t kWaveRamMask = 0x1F800000;
    static constexpr uint32_t kWaveRam = 0x00800000;

    // Transfers up to this length end inside the start write.
    static constexpr uint32_t kImmediateBytes = 128;
    static constexpr uint64_t kCyclesPerByte = 4;

    G2Dma(sched::Scheduler& scheduler, Intc& holly_intc, mem::DcMemory& memory);
    G2Dma(const G2Dma&) = delete;
    G2Dma& operator=(const G2Dma&) = delete;

    uint32_t read(uint32_t addr, uint32_t size) override;
    void write(uint32_t addr, uint32_t value, uint32_t size) override;

    void transfer(uint32_t channel);
    void complete(uint32_t channel);

    uint64_t transfers = 0;
    uint64_t bytes = 0;
    uint64_t refused = 0;
    uint64_t sound_bytes = 0;
    sched::Scheduler& scheduler;
    Intc& holly_intc;
    mem::DcMemory& memory;
    std::array<uint32_t, kWords> regs{};
    std::array<int32_t, kChannels> events{-1, -1, -1, -1};

private:
    uint32_t& reg(uint32_t channel, uint32_t r) { return regs[channel * (kChannelStride / 4) + r]; }
    void write_channel(uint32_t channel, uint32_t r, uint32_t value);
    void copy(uint32_t source, uint32_t destination, uint32_t len);

    // A copy may write these registers (the G2 side may be area 0); a
    // channel whose copy is running does not start again inside it.
    std::array<bool, kChannels> copying_{};
};

}  // namespace korvo::holly
