// Fuzzes texture decoding: the texture words, a mip level, the palette
// format and the size of video memory come from the input, the rest of the
// input is the texture's data. Video memory is the tail of one heap buffer,
// ending where the buffer ends, so any read past the size the decoder is told
// is caught.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/pvr/texture.h"

using namespace korvo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    constexpr size_t kHead = 16;
    constexpr uint32_t kVramSize = 0x800000;
    if (size < kHead) return 0;
    uint32_t tcw, tsp, vram_size;
    std::memcpy(&tcw, data, 4);
    std::memcpy(&tsp, data + 4, 4);
    std::memcpy(&vram_size, data + 8, 4);
    const uint32_t level_shift = data[12] & 15;
    const uint32_t palette_format = data[13] & 7;
    vram_size %= kVramSize + 1;

    pvr::TextureInfo info;
    const bool known = pvr::TextureInfo::from_words(tcw, tsp, info);
    if (known != (info.format != pvr::kTexReserved)) std::abort();
    (void)info.describe();

    // The texture's data, where its address says, as far as memory reaches;
    // all else is zero (the previous input's data is wiped first).
    static std::vector<uint8_t> buffer(kVramSize);
    static size_t written_at = 0, written = 0;
    std::memset(buffer.data() + written_at, 0, written);
    const size_t base = kVramSize - vram_size;
    uint8_t* vram = buffer.data() + base;
    written = 0;
    if (info.address < vram_size) {
        written_at = base + info.address;
        written = std::min<size_t>(size - kHead, vram_size - info.address);
        std::memcpy(vram + info.address, data + kHead, written);
    }

    std::vector<uint32_t> palette_ram(1024), palette(1024, 0);
    for (uint32_t i = 0; i < 1024; ++i) palette_ram[i] = i * 0x01010101u;
    pvr::convert_palette(palette_ram.data(), palette_format, palette.data());

    // A smaller level of a mipmapped texture, as the texture cache asks for.
    if (info.mipmapped) {
        info.width = std::max<uint32_t>(1, info.width >> level_shift);
        info.height = info.width;
    }
    std::vector<uint32_t> out;
    const bool decoded = info.decode(vram, vram_size, palette.data(), out);
    if (out.size() != static_cast<size_t>(info.width) * info.height) std::abort();
    if (!decoded && std::any_of(out.begin(), out.end(), [](uint32_t t) { return t != 0; })) std::abort();
    return 0;
}
