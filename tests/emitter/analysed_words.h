#pragma once
// Function discovery over a small image of hand-assembled SH-4 words: the
// image at `base`, translated from its entry there and from `known`, with
// neither pointers nor a sweep looking further.

#include <cstdint>
#include <utility>
#include <vector>

#include "emitter/image_model.h"

namespace korvo::emitter {

struct AnalysedWords {
    CodeImage image;
    ImageModel model;
};

inline AnalysedWords analyse_words(uint32_t base, const std::vector<uint16_t>& words,
                                   const std::vector<uint32_t>& known = {}) {
    AnalysedWords out;
    Segment segment;
    segment.base = base;
    for (uint16_t w : words) {
        segment.bytes.push_back(static_cast<uint8_t>(w));
        segment.bytes.push_back(static_cast<uint8_t>(w >> 8));
    }
    out.image.segments.push_back(std::move(segment));
    host::GameConfig config;
    config.link_address = base;
    config.entry = base;
    config.pointers = false;
    config.sweep = false;
    out.model = analyse_image(out.image, config, known);
    return out;
}

}  // namespace korvo::emitter
