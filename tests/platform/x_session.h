#pragma once
// What the window tests need of the X server the Xvfb fixture started: its
// display name, and grabs of a window's picture made by the X server's own
// xwd tool.

#include <SDL3/SDL_properties.h>
#include <SDL3/SDL_video.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace korvo::test {

// Points DISPLAY at the fixture's server, SDL at X11 and Vulkan at
// lavapipe with synchronisation validation; false when there is no server.
inline bool use_test_display() {
    const char* file = std::getenv("KORVO_XVFB_STATE");
    if (!file) return false;
    std::ifstream in(std::string(file) + "/display");
    std::string display;
    if (!(in >> display)) return false;
    setenv("DISPLAY", display.c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    setenv("VK_ICD_FILENAMES", "/usr/share/vulkan/icd.d/lvp_icd.x86_64.json", 1);
    setenv("LP_NUM_THREADS", "2", 0);  // a shared machine
    setenv("VK_LAYER_ENABLES", "VK_VALIDATION_FEATURE_ENABLE_SYNCHRONIZATION_VALIDATION_EXT", 0);
    return true;
}

struct Grab {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> rgb;  // 3 bytes a pixel, top row first
    const uint8_t* at(uint32_t x, uint32_t y) const { return &rgb[(size_t{y} * width + x) * 3]; }
};

namespace detail {
inline uint32_t big_endian(const std::string& data, size_t offset) {
    return (uint32_t(uint8_t(data[offset])) << 24) | (uint32_t(uint8_t(data[offset + 1])) << 16) |
           (uint32_t(uint8_t(data[offset + 2])) << 8) | uint32_t(uint8_t(data[offset + 3]));
}
inline int mask_shift(uint32_t mask) {
    int shift = 0;
    while (mask && !(mask & 1)) mask >>= 1, ++shift;
    return shift;
}
}  // namespace detail

// The window's picture as the X server holds it, read with xwd. Only the
// 24/32-bit true-colour layout Xvfb uses is understood.
inline bool grab_window(SDL_Window* window, Grab& grab, std::string& why) {
    const auto id = SDL_GetNumberProperty(SDL_GetWindowProperties(window), SDL_PROP_WINDOW_X11_WINDOW_NUMBER, 0);
    if (!id) {
        why = "no X11 window number";
        return false;
    }
    const std::string path = std::string(std::getenv("KORVO_XVFB_STATE")) + "/grab-" +
                             std::to_string(static_cast<long long>(id)) + ".xwd";
    const std::string command = "xwd -silent -id " + std::to_string(static_cast<long long>(id)) + " -out " + path;
    if (std::system(command.c_str()) != 0) {
        why = "xwd failed";
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    const std::string data = buffer.str();
    std::remove(path.c_str());
    if (data.size() < 100) {
        why = "short xwd file";
        return false;
    }
    using detail::big_endian;
    const uint32_t header_size = big_endian(data, 0);
    const uint32_t width = big_endian(data, 16);
    const uint32_t height = big_endian(data, 20);
    const uint32_t byte_order = big_endian(data, 28);
    const uint32_t bits_per_pixel = big_endian(data, 44);
    const uint32_t bytes_per_line = big_endian(data, 48);
    const uint32_t red_mask = big_endian(data, 56);
    const uint32_t green_mask = big_endian(data, 60);
    const uint32_t blue_mask = big_endian(data, 64);
    const uint32_t colours = big_endian(data, 76);
    const size_t pixels_at = size_t{header_size} + size_t{colours} * 12;
    if (bits_per_pixel != 32 || data.size() < pixels_at + size_t{bytes_per_line} * height) {
        why = "unexpected xwd layout";
        return false;
    }
    grab.width = width;
    grab.height = height;
    grab.rgb.resize(size_t{width} * height * 3);
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            const size_t p = pixels_at + size_t{y} * bytes_per_line + size_t{x} * 4;
            uint32_t v = 0;
            for (int i = 0; i < 4; ++i) {
                const uint32_t byte = uint8_t(data[p + i]);
                v |= byte_order == 0 ? byte << (8 * i) : byte << (8 * (3 - i));
            }
            uint8_t* out = &grab.rgb[(size_t{y} * width + x) * 3];
            out[0] = uint8_t((v & red_mask) >> detail::mask_shift(red_mask));
            out[1] = uint8_t((v & green_mask) >> detail::mask_shift(green_mask));
            out[2] = uint8_t((v & blue_mask) >> detail::mask_shift(blue_mask));
        }
    }
    return true;
}

}  // namespace korvo::test
