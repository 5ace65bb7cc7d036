// libFuzzer target of the sound chip: whatever the guest writes to the sound
// registers, wave RAM or the DSP, and whatever code the ARM7 runs, stays
// inside wave RAM and the chip's buffers and ends.
//
// Input: a byte n, then 6-byte operations (kind, address in 3 bytes, value
// in 2 bytes); the input's last 4n bytes are ARM7 code placed at wave RAM
// address 0, and the ARM7 is released before the first operation.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "engine/aica/aica.h"
#include "engine/system.h"

namespace {

using korvo::aica::Aica;

constexpr size_t kOpBytes = 6;
constexpr uint32_t kMaxSamples = 4096;  // per input, to keep runs short

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static korvo::System sys;  // built once: its memory block is large
    static const size_t system_events = sys.scheduler.events.size();
    // Each chip adds its sample event: drop the last input's.
    sys.scheduler.events.resize(system_events);
    sys.scheduler.deadlines.resize(system_events);
    std::memset(sys.memory.wave_ram, 0, korvo::aica::kWaveRamSize);
    Aica aica(sys.scheduler, sys.holly_intc, sys.memory);
    uint64_t sum = 0;
    aica.sample_sink = [&sum](int16_t l, int16_t r) { sum += static_cast<uint16_t>(l ^ r); };

    if (size == 0) return 0;
    const size_t code = std::min<size_t>(4u * data[0], size - 1);
    const size_t ops_end = size - code;
    std::memcpy(sys.memory.wave_ram, data + ops_end, code);
    // With code given, the ARM7 runs it from the start.
    if (code != 0) aica.write(Aica::kBase + Aica::kArmReset, 0, 2);
    uint32_t samples = 0;
    for (size_t at = 1; at + kOpBytes <= ops_end; at += kOpBytes) {
        const uint8_t kind = data[at];
        const uint32_t address = data[at + 1] | data[at + 2] << 8 | data[at + 3] << 16;
        const uint32_t value = data[at + 4] | data[at + 5] << 8;
        const uint32_t reg = Aica::kBase + (address & 0x7FFF);
        switch (kind & 15) {
        case 0: aica.write(reg, value, 2); break;
        case 1: aica.write(reg, value, 1); break;
        case 2: aica.write(reg, value | value << 16, 4); break;
        case 3: sum += aica.read(reg, 1 << (kind >> 6)); break;
        case 4: aica.arm_side.write(address & 0x7FFF, value, 1 << (kind >> 6)); break;
        case 5: sum += aica.arm_side.read(address & 0x7FFF, 1 << (kind >> 6)); break;
        case 6: {  // wave RAM, as the G2 bus or the ARM7 would write it
            uint8_t* wave = sys.memory.wave_ram;
            const uint32_t a = address & 0x1FFFFE;
            wave[a] = static_cast<uint8_t>(value);
            wave[a + 1] = static_cast<uint8_t>(value >> 8);
            break;
        }
        case 7: aica.write(Aica::kBase + Aica::kArmReset, value & 1, 2); break;
        case 8: {  // a key-on of the channel with KYONEX
            const uint32_t c = address & 63;
            aica.write(Aica::kBase + c * 0x80, 0xC000 | (value & 0x3FFF), 2);
            break;
        }
        default: {
            const uint32_t n = 1 + (value & 255);
            for (uint32_t i = 0; i < n && samples < kMaxSamples; ++i, ++samples) aica.step_sample();
            break;
        }
        }
    }
    for (uint32_t i = 0; i < 16 && samples < kMaxSamples; ++i, ++samples) aica.step_sample();
    sys.holly_intc.reset();
    return sum == 0x7FFFFFFFFFFFFFFF ? 1 : 0;
}
