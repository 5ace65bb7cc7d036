#pragma once
// The Maple bus: the guest puts a list of transfer descriptors in RAM and
// starts a DMA (by register or at the vertical blank). The whole list is
// walked at once and every frame is answered by its device then; the replies
// reach RAM, with the DMA-end interrupt, only after the time the bits would
// take on the wire.

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/maple/device.h"
#include "engine/mem/mmio_handler.h"

namespace korvo::sched {
class Scheduler;
}
namespace korvo::holly {
class Intc;
}
namespace korvo::mem {
class DcMemory;
}

namespace korvo::maple {

constexpr uint32_t kPorts = 4;
constexpr uint32_t kSubUnits = 5;

struct PendingReply {
    uint32_t address;
    std::vector<uint32_t> words;
};

class Bus final : public mem::MmioHandler {
public:
    static constexpr uint32_t kBase = 0x005F6C00;
    static constexpr uint32_t kEnd = 0x005F6D00;

    // Registers (physical addresses).
    static constexpr uint32_t kDmaAddress = 0x005F6C04;
    static constexpr uint32_t kTriggerSelect = 0x005F6C10;
    static constexpr uint32_t kDmaEnable = 0x005F6C14;
    static constexpr uint32_t kDmaStart = 0x005F6C18;
    static constexpr uint32_t kSystemControl = 0x005F6C80;
    static constexpr uint32_t kStatus = 0x005F6C88;  // reads 0; bit 0 written clears the vblank latch
    static constexpr uint32_t kProtection = 0x005F6C8C;
    static constexpr uint32_t kByteOrder = 0x005F6CE8;  // 0: frames and replies byte-swapped

    static constexpr uint32_t kDmaAddressMask = 0x1FFFFFE0;
    static constexpr uint32_t kProtectionMask = 0x00007F7F;
    static constexpr uint32_t kProtectionKey = 0x6155;  // bits 16-31 of an accepted write
    static constexpr uint32_t kSystemControlReset = 0x3A980000;
    static constexpr uint32_t kProtectionReset = 0x00007F00;
    static constexpr uint32_t kVblankSingleShot = 1u << 12;  // in system_control

    // Descriptor control word.
    static constexpr uint32_t kLastDescriptor = 1u << 31;
    static constexpr uint32_t kReplyAddressMask = 0x1FFFFFE0;
    static constexpr uint32_t kMaxDescriptors = 1024;

    // Recipient address bits: 5 the port's main device, 0-4 its sub-units.
    static constexpr uint32_t kMainDeviceBit = 1u << 5;
    static constexpr uint32_t kNoDeviceReply = 0xFFFFFFFF;

    // Wire timing: sending at 2 Mbit/s, replies at 740,000 bit/s, the latter
    // as ((bits * kCpuHz) >> 5) / 23,125 cycles (32 * 23,125 = 740,000).
    static constexpr uint64_t kCpuHz = 200'000'000;
    static constexpr uint64_t kSendBitsPerSecond = 2'000'000;
    static constexpr uint64_t kReplyDivisor = 23'125;
    static constexpr uint64_t kSkipBits = 8;         // a descriptor that sends nothing
    static constexpr uint64_t kFrameOverheadBits = 56;
    static constexpr uint64_t kReplyOverheadBits = 24;

    Bus(sched::Scheduler& scheduler, holly::Intc& holly_intc, mem::DcMemory& memory);
    ~Bus() override;
    Bus(const Bus&) = delete;
    Bus& operator=(const Bus&) = delete;

    uint32_t read(uint32_t addr, uint32_t size) override;
    void write(uint32_t addr, uint32_t value, uint32_t size) override;

    // Takes ownership; an empty pointer empties the slot.
    void attach(uint32_t port, std::unique_ptr<Device> device);
    // Units above 4 do not exist: the device is dropped.
    void attach_sub_unit(uint32_t port, uint32_t unit, std::unique_ptr<Device> device);

    // Once per guest vertical blank.
    void vblank();
    void run_dma();
    void complete_dma();

    uint32_t dma_address = 0;
    uint32_t trigger_select = 0;
    uint32_t dma_enable = 0;
    uint32_t dma_busy = 0;
    uint32_t system_control = kSystemControlReset;
    uint32_t status = 0;
    uint32_t protection = kProtectionReset;
    uint32_t byte_order = 1;

    uint64_t transfers = 0;
    uint64_t frames = 0;
    uint64_t empty_frames = 0;

    sched::Scheduler& scheduler;
    holly::Intc& holly_intc;
    mem::DcMemory& memory;

    std::array<std::unique_ptr<Device>, kPorts> devices;
    std::array<std::array<std::unique_ptr<Device>, kSubUnits>, kPorts> sub_units;
    std::array<uint64_t, 256> frames_by_recipient{};
    std::array<uint64_t, 256> frames_by_command{};
    std::vector<PendingReply> pending_replies;
    uint32_t event = 0;
    bool vblank_latch = false;

private:
    // The device a recipient address selects on a port, and the address it
    // answers with; null when no device is there.
    Device* addressed(uint32_t port, uint32_t recipient, uint32_t* answering) const;
    uint32_t guest_word(uint32_t value) const;
    // Answers one normal descriptor's frame; returns the reply's bits on the wire.
    uint64_t walk_frame(uint32_t at, uint32_t control, uint32_t second, std::vector<PendingReply>& replies);
};

}  // namespace korvo::maple
