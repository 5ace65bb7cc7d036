#pragma once
// Turns a frame's TA parameter words into a DisplayList. It only decodes and
// collects: parameters it cannot use are skipped, nothing is reported, and
// once the arrays have grown to a usual frame a parse allocates nothing.

#include <cstddef>
#include <cstdint>

#include "engine/pvr/display_list.h"

namespace korvo::pvr {

class TaParser {
public:
    // What the next 32 bytes complete.
    enum Pending : uint32_t {
        kPendingNone = 0,
        kPendingFaceColours = 1,
        kPendingVertex = 2,
        kPendingSprite = 3,
        kPendingModifierTriangle = 4,
    };
    static constexpr uint32_t kNoList = 5;

    TaParser() { reset(); }

    // Empties the list (keeping its storage) and returns the parse state to
    // its start; the modifier-volume numbering goes on counting.
    void reset();

    // Feeds the whole 32-byte parameters among `count` words; a trailing
    // partial parameter is ignored. A strip left open is not closed.
    void parse(const uint32_t* words, size_t count);

    // Puts the background plane described by the registers and the object
    // data in video memory first in the opaque list. False, adding nothing,
    // when an input is missing or the plane's instruction words are all 0.
    bool add_background(const uint32_t* regs, const uint8_t* vram, size_t vram_size);

    DisplayList list;

    uint32_t current_list = kNoList;
    Polygon current{};
    bool polygon_open = false;
    uint32_t volume_count = 0;
    uint8_t volume_flag = 0;
    uint8_t volume_translucent = 0;
    uint16_t tile_clip[4] = {0, 0, 1280, 480};
    uint32_t pending = kPendingNone;
    uint32_t first_half[8] = {};
    uint32_t face_colour = 0xFFFFFFFF;
    uint32_t face_offset = 0;
    uint32_t sprite_base = 0xFFFFFFFF;
    uint32_t sprite_offset = 0;
    bool sprite_open = false;

private:
    void parameter(const uint32_t* w);
    void finish_pending(uint32_t kind, const uint32_t* s);
    void global_parameter(const uint32_t* w);
    void vertex_parameter(const uint32_t* w);
    void build_vertex(const uint32_t* f, const uint32_t* s);
    void build_sprite(const uint32_t* f, const uint32_t* s);
    void build_modifier_triangle(const uint32_t* f, const uint32_t* s);
    void close_strip();
    void restart_strip();
    void clear_current();
};

// A floating colour (A, R, G, B as float32 bit patterns) packed as ARGB8888.
uint32_t pack_float_colour(const uint32_t* argb);

// `colour` with its R, G and B scaled by the intensity `intensity`.
uint32_t apply_intensity(uint32_t colour, float intensity);

}  // namespace korvo::pvr
