#pragma once
// The AICA sound chip as the SH-4 and its ARM7 see it: the 32 KB register
// file at 0x00700000, the ARM7 sound processor, the sound generator, three
// 8-bit timers, the ARM7's FIQ (SCIEB/SCIPD/SCILV) and the SH-4's interrupt
// through Holly (MCIEB/MCIPD). Its sample clock, "aica.sample", runs the
// ARM7, steps the timers and mixes one stereo sample every 4,535 SH-4 cycles.

#include <array>
#include <cstdint>
#include <functional>

#include "engine/aica/arm7.h"
#include "engine/aica/arm_bus.h"
#include "engine/aica/mixer.h"
#include "engine/mem/mmio_handler.h"

namespace korvo::sched {
class Scheduler;
}
namespace korvo::mem {
class DcMemory;
}
namespace korvo::holly {
class Intc;
}

namespace korvo::aica {

using SampleSink = std::function<void(int16_t left, int16_t right)>;

class Aica;

// The chip as the ARM7 reaches it. The SH-4's side has a read and a write of
// the same shape, so the ARM7's side is an object of its own.
class AicaArmSide final : public ArmBus {
public:
    explicit AicaArmSide(Aica& chip) : chip(chip) {}
    uint8_t* sound_ram() override;
    uint32_t read(uint32_t address, uint32_t size) override;
    void write(uint32_t address, uint32_t value, uint32_t size) override;

private:
    Aica& chip;
};

class Aica final : public mem::MmioHandler {
public:
    static constexpr uint32_t kBase = 0x00700000;
    static constexpr uint32_t kEnd = 0x00708000;
    static constexpr uint32_t kOffsetMask = 0x7FFF;
    static constexpr uint64_t kSamplePeriod = 4535;  // SH-4 cycles: 44,101.4 Hz
    static constexpr int32_t kArmCyclesPerSample = 512;

    // Registers (offsets from kBase).
    static constexpr uint32_t kChannelEnd = 0x2000;
    static constexpr uint32_t kRing = 0x2804;
    static constexpr uint32_t kMidi = 0x2808;
    static constexpr uint32_t kMonitorEnd = 0x2818;
    static constexpr uint32_t kDmaControl = 0x288C;
    static constexpr uint32_t kTimerA = 0x2890;  // B, C follow every 4 bytes
    static constexpr uint32_t kScieb = 0x289C;
    static constexpr uint32_t kScipd = 0x28A0;
    static constexpr uint32_t kScire = 0x28A4;
    static constexpr uint32_t kScilv0 = 0x28A8;  // SCILV1, SCILV2 follow
    static constexpr uint32_t kMcieb = 0x28B4;
    static constexpr uint32_t kMcipd = 0x28B8;
    static constexpr uint32_t kMcire = 0x28BC;
    static constexpr uint32_t kArmReset = 0x2C00;
    static constexpr uint32_t kArmIrqLevel = 0x2D00;  // ARM7 side only
    static constexpr uint32_t kArmIrqClear = 0x2D04;  // ARM7 side only
    static constexpr uint32_t kDspArea = 0x3000;
    static constexpr uint32_t kMproLast = 0x3BFF;
    static constexpr uint32_t kDspWork = 0x4000;
    static constexpr uint32_t kDspWorkLast = 0x457F;

    // Interrupt enable masks: the low byte and bits 10-8 exist.
    static constexpr uint32_t kEnableHighBits = 0b0111'0000'0000;
    // Pending bits: 5 software request, 6-8 timers A-C, 10 one sample.
    static constexpr uint32_t kSoftwareRequest = 1u << 5;
    static constexpr uint32_t kTimerPendingA = 1u << 6;
    static constexpr uint32_t kSamplePending = 1u << 10;
    static constexpr uint32_t kPendingClearable = 0x07FF;
    static constexpr uint32_t kHollyAicaBit = 33;

    Aica(sched::Scheduler& scheduler, holly::Intc& intc, mem::DcMemory& memory);
    ~Aica() override;
    Aica(const Aica&) = delete;
    Aica& operator=(const Aica&) = delete;

    // The SH-4 side.
    uint32_t read(uint32_t address, uint32_t size) override;
    void write(uint32_t address, uint32_t value, uint32_t size) override;

    void write_register(uint32_t address, uint32_t value, uint32_t size);
    void step_sample();
    void step_timers();
    void update_sci();
    void update_mci();

    uint32_t reg16(uint32_t offset) const { return regs[offset] | static_cast<uint32_t>(regs[offset + 1]) << 8; }

    SampleSink sample_sink;
    int16_t out_left = 0;
    int16_t out_right = 0;
    std::array<uint8_t, kRegisterFileSize> regs{};
    AicaArmSide arm_side{*this};
    Arm7 arm;
    Mixer mixer;
    uint64_t samples = 0;
    uint64_t timer_overflows = 0;
    uint64_t sh4_irq_raises = 0;
    uint64_t channel_writes = 0;
    uint64_t dsp_writes = 0;
    uint64_t sh4_to_arm_requests = 0;
    uint64_t arm_to_sh4_requests = 0;
    uint64_t arm_writes = 0;
    uint64_t sh4_writes = 0;
    sched::Scheduler& scheduler;
    holly::Intc& intc;
    mem::DcMemory& memory;
    std::array<uint32_t, 3> timer_period{1, 1, 1};
    std::array<uint32_t, 3> timer_countdown{1, 1, 1};
    uint32_t sample_event = 0;

private:

    void store(uint32_t offset, uint32_t value, uint32_t size);
    void set_reg16(uint32_t offset, uint32_t value) {
        regs[offset] = static_cast<uint8_t>(value);
        regs[offset + 1] = static_cast<uint8_t>(value >> 8);
    }
    // The rules of the 4-aligned control registers; false when `offset` has none.
    bool write_control(uint32_t offset, uint32_t value, uint32_t size);
    void apply_prescale(uint32_t timer);
};

}  // namespace korvo::aica
