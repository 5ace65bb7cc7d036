/*
 * Registers the Skimrace descriptor before main and supplies the hooks it points to. The aspect
 * hook stores a factor that the patch later multiplies into four floats in guest memory; the other
 * hooks read two state words or write the unlock flags. Guest memory is reached directly when the
 * memory object offers its RAM, and through its access methods otherwise.
 */
#include "frontend/port_patches.h"

#include <bit>
#include <cstring>

#include "engine/system.h"
#include "frontend/settings.h"

namespace vantrel::frontend {
namespace {

// The four floats the patch scales, in this order.
constexpr uint32_t kScaledFloats[] = {0x8C299CFC, 0x8C299D08, 0x8C299D14, 0x8C299D20};

// The game's two state words that decide whether a wide picture fits: the
// first must hold 5 and the second 0.
constexpr uint32_t kModeWord = 0x8C25C81C;
constexpr uint32_t kWideMode = 5;
constexpr uint32_t kStateWord = 0x8C1DD0B8;

// The six unlock flags, halfwords 4 bytes apart.
constexpr uint32_t kUnlockFlags = 0x8C26B8D0;
constexpr uint32_t kUnlockFlagCount = 6;

constexpr const char* kDefaultBindings =
    "version = 1\n[keyboard]\nrtrigger = key:Up\nrtrigger.2 = key:W\nltrigger = key:Down\nltrigger.2 = key:Q\n"
    "a = key:Space\na.2 = key:Z\ny = key:C\ny.2 = key:S\nstick_up =\nstick_down =\n";

// The mask turns a guest address into an offset in the RAM block: 0x8C299CFC becomes 0x299CFC.
// memcpy avoids alignment and aliasing trouble.
uint32_t read_word(korvo::Memory& mem, uint32_t address) {
    if (!mem.ram) return mem.read32(address);
    uint32_t value;
    std::memcpy(&value, mem.ram + (address & 0xFFFFFF), 4);
    return value;
}

// Writing directly needs fast_write as well as the RAM pointer, a stricter condition than for
// reading; otherwise the write goes through write32.
void write_word(korvo::Memory& mem, uint32_t address, uint32_t value) {
    if (mem.fast_write && mem.ram) {
        std::memcpy(mem.ram + (address & 0xFFFFFF), &value, 4);
    } else {
        mem.write32(address, value);
    }
}

void write_half(korvo::Memory& mem, uint32_t address, uint16_t value) {
    if (mem.fast_write && mem.ram) {
        std::memcpy(mem.ram + (address & 0xFFFFFF), &value, 2);
    } else {
        mem.write16(address, value);
    }
}

const PortDescriptor kSkimrace{
    .id = "skimrace",
    .title = "Skimrace",
    .players = 4,
    .set_aspect = port_set_aspect,
    .render_aspect = 1,
    .max_aspect = 32.0f / 9.0f,
    .widescreen_allowed = port_widescreen_allowed,
    .hud_fix = {.enabled = 1,
                .min_layer_pieces = 2,
                .near_depth = 1000.0f,
                .max_width = 600.0f,
                .polygons = 1,
                .max_layer_area = 0.6f},
    .interpolation = 0,
    .default_bindings = kDefaultBindings,
    .apply_settings = port_apply_settings,
    .start = nullptr,
};

// Registration before main, in whatever order against the frontend's own.
const bool kRegistered = [] {
    // kSkimrace is defined above in this same unit, so it is initialised before this runs.
    registered_port = &kSkimrace;
    set_port_version("0.1.0");
    return true;
}();

}  // namespace

float widescreen_factor = 1.0f;

// Multiplies in place, so it must run once for each time the game writes the floats: a second run
// at 0.75 would leave 0.5625 of the value.
void widescreen_factor_patch(korvo::sh4::Context&, korvo::Memory& mem) {
    const float factor = widescreen_factor;
    if (factor == 1.0f) return;
    for (uint32_t address : kScaledFloats) {
        const float value = std::bit_cast<float>(read_word(mem, address)) * factor;
        write_word(mem, address, std::bit_cast<uint32_t>(value));
    }
}

float port_set_aspect(korvo::System&, float aspect) {
    const float four_thirds = 4.0f / 3.0f;
    // At 16:9 the factor is (4/3) / (16/9) = 0.75. The 0.001 margin keeps a picture that is 4:3 up
    // to rounding at exactly 1, which the patch tests for.
    widescreen_factor = aspect > four_thirds + 0.001f ? four_thirds / aspect : 1.0f;
    return widescreen_factor;
}

bool port_widescreen_allowed(korvo::System& system) {
    if (read_word(system.memory, kModeWord) != kWideMode) return false;
    return read_word(system.memory, kStateWord) == 0;
}

void port_apply_settings(korvo::System& system, Settings* settings) {
    if (!settings || !settings->get_bool("unlock_all", false)) return;
    // Writes halfwords at offsets 0, 4 and so on up to 20, leaving the two bytes after each
    // untouched. Turning the setting off stops the writes but does not clear flags already set.
    for (uint32_t i = 0; i < kUnlockFlagCount; ++i) write_half(system.memory, kUnlockFlags + 4 * i, 1);
}

const PortDescriptor& skimrace_port() { return kSkimrace; }

}  // namespace vantrel::frontend
