// The TA parameter parser on hand-built words: vertex layouts, strips,
// lists, colours, sprites, modifier volumes, tile clips and bad input.

#include "engine/pvr/ta_parser.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "engine/pvr/ta_words.h"

namespace korvo::pvr {
namespace {

using namespace test;

// Both values are exact even in the upper 16 bits of a float (0x3E80 and 0x3F40), so the 16-bit uv
// case needs no tolerance.
constexpr float kU = 0.25f, kV = 0.75f;

// One header and one vertex with the result they must decode to; the expected values run x, y, z,
// u, v, base, offset.
struct LayoutCase {
    const char* name;
    std::vector<Param> header;  // the global parameter, both halves when long
    std::vector<Param> vertex;  // one vertex, both halves when long
    Vertex expected;
};

// The header's control word decides whether header and vertex take 8 or 16 words and which words
// hold uv and colours. The vertices do not end their strip, so only the vertex array is checked
// here, not the polygon records.
TEST(TaParserLayout, EveryVertexLayoutGivesItsPositionUvAndColours) {
    // A not-a-number channel of either sign must become 0: alpha and green in the case below,
    // giving 0x00FF00FF.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Intensity scales red, green and blue but leaves alpha: face colour (1, 1, 0.5, 0) at 0.5
    // gives 0xFF804000. The second half of a long header starts with the face colour; its last
    // four words are the face offset with one volume, but do not reach the offset with two. With
    // 16-bit uv, u is the upper half of word 4 and v the lower.
    const LayoutCase cases[] = {
        {"untextured packed with offset",
         {polygon(kOffset)},
         {{kVtx, fb(1), fb(2), fb(3), 0, 0, 0xAABBCCDD, 0x11223344}},
         {1, 2, 3, 0, 0, 0xAABBCCDD, 0x11223344}},
        {"untextured packed, no offset bit",
         {polygon(0)},
         {{kVtx, fb(1), fb(2), fb(3), 0, 0, 0xAABBCCDD, 0x11223344}},
         {1, 2, 3, 0, 0, 0xAABBCCDD, 0}},
        {"untextured floating: no offset colour in 32 bytes",
         {polygon(colour_type(1) | kOffset)},
         {{kVtx, fb(1), fb(2), fb(3), fb(1.0f), fb(0.5f), fb(-0.2f), fb(2.0f)}},
         {1, 2, 3, 0, 0, 0xFF8000FF, 0}},
        {"untextured floating, not-a-number channels",
         {polygon(colour_type(1))},
         {{kVtx, fb(1), fb(2), fb(3), fb(nan), fb(1.0f), fb(-nan), fb(1e30f)}},
         {1, 2, 3, 0, 0, 0x00FF00FF, 0}},
        {"untextured intensity, face colour from the header",
         {{kPoly | colour_type(2) | kOffset, 0, 0, 0, fb(1), fb(1), fb(0.5f), fb(0)}},
         {{kVtx, fb(1), fb(2), fb(3), 0, 0, fb(0.5f), fb(1.0f)}},
         {1, 2, 3, 0, 0, 0xFF804000, 0}},
        {"untextured two volumes, packed: base from word 4, no offset",
         {{kPoly | kTwoVolumes | kOffset, 0, 0, 0, 0x2222, 0x3333, 0, 0}},
         {{kVtx, fb(1), fb(2), fb(3), 0x12345678, 9, 10, 11}},
         {1, 2, 3, 0, 0, 0x12345678, 0}},
        {"untextured two volumes, intensity: long header",
         {{kPoly | kTwoVolumes | colour_type(2), 0, 0, 0, 0x2222, 0x3333, 0, 0},
          {fb(1), fb(0), fb(1), fb(0), fb(1), fb(1), fb(1), fb(1)}},
         {{kVtx, fb(1), fb(2), fb(3), fb(1.0f), 0, 0, 0}},
         {1, 2, 3, 0, 0, 0xFF00FF00, 0}},
        {"textured packed",
         {polygon(kTextured | kOffset)},
         {{kVtx, fb(1), fb(2), fb(3), fb(kU), fb(kV), 0xAABBCCDD, 0x11223344}},
         {1, 2, 3, kU, kV, 0xAABBCCDD, 0x11223344}},
        {"textured packed, 16-bit uv",
         {polygon(kTextured | kUv16)},
         {{kVtx, fb(1), fb(2), fb(3), 0x3E803F40, 0xDEAD, 0xAABBCCDD, 0}},
         {1, 2, 3, kU, kV, 0xAABBCCDD, 0}},
        {"textured floating: 64 bytes",
         {polygon(kTextured | kOffset | colour_type(1))},
         {{kVtx, fb(1), fb(2), fb(3), fb(kU), fb(kV), 0, 0},
          {fb(1.0f), fb(0.5f), fb(-0.2f), fb(2.0f), fb(0), fb(1), fb(1), fb(1)}},
         {1, 2, 3, kU, kV, 0xFF8000FF, 0x00FFFFFF}},
        {"textured intensity: long header with face offset",
         {polygon(kTextured | kOffset | colour_type(2)),
          {fb(1), fb(1), fb(1), fb(1), fb(0.5f), fb(1), fb(0), fb(0)}},
         {{kVtx, fb(1), fb(2), fb(3), fb(kU), fb(kV), fb(0.25f), fb(1.0f)}},
         {1, 2, 3, kU, kV, 0xFF404040, 0x80FF0000}},
        {"textured two volumes, packed: 64 bytes, second half unused",
         {{kPoly | kTextured | kTwoVolumes | kOffset, 0, 0, 0, 0x2222, 0x3333, 0, 0}},
         {{kVtx, fb(1), fb(2), fb(3), fb(kU), fb(kV), 0xCAFEBABE, 0x01020304},
          {1, 2, 3, 4, 5, 6, 7, 8}},
         {1, 2, 3, kU, kV, 0xCAFEBABE, 0x01020304}},
        {"textured two volumes, intensity: no face offset kept",
         {{kPoly | kTextured | kTwoVolumes | kOffset | colour_type(2), 0, 0, 0, 0x2222, 0x3333, 0, 0},
          {fb(1), fb(1), fb(0), fb(0), fb(1), fb(1), fb(1), fb(1)}},
         {{kVtx, fb(1), fb(2), fb(3), fb(kU), fb(kV), fb(0.5f), fb(1.0f)}, {1, 2, 3, 4, 5, 6, 7, 8}},
         {1, 2, 3, kU, kV, 0xFF800000, 0}},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint32_t> w;
        for (const Param& p : c.header) w.insert(w.end(), p.begin(), p.end());
        for (const Param& p : c.vertex) w.insert(w.end(), p.begin(), p.end());
        // The face colour outlives a parameter, so a new parser keeps one case from colouring the
        // next.
        TaParser parser;
        parser.parse(w.data(), w.size());
        ASSERT_EQ(parser.list.vertices.size(), 1u);
        const Vertex& v = parser.list.vertices[0];
        EXPECT_EQ(v.x, c.expected.x);
        EXPECT_EQ(v.y, c.expected.y);
        EXPECT_EQ(v.z, c.expected.z);
        EXPECT_EQ(v.u, c.expected.u);
        EXPECT_EQ(v.v, c.expected.v);
        EXPECT_EQ(v.base, c.expected.base) << std::hex << v.base;
        EXPECT_EQ(v.offset, c.expected.offset) << std::hex << v.offset;
        // Zero means the last parameter was taken as complete, with no second half awaited.
        EXPECT_EQ(parser.pending, 0u);
    }
}

// A channel becomes value x 255 + 0.5, cut to a whole number and held to 0..255: 0.5 gives 128 =
// 0x80, -0.2 gives 0 and 2.0 gives 255. The words come in the order A, R, G, B.
TEST(TaParserColour, FloatingColourPacksByTruncationAndClamp) {
    const uint32_t argb[4] = {fb(1.0f), fb(0.5f), fb(-0.2f), fb(2.0f)};
    EXPECT_EQ(pack_float_colour(argb), 0xFF8000FFu);
    // The infinities must land on the two limits, and the smallest denormal must round down to 0.
    const uint32_t odd[4] = {fb(-std::numeric_limits<float>::infinity()), fb(std::numeric_limits<float>::infinity()),
                             fb(std::numeric_limits<float>::denorm_min()), fb(0.998f)};
    EXPECT_EQ(pack_float_colour(odd), 0x00FF00FEu);  // 0.998 x 255 + 0.5 = 254.99
}

// Words 4 and 5 of a two-volume header are the second tsp and tcw. A one-volume header must store
// all ones there instead of the values left by the header before it. Its strip starts at vertex 3
// because the vertex array runs on across headers.
TEST(TaParserRecords, TwoVolumeHeaderKeepsSecondWordsAndOthersNone) {
    const auto w = words({{kPoly | kTwoVolumes, 0x11, 0x22, 0x33, 0x44, 0x55, 0, 0}, vertex(0, 0), vertex(1, 0),
                          vertex(0, 1, 1, ~0u, true), polygon(0, 0x66, 0x77, 0x88), vertex(0, 0), vertex(1, 0),
                          vertex(0, 1, 1, ~0u, true)});
    TaParser parser;
    parser.parse(w.data(), w.size());
    const auto& opaque = parser.list.lists[kListOpaque];
    ASSERT_EQ(opaque.size(), 2u);
    EXPECT_EQ(opaque[0].isp, 0x11u);
    EXPECT_EQ(opaque[0].tsp, 0x22u);
    EXPECT_EQ(opaque[0].tcw, 0x33u);
    EXPECT_EQ(opaque[0].tsp2, 0x44u);
    EXPECT_EQ(opaque[0].tcw2, 0x55u);
    EXPECT_EQ(opaque[1].tsp2, 0xFFFFFFFFu);
    EXPECT_EQ(opaque[1].tcw2, 0xFFFFFFFFu);
    EXPECT_EQ(opaque[1].first_vertex, 3u);
}

TEST(TaParserInput, ShortAndRaggedWordArrays) {
    TaParser parser;
    parser.parse(nullptr, 0);
    // Seven words are one short of a parameter, so even the header in them must not open a list.
    const uint32_t seven[7] = {kPoly, 0, 0, 0, 0, 0, 0};
    parser.parse(seven, 7);
    EXPECT_TRUE(parser.list.vertices.empty());
    EXPECT_EQ(parser.current_list, TaParser::kNoList);

    // 20 words: a global parameter and a vertex; the last four are ignored.
    auto w = words({polygon(0), vertex(1, 2), vertex(3, 4)});
    // 20 words are two and a half parameters, so the second vertex is cut in the middle and must
    // not be stored.
    w.resize(20);
    parser.parse(w.data(), w.size());
    ASSERT_EQ(parser.list.vertices.size(), 1u);
    EXPECT_EQ(parser.list.vertices[0].x, 1.0f);
}

// Textured floating colour needs a 16-word vertex and only 8 words are there. The vertex is stored
// only once both halves have arrived, so the parser is left waiting and the list stays empty.
TEST(TaParserInput, LongParameterCutAtTheEndAddsNothing) {
    auto w = words({polygon(kTextured | colour_type(1)), {kVtx, fb(5), fb(6), fb(7), 0, 0, 0, 0}});
    TaParser parser;
    parser.parse(w.data(), w.size());
    EXPECT_TRUE(parser.list.vertices.empty());
    EXPECT_EQ(parser.pending, TaParser::kPendingVertex);
}

// Of the three vertices only the middle one has a header in force: the first comes before any, and
// the end of list cancels the header for the third.
TEST(TaParserStrips, VerticesOutsideAnyGlobalParameterAreDropped) {
    const auto w = words({vertex(1, 1), polygon(0), vertex(2, 2), end_of_list(), vertex(3, 3)});
    TaParser parser;
    parser.parse(w.data(), w.size());
    ASSERT_EQ(parser.list.vertices.size(), 1u);
    EXPECT_EQ(parser.list.vertices[0].x, 2.0f);
}

// A strip needs three vertices to make a triangle. The short strip gets no record, but its two
// vertices stay in the array, so the next strip starts at index 2 and the array holds 5.
TEST(TaParserStrips, StripEndingAtItsSecondVertexIsDroppedAndTheNextStartsAfterIt) {
    const auto w = words({polygon(0), vertex(0, 0), vertex(1, 0, 1, ~0u, true), vertex(2, 0), vertex(3, 0),
                          vertex(4, 0, 1, ~0u, true), end_of_list()});
    TaParser parser;
    parser.parse(w.data(), w.size());
    const auto& opaque = parser.list.lists[kListOpaque];
    ASSERT_EQ(opaque.size(), 1u);
    EXPECT_EQ(opaque[0].first_vertex, 2u);
    EXPECT_EQ(opaque[0].vertex_count, 3u);
    EXPECT_EQ(parser.list.vertices.size(), 5u);
}

// Running out of words does not close a strip, since the parser keeps its state between calls to
// parse. The end of list in the second call closes it with all four vertices.
TEST(TaParserStrips, OpenStripIsRecordedAtEndOfListButNotWhenWordsRunOut) {
    auto w = words({polygon(0), vertex(0, 0), vertex(1, 0), vertex(2, 0), vertex(3, 0)});
    TaParser parser;
    parser.parse(w.data(), w.size());
    EXPECT_TRUE(parser.list.lists[kListOpaque].empty());
    const auto end = words({end_of_list()});
    parser.parse(end.data(), end.size());
    ASSERT_EQ(parser.list.lists[kListOpaque].size(), 1u);
    EXPECT_EQ(parser.list.lists[kListOpaque][0].vertex_count, 4u);
}

// A header's list type counts only while no list is open. The first header of type 6 therefore
// opens nothing, while the later one falls inside the open translucent list and is recorded there,
// its control word kept unchanged. After the end of list, type 4 can open the punch-through list.
TEST(TaParserLists, ReservedListTypeIsIgnoredOnlyWhenNoListIsOpen) {
    const auto w = words({polygon(list_type(6)), vertex(0, 0), vertex(1, 0), vertex(2, 0, 1, ~0u, true),
                          polygon(list_type(2)), vertex(0, 0), vertex(1, 0), vertex(2, 0, 1, ~0u, true),
                          polygon(list_type(6) | kOffset), vertex(0, 0), vertex(1, 0), vertex(2, 0, 1, ~0u, true),
                          end_of_list(), polygon(list_type(4)), vertex(5, 0), vertex(6, 0),
                          vertex(7, 0, 1, ~0u, true), end_of_list()});
    TaParser parser;
    parser.parse(w.data(), w.size());
    const auto& lists = parser.list.lists;
    EXPECT_TRUE(lists[kListOpaque].empty());
    ASSERT_EQ(lists[kListTranslucent].size(), 2u);
    EXPECT_EQ(lists[kListTranslucent][1].pcw, kPoly | list_type(6) | kOffset);
    // The ignored header's vertices were dropped, not stored.
    EXPECT_EQ(lists[kListTranslucent][0].first_vertex, 0u);
    EXPECT_EQ(lists[kListTranslucent][1].first_vertex, 3u);
    ASSERT_EQ(lists[kListPunchThrough].size(), 1u);
    EXPECT_EQ(lists[kListPunchThrough][0].first_vertex, 6u);
    // Twelve vertices were sent; the three after the first header are missing.
    EXPECT_EQ(parser.list.vertices.size(), 9u);
}

// The three skipped parameters stand in the middle of a strip and must neither end it nor change
// its header, so the vertices on both sides form one strip of three.
TEST(TaParserLists, ObjectListSetAndUnusedTypesAreSkipped) {
    const auto w = words({polygon(0), vertex(0, 0), {kObjectListSet, 1, 2, 3, 4, 5, 6, 7},
                          {3u << 29, 1, 2, 3, 4, 5, 6, 7}, {6u << 29, 1, 2, 3, 4, 5, 6, 7}, vertex(1, 0),
                          vertex(2, 0, 1, ~0u, true)});
    TaParser parser;
    parser.parse(w.data(), w.size());
    ASSERT_EQ(parser.list.lists[kListOpaque].size(), 1u);
    EXPECT_EQ(parser.list.lists[kListOpaque][0].vertex_count, 3u);
}

// Colour type 2 brings its own face colour, here opaque green, and type 3 reuses the latest one.
// At intensity 1 the second vertex therefore shows the first header's green.
TEST(TaParserColour, PreviousFaceColourCarriesOverAndResetRestoresWhite) {
    const auto w = words({{kPoly | colour_type(2), 0, 0, 0, fb(1), fb(0), fb(1), fb(0)},
                          {kVtx, 0, 0, 0, 0, 0, fb(1), 0}, polygon(colour_type(3)),
                          {kVtx, 0, 0, 0, 0, 0, fb(1), 0}});
    TaParser parser;
    parser.parse(w.data(), w.size());
    ASSERT_EQ(parser.list.vertices.size(), 2u);
    EXPECT_EQ(parser.list.vertices[1].base, 0xFF00FF00u);

    // Reset must also drop the carried colour, or a frame that starts with colour type 3 would
    // take its colour from the frame before.
    parser.reset();
    EXPECT_EQ(parser.face_colour, 0xFFFFFFFFu);
    EXPECT_EQ(parser.face_offset, 0u);
    const auto again = words({polygon(colour_type(3)), {kVtx, 0, 0, 0, 0, 0, fb(1), 0}});
    parser.parse(again.data(), again.size());
    EXPECT_EQ(parser.list.vertices[0].base, 0xFFFFFFFFu);
}

// The clip is given in tiles of 32 pixels with inclusive ends: last tiles 9 and 7 give (9 + 1) x
// 32 = 320 and (7 + 1) x 32 = 256. Each record keeps the clip in force at its header, so the first
// still has the default 1280 x 480.
TEST(TaParserClip, UserTileClipAppliesToLaterGlobalParameters) {
    const auto w = words({polygon(0), vertex(0, 0), vertex(1, 0), vertex(2, 0, 1, ~0u, true),
                          {kTileClip, 0, 0, 0, 0, 0, 9, 7}, polygon(2u << 16), vertex(0, 0), vertex(1, 0),
                          vertex(2, 0, 1, ~0u, true)});
    TaParser parser;
    parser.parse(w.data(), w.size());
    const auto& opaque = parser.list.lists[kListOpaque];
    ASSERT_EQ(opaque.size(), 2u);
    EXPECT_EQ((std::array{opaque[0].clip_x_min, opaque[0].clip_y_min, opaque[0].clip_x_max, opaque[0].clip_y_max}),
              (std::array<uint16_t, 4>{0, 0, 1280, 480}));
    EXPECT_EQ((std::array{opaque[1].clip_x_min, opaque[1].clip_y_min, opaque[1].clip_x_max, opaque[1].clip_y_max}),
              (std::array<uint16_t, 4>{0, 0, 320, 256}));
    EXPECT_EQ(opaque[1].user_clip, 2u);
}

// The sprite gives x, y and z for a, b and c but only x and y for d. Here z is 1 along a-b and
// rises by 1 over the 10 units down to c, so d at (0, 10) gets z = 2. Its uv comes from the same
// plane. In the order d, c, a, b the four corners form a strip that covers the rectangle.
TEST(TaParserSprite, FourthCornerLiesOnThePlaneAndCornersAreStoredDcab) {
    const auto w = words({{kSprite | kTextured, 1u << 27, 0, 0, 0xFF112233, 0x44556677, 0, 0},
                          {kVtx, fb(0), fb(0), fb(1), fb(10), fb(0), fb(1), fb(10)},
                          {fb(10), fb(2), fb(0), fb(10), 0, 0x00000000, 0x3F800000, 0x3F803F80}});
    TaParser parser;
    parser.parse(w.data(), w.size());
    const auto& opaque = parser.list.lists[kListOpaque];
    ASSERT_EQ(opaque.size(), 1u);
    EXPECT_EQ(opaque[0].vertex_count, 4u);
    EXPECT_EQ(opaque[0].first_vertex, 0u);
    // The strip's first triangle d, c, a winds the opposite way to a, b, c, so the culling bit
    // must be flipped to keep the same side visible.
    EXPECT_EQ(opaque[0].isp, 0u);  // bit 27 inverted
    const auto& v = parser.list.vertices;
    ASSERT_EQ(v.size(), 4u);
    // d, c, a, b
    EXPECT_EQ((std::array{v[0].x, v[0].y, v[0].z}), (std::array{0.0f, 10.0f, 2.0f}));
    EXPECT_EQ((std::array{v[1].x, v[1].y, v[1].z}), (std::array{10.0f, 10.0f, 2.0f}));
    EXPECT_EQ((std::array{v[2].x, v[2].y, v[2].z}), (std::array{0.0f, 0.0f, 1.0f}));
    EXPECT_EQ((std::array{v[3].x, v[3].y, v[3].z}), (std::array{10.0f, 0.0f, 1.0f}));
    // a (0, 0), b (1, 0), c (1, 1): d gets (0, 1).
    EXPECT_EQ((std::array{v[0].u, v[0].v}), (std::array{0.0f, 1.0f}));
    EXPECT_EQ((std::array{v[1].u, v[1].v}), (std::array{1.0f, 1.0f}));
    EXPECT_EQ((std::array{v[3].u, v[3].v}), (std::array{1.0f, 0.0f}));
    for (const Vertex& corner : v) {
        EXPECT_EQ(corner.base, 0xFF112233u);
        EXPECT_EQ(corner.offset, 0x44556677u);
    }
}

// Corners (0, 0), (5, 5) and (10, 10) lie on one line and span no plane, so there is nothing to
// solve for d: it takes a's depth, 3, and uv zero. The second vertex parameter needs no new header
// and gets its own record of four vertices, from index 4.
TEST(TaParserSprite, CollinearCornersGiveTheFirstDepthAndEachVertexParameterItsRecord) {
    const Param first = {kVtx, fb(0), fb(0), fb(3), fb(5), fb(5), fb(4), fb(10)};
    const Param second = {fb(10), fb(5), fb(0), fb(10), 0, 0, 0, 0};
    const auto w = words({{kSprite, 0, 0, 0, 0xFF000000, 0x12345678, 0, 0}, first, second, first, second});
    TaParser parser;
    parser.parse(w.data(), w.size());
    const auto& opaque = parser.list.lists[kListOpaque];
    ASSERT_EQ(opaque.size(), 2u);
    EXPECT_EQ(opaque[1].first_vertex, 4u);
    const Vertex& d = parser.list.vertices[0];
    EXPECT_EQ(d.z, 3.0f);
    EXPECT_EQ(d.u, 0.0f);
    EXPECT_EQ(d.v, 0.0f);
    EXPECT_EQ(d.offset, 0u);  // untextured sprites carry no offset colour
}

// A triangle's nine coordinates run over both halves, with the last two in the second. Each header
// here takes the next volume number and supplies the isp word and the flag, which is its
// two-volume bit. The second header has list type 0 but stays in the open modifier list. No
// polygon records may appear.
TEST(TaParserModifierVolume, TrianglesCarryVolumeNumbersThatKeepCountingAcrossFrames) {
    const Param tri_a = {kVtx, fb(1), fb(2), fb(3), fb(4), fb(5), fb(6), fb(7)};
    const Param tri_b = {fb(8), fb(9), 0, 0, 0, 0, 0, 0};
    const auto w = words({{kPoly | list_type(1) | kTwoVolumes, 0x20000000, 0, 0, 0, 0, 0, 0}, tri_a, tri_b,
                          {kPoly, 0x40000000, 0, 0, 0, 0, 0, 0}, tri_a, tri_b, end_of_list(),
                          {kPoly | list_type(3), 0x60000000, 0, 0, 0, 0, 0, 0}, tri_a, tri_b, end_of_list()});
    TaParser parser;
    parser.parse(w.data(), w.size());
    const auto& mv = parser.list.modifier_volumes;
    ASSERT_EQ(mv.size(), 3u);
    EXPECT_EQ((std::array{mv[0].x[0], mv[0].x[1], mv[0].x[2]}), (std::array{1.0f, 4.0f, 7.0f}));
    EXPECT_EQ((std::array{mv[0].y[0], mv[0].y[1], mv[0].y[2]}), (std::array{2.0f, 5.0f, 8.0f}));
    EXPECT_EQ((std::array{mv[0].z[0], mv[0].z[1], mv[0].z[2]}), (std::array{3.0f, 6.0f, 9.0f}));
    EXPECT_EQ((std::array{mv[0].volume, mv[1].volume, mv[2].volume}), (std::array{1u, 2u, 3u}));
    EXPECT_EQ((std::array{mv[0].volume_flag, mv[1].volume_flag, mv[2].volume_flag}), (std::array<uint8_t, 3>{1, 0, 0}));
    EXPECT_EQ((std::array{mv[0].translucent, mv[1].translucent, mv[2].translucent}),
              (std::array<uint8_t, 3>{0, 0, 1}));
    EXPECT_EQ(mv[2].isp, 0x60000000u);
    for (const auto& list : parser.list.lists) EXPECT_TRUE(list.empty());

    parser.reset();
    parser.parse(w.data(), w.size());
    // Reset empties the list but not the volume counter, so numbering goes on after 3.
    EXPECT_EQ(parser.list.modifier_volumes[0].volume, 4u);
}

// The margin itself still counts as inside: 1 + 1/64 = 1.015625 and -1/64 = -0.015625 pass, while
// 1.0157 is outside. A not-a-number coordinate is not reported as outside.
TEST(TaParserUv, OutsideUnitHasAMarginOfOneSixtyFourth) {
    DisplayList list;
    list.vertices = {{0, 0, 1, 0.5f, 0.5f, 0, 0}, {0, 0, 1, 1.015625f, -0.015625f, 0, 0},
                     {0, 0, 1, 1.0157f, 0.5f, 0, 0}, {0, 0, 1, 0.5f, std::nanf(""), 0, 0}};
    // Only vertex 2 is outside, so the answer is true just for ranges that reach it. A count past
    // the end is cut to the four vertices there are, and a range that starts at 4 or has no
    // vertices gives false.
    const struct {
        uint32_t first, count;
        bool outside;
    } cases[] = {{0, 2, false}, {1, 2, true}, {3, 1, false}, {2, 100, true}, {4, 3, false}, {0, 0, false}};
    for (const auto& c : cases) {
        Polygon p{};
        p.first_vertex = c.first;
        p.vertex_count = c.count;
        EXPECT_EQ(list.uv_outside_unit(p), c.outside) << c.first << "+" << c.count;
    }
}

}  // namespace
}  // namespace korvo::pvr
