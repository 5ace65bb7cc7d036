// Frame interpolation scenarios: pairing with look-ahead, camera cuts,
// implausible strips and records that name vertices they do not have.

#include "render/interpolation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace korvo::render {
namespace {

using pvr::DisplayList;
using pvr::Polygon;
using pvr::Vertex;

// A strip of three vertices whose state words carry `id`, with its first
// vertex at (x, y).
struct Strip {
    // The id goes into tsp and into the last two values of each vertex. No other state word
    // differs between strips, so this is what matches a strip with its counterpart in the other
    // frame.
    uint32_t id;
    float x, y;
};

// Strip i owns vertices 3i to 3i + 2 of the one vertex array, which is why the tests reach a
// strip's first vertex as strip * 3. Vertex k adds 10k to x, 5k to y and k to a depth of 1: vertex
// 1 of strip 2 in row(1, 4) has x = 100 + 40 + 10 = 150, y = 205 and z = 2.
DisplayList make_list(const std::vector<Strip>& strips, uint32_t list = pvr::kListOpaque) {
    DisplayList out;
    for (const Strip& s : strips) {
        Polygon p{};
        p.first_vertex = static_cast<uint32_t>(out.vertices.size());
        p.vertex_count = 3;
        p.tsp = s.id;
        p.tsp2 = p.tcw2 = 0xFFFFFFFF;
        out.lists[list].push_back(p);
        for (int k = 0; k < 3; ++k) {
            out.vertices.push_back({s.x + 10.0f * k, s.y + 5.0f * k, 1.0f + k, 0.25f * k, 0.5f, 0xFF000000u | s.id,
                                    s.id});
        }
    }
    return out;
}

// Strips 20 apart in x with consecutive ids. Two rows with the same first_id and a different dx
// stand for one scene under a sideways pan: row(1, 6, 40.0f) starts at x = 140 instead of 100.
std::vector<Strip> row(uint32_t first_id, uint32_t count, float dx = 0.0f) {
    std::vector<Strip> strips;
    for (uint32_t i = 0; i < count; ++i) strips.push_back({first_id + i, 100.0f + 20.0f * i + dx, 200.0f});
    return strips;
}

// Runs the interpolation once, in the constructor, and keeps all it gave, so that a test can look
// at the pairs, the blended list and the counts of one run. The value returned goes to blended,
// which is false for a camera cut.
struct Blend {
    std::vector<StripPair> pairs;
    DisplayList out;
    InterpolationStats stats;
    bool blended = false;

