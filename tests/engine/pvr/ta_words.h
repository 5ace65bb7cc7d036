/*
 * Builds parameter streams for the parser's tests from eight-word blocks. The constants and small
 * shift helpers are OR-ed into a block's first word, the vertex, polygon and end-of-list functions
 * fill a whole block, and words() joins blocks into one flat vector in the order given.
 */
#pragma once
// Building TA parameter words by hand for the parser's tests.

#include <array>
#include <bit>
#include <cstdint>
#include <initializer_list>
#include <vector>

namespace korvo::pvr::test {

using Param = std::array<uint32_t, 8>;

constexpr uint32_t fb(float value) { return std::bit_cast<uint32_t>(value); }

// Parameter control words.
constexpr uint32_t kEndList = 0u << 29;
constexpr uint32_t kTileClip = 1u << 29;
constexpr uint32_t kObjectListSet = 2u << 29;
constexpr uint32_t kPoly = 4u << 29;
constexpr uint32_t kSprite = 5u << 29;
constexpr uint32_t kVtx = 7u << 29;
constexpr uint32_t kEos = 1u << 28;
constexpr uint32_t list_type(uint32_t type) { return type << 24; }
constexpr uint32_t kTwoVolumes = 1u << 6;
constexpr uint32_t colour_type(uint32_t type) { return type << 4; }
constexpr uint32_t kTextured = 1u << 3;
constexpr uint32_t kOffset = 1u << 2;
constexpr uint32_t kUv16 = 1u << 0;

inline std::vector<uint32_t> words(std::initializer_list<Param> params) {
    std::vector<uint32_t> out;
    for (const Param& p : params) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// A packed-colour vertex at (x, y, z).
constexpr Param vertex(float x, float y, float z = 1.0f, uint32_t base = 0xFFFFFFFF, bool end = false) {
    // The colour goes in word 6. With end set the control word is 0xF0000000, otherwise
    // 0xE0000000.
    return {kVtx | (end ? kEos : 0u), fb(x), fb(y), fb(z), 0, 0, base, 0};
}
constexpr Param end_of_list() { return {kEndList, 0, 0, 0, 0, 0, 0, 0}; }
constexpr Param polygon(uint32_t pcw, uint32_t isp = 0, uint32_t tsp = 0, uint32_t tcw = 0) {
    // pcw is OR-ed with the type, so it must leave the top three bits clear.
    return {kPoly | pcw, isp, tsp, tcw, 0, 0, 0, 0};
}

}  // namespace korvo::pvr::test
