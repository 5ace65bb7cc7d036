#include "qemu_diff/elf_image.h"

#include <algorithm>
#include <cstdio>

#include <sys/stat.h>

namespace korvo::sh4::qemu_diff {
namespace {

void put16(std::vector<uint8_t>& out, size_t at, uint32_t value) {
    out[at] = static_cast<uint8_t>(value);
    out[at + 1] = static_cast<uint8_t>(value >> 8);
}
void put32(std::vector<uint8_t>& out, size_t at, uint32_t value) {
    put16(out, at, value & 0xFFFF);
    put16(out, at + 2, value >> 16);
}

}  // namespace

std::vector<uint8_t> make_elf(const GuestImage& image) {
    // The segment starts at file offset 0 so that offsets and addresses agree
    // modulo the page size; the headers sit in the page below image.base.
    constexpr uint32_t kHeaders = 0x1000;
    std::vector<uint8_t> out(kHeaders + image.bytes.size(), 0);
    const uint8_t ident[8] = {0x7F, 'E', 'L', 'F', 1 /*32-bit*/, 1 /*LE*/, 1, 0};
    for (size_t i = 0; i < sizeof ident; ++i) out[i] = ident[i];
    put16(out, 16, 2);   // ET_EXEC
    put16(out, 18, 42);  // EM_SH
    put32(out, 20, 1);
    put32(out, 24, image.entry);
    put32(out, 28, 52);  // program headers follow the header
    put32(out, 32, 0);   // no section headers
    put32(out, 36, 9);   // EF_SH4
    put16(out, 40, 52);
    put16(out, 42, 32);
    put16(out, 44, 1);
    put16(out, 46, 40);
    const uint32_t size = static_cast<uint32_t>(out.size());
    put32(out, 52, 1);   // PT_LOAD
    put32(out, 56, 0);
    put32(out, 60, image.base - kHeaders);
    put32(out, 64, image.base - kHeaders);
    put32(out, 68, size);
    put32(out, 72, size);
    put32(out, 76, 7);   // read, write, execute
    put32(out, 80, 0x1000);
    std::copy(image.bytes.begin(), image.bytes.end(), out.begin() + kHeaders);
    return out;
}

bool write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // qemu-user refuses to start a file that is not executable.
    return std::fclose(file) == 0 && ok && ::chmod(path.c_str(), 0755) == 0;
}

}  // namespace korvo::sh4::qemu_diff