    Blend(const DisplayList& previous, const DisplayList& current, InterpolationParams params = {}) {
        blended = interpolate_frame(previous, current, params, pairs, out, stats);
    }
};

void expect_same_vertices(const DisplayList& a, const DisplayList& b) {
    // The assertion leaves only this helper, not the calling test. It has to come first, because
    // the loop indexes b by the size of a.
    ASSERT_EQ(a.vertices.size(), b.vertices.size());
    for (size_t i = 0; i < a.vertices.size(); ++i) {
        EXPECT_EQ(a.vertices[i].x, b.vertices[i].x) << i;
        EXPECT_EQ(a.vertices[i].y, b.vertices[i].y) << i;
        EXPECT_EQ(a.vertices[i].z, b.vertices[i].z) << i;
    }
}

TEST(Interpolation, IdenticalListsPairEveryRecordAndGiveTheCurrentList) {
    const DisplayList list = make_list(row(1, 5));
    Blend run(list, list);
    EXPECT_TRUE(run.blended);
    ASSERT_EQ(run.pairs.size(), 5u);
    for (uint32_t i = 0; i < 5; ++i) {
        EXPECT_EQ(run.pairs[i].previous, i);
        EXPECT_EQ(run.pairs[i].current, i);
    }
    // Five strips of three vertices each. The stats count vertices here, while not_blended below
    // counts strips.
    EXPECT_EQ(run.stats.vertices, 15u);
    EXPECT_EQ(run.stats.paired_vertices, 15u);
    EXPECT_EQ(run.stats.not_blended, 0u);
    expect_same_vertices(run.out, list);
    EXPECT_EQ(run.out.lists, list.lists);
}

TEST(Interpolation, LookAheadSkipsAnInsertedStripButNotNineInARow) {
    // One strip inserted at position 3 of the current list.
    std::vector<Strip> with_one = row(1, 8);
    // Id 100 occurs nowhere in the previous list, so pairing can go on only by stepping over this
    // strip.
    with_one.insert(with_one.begin() + 3, Strip{100, 0, 0});
    Blend one(make_list(row(1, 8)), make_list(with_one));
    ASSERT_EQ(one.pairs.size(), 8u);
    for (uint32_t i = 0; i < 8; ++i) {
        EXPECT_EQ(one.pairs[i].previous, i);
        // From the insertion on, a current index runs one ahead of its previous one: id 4 is
        // record 3 before and record 4 now.
        EXPECT_EQ(one.pairs[i].current, i < 3 ? i : i + 1);
    }
    // Nine current strips make 27 vertices. The inserted one has no partner, which leaves 8 * 3 =
    // 24.
    EXPECT_EQ(one.stats.vertices, 27u);
    EXPECT_EQ(one.stats.paired_vertices, 24u);

    // A strip dropped from the current list is skipped in the previous one.
    std::vector<Strip> without = row(1, 8);
    without.erase(without.begin() + 2);
    Blend dropped(make_list(row(1, 8)), make_list(without));
    ASSERT_EQ(dropped.pairs.size(), 7u);
    // Id 3 is gone, so current record 2 holds id 4, which was record 3 before.
    EXPECT_EQ(dropped.pairs[2].previous, 3u);
    EXPECT_EQ(dropped.pairs[2].current, 2u);

    // Nine in a row: beyond the window, the rest stays unpaired.
    std::vector<Strip> with_nine = row(1, 10);
    // Ids 100 to 108, none of them in the previous row of 1 to 10.
    const std::vector<Strip> inserted = row(100, 9);
    with_nine.insert(with_nine.begin() + 3, inserted.begin(), inserted.end());
    Blend nine(make_list(row(1, 10)), make_list(with_nine));
    ASSERT_EQ(nine.pairs.size(), 3u);
    EXPECT_EQ(nine.pairs[2].previous, 2u);
    EXPECT_EQ(nine.pairs[2].current, 2u);

    // Without a window a mismatch advances both sides.
    InterpolationParams no_window;
    no_window.window = 0;
    Blend plain(make_list(row(1, 8)), make_list(with_one), no_window);
    // Ids 1 to 3 pair. After that the lists are compared in step as 4 with 100, 5 with 4, 6 with 5
    // and so on, and they never meet again.
    EXPECT_EQ(plain.pairs.size(), 3u);
}

// Both frames hold the same ids at the same places, so only the list type can keep them apart. The
// six vertices counted are those of the current frame.
TEST(Interpolation, PairsStayWithinTheirListType) {
    DisplayList previous = make_list(row(1, 2), pvr::kListTranslucent);
    DisplayList current = make_list(row(1, 2), pvr::kListPunchThrough);
    Blend run(previous, current);
    EXPECT_TRUE(run.pairs.empty());
    EXPECT_EQ(run.stats.vertices, 6u);
    EXPECT_EQ(run.stats.paired_vertices, 0u);
}

// Each strip moves by the same amount, so the median move is the pan itself, and the limit of 40
// is still blended. The in-between lies halfway, 20 behind the current frame. After a cut the
// output is still filled, with the current frame's vertices, so a caller has a list to draw either
// way.
TEST(Interpolation, PanOfFortyIsBlendedHalfwayAndFortyOneIsACut) {
    const DisplayList previous = make_list(row(1, 6));
    const DisplayList pan40 = make_list(row(1, 6, 40.0f));
    Blend blended(previous, pan40);
    EXPECT_TRUE(blended.blended);
    for (size_t i = 0; i < pan40.vertices.size(); ++i) {
        EXPECT_EQ(blended.out.vertices[i].x, pan40.vertices[i].x - 20.0f) << i;
        EXPECT_EQ(blended.out.vertices[i].y, pan40.vertices[i].y);
        EXPECT_EQ(blended.out.vertices[i].u, pan40.vertices[i].u);
        EXPECT_EQ(blended.out.vertices[i].base, pan40.vertices[i].base);
    }

    const DisplayList pan41 = make_list(row(1, 6, 41.0f));
    Blend cut(previous, pan41);
    EXPECT_FALSE(cut.blended);
    expect_same_vertices(cut.out, pan41);
}

TEST(Interpolation, DepthIsBlendedToo) {
    const DisplayList previous = make_list(row(1, 1));
    DisplayList current = previous;
    for (Vertex& v : current.vertices) v.z += 1.0f;
    Blend run(previous, current);
    EXPECT_EQ(run.out.vertices[0].z, 1.5f);
}

// One bad vertex holds back its whole strip, while the others are blended as usual. The rest of
// the picture pans by 20, so the median stays far from a cut. A coordinate may move by up to 64
// and still be blended; 65 in either direction is too far, and so is a value that is not finite,
// in either frame.
TEST(Interpolation, ImplausibleStripsStayWhereTheCurrentFrameHasThem) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        const char* name;
        bool in_previous;  // the odd value is in the previous frame
        float Vertex::*field;
        float value;  // replaces the coordinate of vertex 1 of strip 2
        bool blended;
    } cases[] = {
        {"x moves 65", false, &Vertex::x, 100.0f + 20 * 2 + 10 + 65, false},
        {"x moves 64", false, &Vertex::x, 100.0f + 20 * 2 + 10 + 64, true},
        {"y moves -65", false, &Vertex::y, 205.0f - 65, false},
        {"infinite x now", false, &Vertex::x, inf, false},
        {"not-a-number z now", false, &Vertex::z, nan, false},
        {"infinite y before", true, &Vertex::y, -inf, false},
        {"not-a-number x before", true, &Vertex::x, nan, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DisplayList previous = make_list(row(1, 4));
        DisplayList current = make_list(row(1, 4, 20.0f));
        DisplayList& odd = c.in_previous ? previous : current;
        // Vertex 7 of the list, at x = 150 and y = 205 before any pan. The x cases therefore put
        // it at 215 and 214, and the y case at 140.
        odd.vertices[2 * 3 + 1].*c.field = c.value;
        Blend run(previous, current);
        EXPECT_TRUE(run.blended);
        EXPECT_EQ(run.stats.not_blended, c.blended ? 0u : 1u);
        for (uint32_t strip = 0; strip < 4; ++strip) {
            // Looks at the strip's first vertex, not the odd one, to show that the strip is kept
            // or moved as a unit. A blended strip lies 10 behind the current frame, half of the
            // pan.
            const Vertex& out = run.out.vertices[strip * 3];
            const bool moved = strip != 2 || c.blended;
            EXPECT_EQ(out.x, current.vertices[strip * 3].x - (moved ? 10.0f : 0.0f)) << strip;
        }
    }
}

