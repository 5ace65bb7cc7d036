/*
 * Advances a line counter from a self-renewing scheduler event and compares it with line numbers
 * held in the registers to raise interrupts and track blanking. Register writes that change the
 * line timing recompute the line length and schedule the event afresh; the others take effect at
 * the next comparison or read.
 */
#include "engine/pvr/spg.h"

#include "engine/holly/intc.h"
#include "engine/scheduler.h"

namespace korvo::pvr {

Spg::Spg(sched::Scheduler& scheduler, holly::Intc& holly_intc)
    : scheduler(scheduler), holly_intc(holly_intc) {
    // Registered before reset(), which schedules this event.
    line_event = static_cast<int32_t>(
        scheduler.add("spg-line", [this](uint64_t, uint64_t) { on_line(); }));
    reset();
}

// The pixel clock setting and the host hook survive a reset.
void Spg::reset() {
    hblank_int = kDefaultHblankInt;
    vblank_int = kDefaultVblankInt;
    control = kDefaultControl;
    hblank = kDefaultHblank;
    load = kDefaultLoad;
    vblank = kDefaultVblank;
    width = kDefaultWidth;
    line = 0;
    in_vblank = false;
    field = 0;
    frames = 0;
    rearm();
}

// Never 0: one pixel clock at 27 MHz, halved, is still 3 cycles.
uint64_t Spg::line_length() const {
    // With the default load, 0x359 + 1 = 858 clocks at 13.5 MHz give 12,711 cycles, rounded down.
    const uint64_t clocks = (load & kLineField) + 1;
    const uint64_t hz = clock_27mhz ? 27'000'000 : 13'500'000;
    uint64_t cycles = clocks * kCyclesPerSecond / hz;
    if (control & kControlInterlace) cycles >>= 1;
    return cycles;
}

void Spg::rearm() {
    cycles_per_line = line_length();
    scheduler.schedule(static_cast<uint32_t>(line_event), cycles_per_line);
}

void Spg::set_pixel_clock(bool mhz27) {
    clock_27mhz = mhz27;
    rearm();
}

void Spg::on_line() {
    line = (line + 1) % (((load >> 16) & kLineField) + 1);
    if (line == (vblank_int & kLineField)) holly_intc.raise(holly::irq::kVblankIn);
    if (line == ((vblank_int >> 16) & kLineField)) {
        holly_intc.raise(holly::irq::kVblankOut);
        if (on_vblank) on_vblank();
    }
    // Updated after the interrupts and the hook, which still see the previous state. If both
    // fields name one line, the flag ends clear.
    if (line == (vblank & kLineField)) in_vblank = true;
    if (line == ((vblank >> 16) & kLineField)) in_vblank = false;
    const uint32_t mode = (hblank_int >> 12) & 3;
    if (mode == kHblankModeEveryLine ||
        (mode == kHblankModeOnLine && line == ((hblank_int >> 16) & kLineField))) {
        holly_intc.raise(holly::irq::kHblank);
    }
    if (line == 0) {
        field = (control & kControlInterlace) ? field ^ 1 : 0;
        ++frames;
    }
    scheduler.schedule(static_cast<uint32_t>(line_event), cycles_per_line);
}

uint32_t Spg::status() const {
    uint32_t word = line & kLineField;
    if (field) word |= kStatusField;
    if (in_vblank || line >= (vblank & kLineField)) word |= kStatusBlank;
    if (in_vblank) word |= kStatusVsync;
    return word;
}

uint32_t Spg::read(uint32_t addr, uint32_t) {
    switch (addr) {
        case kHblankInt: return hblank_int;
        case kVblankInt: return vblank_int;
        case kControl: return control;
        case kHblank: return hblank;
        case kLoad: return load;
        case kVblank: return vblank;
        case kWidth: return width;
        case kStatus: return status();
        default: return 0;
    }
}

void Spg::write(uint32_t addr, uint32_t value, uint32_t) {
    switch (addr) {
        case kHblankInt: hblank_int = value; break;
        case kVblankInt: vblank_int = value; break;
        case kControl:
            control = value;
            rearm();
            break;
        case kHblank: hblank = value; break;
        case kLoad:
            load = value;
            rearm();
            break;
        case kVblank: vblank = value; break;
        case kWidth: width = value; break;
        default: break;
    }
}

}  // namespace korvo::pvr
