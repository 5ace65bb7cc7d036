#pragma once
// The guest code the emitter translates: the boot binary in link space and
// the relocated copies that run elsewhere, each readable at its run address.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "host/game_config.h"

namespace korvo::emitter {

// One stretch of guest code at its run address (29-bit form).
struct Segment {
    uint32_t base = 0;
    std::vector<uint8_t> bytes;
    bool fold_literals = true;  // PC-relative loads become constants
    bool checked = false;       // rows carry their code (overlaid copies)
    std::set<uint32_t> written_words;  // literal words the code stores to: never folded

    uint32_t end() const { return base + static_cast<uint32_t>(bytes.size()); }
    // In 64 bits: an offset and a size near 4 GB must not wrap into range.
    bool contains(uint32_t addr, uint32_t size) const {
        return addr >= base && uint64_t{addr - base} + size <= bytes.size();
    }
};

class CodeImage {
public:
    // Segment 0 is the boot binary; the others are relocated copies.
    std::vector<Segment> segments;

    // The segment that holds size bytes at addr, preferring `preferred`;
    // -1 when none does.
    int segment_of(uint32_t addr, uint32_t size, int preferred) const;
    uint16_t read16(int segment, uint32_t addr) const;
    uint32_t read32(int segment, uint32_t addr) const;
    // The word at addr in whichever segment holds it.
    std::optional<uint16_t> fetch(uint32_t addr, int preferred) const;
};

// Loads the boot binary (binary_path overrides the configuration's
// binary.path when not empty) and lays out the relocations. On failure,
// error names the file or key and what is wrong.
bool load_code_image(const host::GameConfig& config, const std::filesystem::path& binary_path,
                     CodeImage& image, std::string& error);

constexpr uint32_t to_link(uint32_t addr) { return addr & 0x1FFFFFFFu; }

}  // namespace korvo::emitter