TEST(Interpolation, OffscreenFirstVerticesTakeNoPartInTheMedianButAreBlended) {
    // Two strips moved 50 pixels with their current first vertex at x = -1,
    // one moved 10 on screen: the median is 10.
    DisplayList previous = make_list({{1, -51, 100}, {2, -51, 200}, {3, 300, 300}});
    DisplayList current = make_list({{1, -1, 100}, {2, -1, 200}, {3, 310, 300}});
    Blend run(previous, current);
    EXPECT_TRUE(run.blended);
    // Halfway from -51 to -1. The move of 50 is above the limit for the median but within the 64
    // allowed to a single vertex, so the strip is still blended.
    EXPECT_EQ(run.out.vertices[0].x, -26.0f);
    EXPECT_EQ(run.out.vertices[6].x, 305.0f);

    // On screen the same moves make a cut.
    Blend cut(make_list({{1, 51, 100}, {2, 51, 200}, {3, 300, 300}}),
            make_list({{1, 101, 100}, {2, 101, 200}, {3, 310, 300}}));
    // All three strips now count: of the moves 50, 50 and 10 the median is 50, above 40.
    EXPECT_FALSE(cut.blended);
}

TEST(Interpolation, NotANumberBeforeCountsAsAFarMoveInTheMedian) {
    DisplayList previous = make_list(row(1, 5));
    const DisplayList current = make_list(row(1, 5, 10.0f));
    previous.vertices[0].x = std::numeric_limits<float>::quiet_NaN();
    Blend few(previous, current);
    EXPECT_TRUE(few.blended);  // moves 10, 10, 10, 10 and one far: median 10
    EXPECT_EQ(few.stats.not_blended, 1u);
    // Four of the five strips now count as far moves, so the median is a far one too and the frame
    // is taken as a cut.
    for (int i : {1, 2, 3}) previous.vertices[i * 3].x = std::numeric_limits<float>::quiet_NaN();
    Blend most(previous, current);
    EXPECT_FALSE(most.blended);
}

// Without any strip there is no median to take, and that must not be read as a cut.
TEST(Interpolation, EmptyListsGiveAnEmptyInBetween) {
    Blend run(DisplayList{}, DisplayList{});
    EXPECT_TRUE(run.blended);
    EXPECT_TRUE(run.out.vertices.empty());
    EXPECT_TRUE(run.pairs.empty());
    EXPECT_EQ(run.stats.vertices, 0u);
}

// Four strips make 12 vertices, so a record starting at 10 covers 10 to 12, one past the last
// index. Starting at 0xFFFFFFFF, the end would wrap round to 2 in 32-bit arithmetic and seem to
// fit.
TEST(Interpolation, RecordsNamingVerticesPastTheirArrayAreSkipped) {
    const struct {
        const char* name;
        bool in_previous;
        uint32_t first_vertex;
    } cases[] = {
        {"previous runs past the end", true, 10},
        {"previous starts past the end", true, 1000},
        {"current runs past the end", false, 10},
        {"current starts past the end", false, 0xFFFFFFFF},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DisplayList previous = make_list(row(1, 4));
        DisplayList current = make_list(row(1, 4, 10.0f));
        (c.in_previous ? previous : current).lists[pvr::kListOpaque][3].first_vertex = c.first_vertex;
        Blend run(previous, current);
        EXPECT_TRUE(run.blended);
        // Pairing goes by the state words, so the damaged record still finds its partner. It is
        // left out only when the vertices are blended, and it counts as one strip not blended.
        EXPECT_EQ(run.pairs.size(), 4u);
        EXPECT_EQ(run.stats.not_blended, 1u);
        EXPECT_EQ(run.out.vertices.size(), current.vertices.size());
        EXPECT_EQ(run.out.vertices[0].x, current.vertices[0].x - 5.0f);
    }
}

}  // namespace
}  // namespace korvo::render
