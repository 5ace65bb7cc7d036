#pragma once
// The PowerVR2's sync pulse generator: counts video lines in guest time,
// raises the blanking interrupts and calls the host's per-frame hook at the
// vertical-blank-out line. One scheduler event per line.

#include <cstdint>
#include <functional>

#include "engine/mem/mmio_handler.h"

namespace korvo::sched {
class Scheduler;
}
namespace korvo::holly {
class Intc;
}

namespace korvo::pvr {

class Spg final : public mem::MmioHandler {
public:
    // Physical registers.
    static constexpr uint32_t kHblankInt = 0x005F80C8;
    static constexpr uint32_t kVblankInt = 0x005F80CC;
    static constexpr uint32_t kControl = 0x005F80D0;
    static constexpr uint32_t kHblank = 0x005F80D4;
    static constexpr uint32_t kLoad = 0x005F80D8;
    static constexpr uint32_t kVblank = 0x005F80DC;
    static constexpr uint32_t kWidth = 0x005F80E0;
    static constexpr uint32_t kStatus = 0x005F810C;
    // The two mapped ranges (end exclusive).
    static constexpr uint32_t kRegsEnd = 0x005F80E4;
    static constexpr uint32_t kStatusEnd = 0x005F8110;

    static constexpr uint32_t kDefaultHblankInt = 0x031D0000;
    static constexpr uint32_t kDefaultVblankInt = 0x00150104;
    static constexpr uint32_t kDefaultControl = 0x00000000;
    static constexpr uint32_t kDefaultHblank = 0x007E0345;
    static constexpr uint32_t kDefaultLoad = 0x01060359;
    static constexpr uint32_t kDefaultVblank = 0x00150104;
    static constexpr uint32_t kDefaultWidth = 0x07F1933F;

    static constexpr uint32_t kControlInterlace = 1u << 4;
    static constexpr uint32_t kLineField = 0x3FF;  // a line number in any register
    // Horizontal-blank interrupt modes (hblank_int bits 12-13).
    static constexpr uint32_t kHblankModeOnLine = 0;
    static constexpr uint32_t kHblankModeEveryLine = 2;
    // Status word bits beside the line number.
    static constexpr uint32_t kStatusField = 1u << 10;
    static constexpr uint32_t kStatusBlank = 1u << 11;
    static constexpr uint32_t kStatusVsync = 1u << 13;

    static constexpr uint64_t kCyclesPerSecond = 200'000'000;

    Spg(sched::Scheduler& scheduler, holly::Intc& holly_intc);

    void reset();
    void set_pixel_clock(bool mhz27);
    void on_line();

    uint32_t read(uint32_t addr, uint32_t size) override;
    bool needs_host_fp_mode() const override { return false; }
    void write(uint32_t addr, uint32_t value, uint32_t size) override;

    std::function<void()> on_vblank;  // the host's per-frame hook
    uint32_t hblank_int = kDefaultHblankInt;
    uint32_t vblank_int = kDefaultVblankInt;
    uint32_t control = kDefaultControl;
    uint32_t hblank = kDefaultHblank;
    uint32_t load = kDefaultLoad;
    uint32_t vblank = kDefaultVblank;
    uint32_t width = kDefaultWidth;
    sched::Scheduler& scheduler;
    holly::Intc& holly_intc;
    int32_t line_event = -1;
    bool clock_27mhz = false;
    uint64_t cycles_per_line = 0;
    uint32_t line = 0;
    bool in_vblank = false;
    uint8_t field = 0;
    uint64_t frames = 0;

private:
    uint64_t line_length() const;
    uint32_t status() const;
    void rearm();
};

}  // namespace korvo::pvr
