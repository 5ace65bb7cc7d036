// Screenshots (one PPM picture) and frame captures (picture, TA words, video
// memory, PowerVR registers and a short report), written into the current
// folder. A line says "wrote" or "captured" only when the files really hold
// what they claim; otherwise "cannot write".

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/mem/dc_memory.h"
#include "engine/pvr/core.h"
#include "host/live.h"

namespace korvo::host {
namespace {

using ull = unsigned long long;

// The format must take exactly one unsigned number. %03u sets a minimum width, so 7 gives 007 and
// 1000 keeps its four digits. The result is cut to 63 characters.
std::string numbered(const char* format, uint32_t n) {
    char name[64];
    std::snprintf(name, sizeof name, format, n);
    return name;
}

// Returns true only if every byte was written and the file also closed without error. A size of 0
// skips fwrite, so data may then be null and an empty file still counts as success.
bool write_file(const std::string& path, const void* data, size_t size, const char* mode = "wb") {
    std::FILE* file = std::fopen(path.c_str(), mode);
    if (file == nullptr) return false;
    const bool wrote = size == 0 || std::fwrite(data, 1, size, file) == size;
    // The close is part of the test because buffered bytes may reach the disk only then, so a full
    // disk can show up here after fwrite has succeeded.
    const bool closed = std::fclose(file) == 0;
    // A partial picture is not left behind; only a plain file we were
    // writing is removed (never a device such as /dev/full).
    std::error_code ec;
    if (!(wrote && closed) && std::filesystem::is_regular_file(path, ec)) std::filesystem::remove(path, ec);
    return wrote && closed;
}

}  // namespace

bool write_ppm_rgb(const std::string& path, const uint8_t* rgb, uint32_t width, uint32_t height) {
    // Header and pixels go into one buffer, so a single write_file call covers both. At 640 by 480
    // the header is 15 bytes and the pixels 921600.
    std::string data = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
    const size_t header = data.size();
    data.resize(header + size_t{width} * height * 3);
    // An empty picture may come with a null rgb pointer, so the copy is skipped. Widening width to
    // size_t before multiplying keeps the product out of 32-bit arithmetic.
    if (size_t{width} * height != 0) std::copy(rgb, rgb + size_t{width} * height * 3, data.begin() + header);
    return write_file(path, data.data(), data.size());
}

bool write_ppm(const std::string& path, const uint32_t* pixels, uint32_t width, uint32_t height) {
    if (pixels == nullptr) return false;
    std::vector<uint8_t> rgb(size_t{width} * height * 3);
    for (size_t i = 0; i < size_t{width} * height; ++i) {
        // Red is in the lowest byte of a pixel and the highest byte is dropped: 0xFF102030 is
        // written as 0x30, 0x20, 0x10.
        rgb[i * 3] = static_cast<uint8_t>(pixels[i]);
        rgb[i * 3 + 1] = static_cast<uint8_t>(pixels[i] >> 8);
        rgb[i * 3 + 2] = static_cast<uint8_t>(pixels[i] >> 16);
    }
    return write_ppm_rgb(path, rgb.data(), width, height);
}

// Picks one of three sources: the image read back from the window, the renderer's target, or the
// pixels decoded from video memory. written starts as false, so each early return reports failure
// to save_screenshot and save_capture.
void Live::read_back_presented_frame(const std::string& path, bool& written) {
    written = false;
    if (screenshot_presented) {
        std::vector<uint8_t> rgb;
        uint32_t width = 0, height = 0;
        if (!window.read_presented(rgb, width, height)) {
            std::fprintf(stderr, "could not read the presented image back\n");
            return;
        }
        written = write_ppm_rgb(path, rgb.data(), width, height);
        return;
    }
    // The pixels first: a file is made only when there is a picture for it.
    const uint32_t* pixels = showing_render ? target.read_pixels() : decoded_pixels.data();
    // The decoded pixels must cover the whole display size before write_ppm reads them; with too
    // few, no file is made.
    if (pixels == nullptr || (!showing_render && decoded_pixels.size() < size_t{display_info.width} * display_info.height)) {
        return;
    }
    written = write_ppm(path, pixels, display_info.width, display_info.height);
}

void Live::save_screenshot() {
    // The number is used up even when writing fails, so a later screenshot gets a new name.
    const uint32_t n = screenshot_count++;
    const std::string name = numbered("screenshot-%03u.ppm", n);
    bool written = false;
    read_back_presented_frame(name, written);
    std::string said = name;
    // The blended picture is a second file beside the first, and needs interpolation on, at least
    // one blend drawn and the environment variable set. From here on, said and written describe
    // this second file.
    if (interpolate && blends_drawn != 0 && std::getenv("KORVO_SHOT_INTERP") != nullptr) {
        if (const uint32_t* blended = blend_target.read_pixels()) {
            said = numbered("screenshot-%03u-interp.ppm", n);
            written = write_ppm(said, blended, blend_target.width, blend_target.height);
        }
    }
    if (!written) {
        std::fprintf(stderr, "cannot write %s\n", said.c_str());
        return;
    }
    std::printf("wrote %s: presented frame %llu, guest frame %llu\n", said.c_str(), static_cast<ull>(presented),
                static_cast<ull>(last_guest_frame));
}

void Live::save_capture() {
    const uint32_t n = capture_count++;
    const std::string base = numbered("capture-%03u", n);
    bool ok = false;
    read_back_presented_frame(base + ".ppm", ok);
    if (!last_ta_words.empty()) {
        // The write stands to the left of && ok so that it is still attempted after an earlier
        // failure. With the operands swapped, one failed picture would also cost the memory and
        // register dumps that follow.
        ok = write_file(base + ".ta", last_ta_words.data(), last_ta_words.size() * 4) && ok;
    }
    ok = write_file(base + ".vram", memory->vram, mem::kVramSize) && ok;
    // The registers are stored as raw 32-bit words, hence the factor of 4 for the size in bytes.
    ok = write_file(base + ".vram.regs", pvr->regs.data(), pvr->regs.size() * 4) && ok;
    const render::vk::TextureCache& cache = renderer.textures;
    char text[1024];
    const int length = std::snprintf(
        text, sizeof text,
        "guest frame %llu, presented frame %llu\nrenders %llu, backgrounds %llu, written back %llu\n"
        "textures: %u decoded, %u failed, %u overwritten\ndisplay: %s\nsource: %s\nparameter words: %zu\n",
        static_cast<ull>(last_guest_frame), static_cast<ull>(presented), static_cast<ull>(renders),
        static_cast<ull>(backgrounds), static_cast<ull>(written_back), cache.decoded, cache.failed,
        static_cast<unsigned>(textures_overwritten), display_info.describe().c_str(), showing_render ? "the renderer" : "video memory",
        last_ta_words.size());
    ok = write_file(base + ".txt", text, static_cast<size_t>(length > 0 ? length : 0), "w") && ok;
    if (!ok) {
        std::fprintf(stderr, "cannot write %s\n", base.c_str());
        return;
    }
    std::printf("captured %s.{ppm,ta,vram,vram.regs,txt} at guest frame %llu\n", base.c_str(),
                static_cast<ull>(last_guest_frame));
}

}  // namespace korvo::host
