#pragma once
// A static little-endian SH-4 Linux executable with one loadable segment.

#include <cstdint>
#include <string>
#include <vector>

namespace korvo::sh4::qemu_diff {

struct GuestImage {
    uint32_t base = 0;   // load address of bytes[0]
    uint32_t entry = 0;
    std::vector<uint8_t> bytes;
};

// The ELF file for the image: header, one program header, then the bytes.
std::vector<uint8_t> make_elf(const GuestImage& image);
bool write_file(const std::string& path, const std::vector<uint8_t>& bytes);

}  // namespace korvo::sh4::qemu_diff
