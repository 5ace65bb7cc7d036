/*
 * Serves the seconds count as two register halves; setting it takes the order enable, low, high,
 * because a low write after the high one is ignored.
 */
#include "engine/aica/rtc.h"

namespace korvo::aica {

uint32_t Rtc::read(uint32_t addr, uint32_t) {
    switch (addr & 0xFF) {
    case kHigh: return seconds >> 16;
    case kLow: return seconds & 0xFFFF;
    case kWriteEnable: return write_enable;
    default: return 0;
    }
}

void Rtc::write(uint32_t addr, uint32_t value, uint32_t) {
    switch (addr & 0xFF) {
    case kHigh:
        if (write_enable == 1) {
            seconds = (seconds & 0xFFFF) | (value & 0xFFFF) << 16;
            write_enable = 0;  // the high half ends a setting
        }
        break;
    case kLow:
        if (write_enable == 1) seconds = (seconds & 0xFFFF0000) | (value & 0xFFFF);
        break;
    // Only bit 0 counts: writing 3 enables setting, writing 2 disables it.
    case kWriteEnable: write_enable = value & 1; break;
    default: break;
    }
}

}  // namespace korvo::aica
