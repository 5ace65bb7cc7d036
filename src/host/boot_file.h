#pragma once
// The guest's boot file: the extracted copy the configuration names, or the
// file the disc's IP.BIN names, checked against the release this build was
// made from; and its place in guest RAM.

#include <cstdint>
#include <cstdio>
#include <vector>

namespace korvo::gdrom {
class Disc;
}

namespace korvo::host {

struct GameConfig;

// Exit codes of the boot-file step.
constexpr int kBootLoaded = 0;
constexpr int kBootSetupError = 2;
constexpr int kBootWrongRelease = 3;

// Messages go to `err`.
int load_boot_file(const GameConfig& config, gdrom::Disc* disc, std::vector<uint8_t>& image, std::FILE* err);

// True when `size` bytes fit in the 16 MB of RAM from `load_address`'s offset.
bool boot_image_fits(uint32_t load_address, size_t size);

}  // namespace korvo::host
