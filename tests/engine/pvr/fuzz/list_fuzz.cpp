// Fuzzes a frame's road through the parser: two frames of TA words are
// parsed, each gets the background plane from registers and object data of
// the input, and the second is interpolated with the first. Every record of
// the result must name vertices inside its own array. With the flag byte set
// one record of the previous frame is broken on purpose, as a faulty editor
// of the list could leave it.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/pvr/fog.h"
#include "engine/pvr/pvr_regs.h"
#include "engine/pvr/ta_parser.h"
#include "render/interpolation.h"

using namespace korvo;

namespace {

void check_ranges(const pvr::DisplayList& list) {
    for (const auto& records : list.lists) {
        for (const pvr::Polygon& record : records) {
            if (!list.in_range(record)) std::abort();
            (void)list.uv_outside_unit(record);
        }
    }
}

uint32_t word_at(const uint8_t* data) {
    uint32_t w;
    std::memcpy(&w, data, 4);
    return w;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    constexpr size_t kHead = 24;
    if (size < kHead) return 0;
    std::vector<uint32_t> regs(pvr::regs::kRegisterWords, 0);
    regs[pvr::regs::kParamBase] = word_at(data);
    regs[pvr::regs::kIspBackgndT] = word_at(data + 4);
    regs[pvr::regs::kIspBackgndD] = word_at(data + 8);
    regs[pvr::regs::kFpuShadScale] = word_at(data + 12);
    regs[pvr::regs::kFogDensity] = word_at(data + 16);
    for (uint32_t i = 0; i < pvr::regs::kFogTableEntries; ++i) regs[pvr::regs::kFogTable + i] = i * 0x0203;
    const uint8_t flags = data[20];
    const uint8_t split = data[21];

    const size_t words = (size - kHead) / 4;
    std::vector<uint32_t> body(words);
    if (words) std::memcpy(body.data(), data + kHead, words * 4);
    // The object data lives in a buffer of exactly the input's size, so a
    // read past it is caught.
    std::vector<uint8_t> vram(data + kHead, data + size);
    const size_t first_words = words * split / 255;

    pvr::TaParser parser;
    parser.parse(body.data(), first_words);
    parser.add_background(regs.data(), vram.data(), vram.size());
    pvr::DisplayList previous = parser.list;
    parser.reset();
    parser.parse(body.data() + first_words, words - first_words);
    parser.add_background(regs.data(), vram.data(), vram.size());
    check_ranges(previous);
    check_ranges(parser.list);

    if ((flags & 1) && !previous.lists[flags >> 5 & 3].empty()) {
        previous.lists[flags >> 5 & 3].back().first_vertex = static_cast<uint32_t>(previous.vertices.size()) - (flags >> 1 & 3);
    }

    pvr::FogState fog;
    pvr::read_fog_state(regs.data(), fog);
    for (const pvr::Vertex& v : parser.list.vertices) {
        const float amount = fog.factor(v.z);
        if (!(amount >= 0.0f && amount <= 1.0f)) std::abort();
    }

    render::InterpolationParams params;
    std::vector<render::StripPair> pairs;
    pvr::DisplayList out;
    render::InterpolationStats stats;
    render::interpolate_frame(previous, parser.list, params, pairs, out, stats);
    if (out.vertices.size() != parser.list.vertices.size()) std::abort();
    check_ranges(out);
    return 0;
}
