#pragma once
// Fragments of the game configuration that a run earned: call targets in
// the image that the translation never found, and regions the program copied
// out of its image and ran from elsewhere.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace korvo {
class FaultLog;
}

namespace korvo::host {

struct Relocation;

// Each 16-byte RAM window below the load offset (and 64 KB) is tried at its
// first 16 places in the image, so a repeating image costs no more than a
// varied one.
std::string suggest_relocations(const uint8_t* ram, const std::vector<uint8_t>& image, uint32_t link_address,
                                uint32_t load_offset, const std::vector<uint8_t>& boot_snapshot,
                                const std::vector<Relocation>& configured);

std::string suggest_functions(const FaultLog& untranslated, uint32_t link_address, size_t image_size,
                              const std::vector<uint32_t>& extra);

// What main does with the two texts: the relocations on `out`; then the
// --suggest-config file (empty path: the functions text on `out`).
void write_suggestions(const std::string& relocations, const std::string& functions, const std::string& path,
                       const char* program, const char* reason, std::FILE* out, std::FILE* err);

}  // namespace korvo::host
