// The DXGI path's queue-depth controller: when frames count as late, when
// the allowed depth is raised and lowered, and how the back-off grows and
// starts over.
#include <gtest/gtest.h>

#include <vector>

#include "platform/dxgi_queue_depth.h"

namespace korvo::render::vk {
namespace {

constexpr int64_t s(double seconds) {
    return static_cast<int64_t>(seconds * 1e9);
}

struct Present {
    double at_s;
    int mode;
    int64_t pending;  // negative: unknown
    bool late;
    int32_t depth_after;
};

struct Case {
    const char* what;
    int32_t min_depth;
    std::vector<Present> presents;
    uint64_t raises;
};

TEST(DxgiQueueDepth, RaiseLowerAndBackOff) {
    const Case cases[] = {
        {"one late frame does not raise", 1, {{1, 0, 3, true, 1}, {2, 0, 0, false, 1}}, 0},
        {"two late frames within 30 s raise by one", 1, {{1, 0, 2, true, 1}, {20, 0, 2, true, 2}}, 1},
        {"a second late frame 31 s later does not raise", 1, {{1, 0, 2, true, 1}, {32, 0, 2, true, 1}}, 0},
        {"pending equal to the depth is not late", 1, {{1, 0, 1, false, 1}, {2, 0, 1, false, 1}}, 0},
        {"unknown pending is never late", 1, {{1, 0, -1, false, 1}, {2, 0, -1, false, 1}}, 0},
        {"modes 1 and 2 are never late", 1, {{1, 1, 5, false, 1}, {2, 2, 5, false, 1}}, 0},
        {"lowered after 10 s back-off",
         1,
         {{1, 0, 2, true, 1}, {2, 0, 2, true, 2}, {11.9, 0, 0, false, 2}, {12, 0, 0, false, 1}},
         1},
        {"second raise backs off 20 s",
         1,
         {{1, 0, 2, true, 1},
          {2, 0, 2, true, 2},      // raise: lower from 12 s, back-off now 20
          {12, 0, 0, false, 1},    // lowered; next lowering from 32 s
          {13, 0, 2, true, 1},
          {14, 0, 2, true, 2},     // raise: lower from 34 s, back-off now 40
          {33.9, 0, 0, false, 2},
          {34, 0, 0, false, 1}},
         2},
        {"never deeper than 3",
         1,
         {{1, 0, 9, true, 1}, {1.1, 0, 9, true, 2}, {1.2, 0, 9, true, 2}, {1.3, 0, 9, true, 3},
          {1.4, 0, 9, true, 3}, {1.5, 0, 9, true, 3}},
         2},
        {"a floor of 2 keeps the depth at 2", 2, {{1, 1, 0, false, 2}, {100, 1, 0, false, 2}}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DxgiQueueDepth q;
        q.set_min_depth(c.min_depth);
        for (const Present& p : c.presents) {
            EXPECT_EQ(q.on_present(s(p.at_s), p.mode, p.pending), p.late) << "at " << p.at_s;
            EXPECT_EQ(q.depth, p.depth_after) << "at " << p.at_s;
        }
        EXPECT_EQ(q.raises, c.raises);
    }
}

// After a lowering and more than 120 calm seconds, the back-off starts over
// at 10 s however long it had grown.
TEST(DxgiQueueDepth, CalmDisplayResetsTheBackOff) {
    DxgiQueueDepth q;
    int64_t t = s(1);
    for (int round = 0; round < 3; ++round) {  // three raises: back-off 10, 20, 40 -> 80
        q.on_present(t, 0, 5);
        q.on_present(t + s(0.1), 0, 5);
        t += s(300);
        q.on_present(t, 0, 0);  // lowered
        t += s(1);
    }
    EXPECT_EQ(q.backoff_s, 80);
    EXPECT_EQ(q.depth, 1);
    t += s(121);
    q.on_present(t, 0, 5);
    q.on_present(t + s(0.1), 0, 5);
    EXPECT_EQ(q.depth, 2);
    EXPECT_EQ(q.next_lower_ns, t + s(0.1) + s(10));
    EXPECT_EQ(q.backoff_s, 20);
    EXPECT_EQ(q.max_depth, 2);
}

TEST(DxgiQueueDepth, SecondsSpentDeeperThanOne) {
    DxgiQueueDepth q;
    q.set_min_depth(2);
    q.on_present(s(1), 1, 0);
    q.on_present(s(3.5), 1, 0);
    EXPECT_DOUBLE_EQ(q.deep_seconds, 2.5);
}

TEST(DxgiQueueDepth, MinDepthFromText) {
    struct Row {
        const char* text;
        int32_t floor;
    };
    const Row rows[] = {{nullptr, 0}, {"", 0}, {"junk", 0}, {"0", 1}, {"-4", 1}, {"1", 1},
                        {"2", 2},     {"3", 3}, {"7", 3},   {"99999999999999999999", 3}, {"2x", 2}};
    for (const Row& r : rows) EXPECT_EQ(dxgi_min_depth_from(r.text), r.floor) << (r.text ? r.text : "(unset)");
}

}  // namespace
}  // namespace korvo::render::vk
