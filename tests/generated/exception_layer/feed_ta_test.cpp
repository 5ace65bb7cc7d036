// The whole road: the start-up routine installs the layer (the program's
// mode word selects dispatcher B), then feed_ta submits more transfers than
// a ring holds, through both rings, while the CH2-DMA end interrupt reaches
// the Holly interrupt routine through the layer and the end routine drains
// the queue.

#include <gtest/gtest.h>

#include <vector>

#include "run_both.h"

namespace korvo::test {
namespace {

using namespace layer;

void feed(LayerMachine& m) {
    m.call(kStart);
    m.call(kFeedTa);
}

// The chunks the tile accelerator must receive, in this order: ring 0's
// eight (the ninth submission was turned away), ring 1's three, then four
// more through ring 0.
std::vector<uint32_t> expected_ta_words() {
    std::vector<uint32_t> words;
    for (uint32_t chunk : {0, 1, 2, 3, 4, 5, 6, 7, 9, 10, 11, 12, 13, 14, 15}) {
        for (uint32_t i = 0; i < 8; ++i) words.push_back(0x20000000 + 0x100 * chunk + i);
    }
    return words;
}

TEST(FeedTa, TheTileAcceleratorReceivesEveryChunkInOrder) {
    auto m = run_both(feed);
    EXPECT_EQ(m->error, "");
    EXPECT_EQ(m->word(kGeneralHandlerWord), kDispatcherB);

    const std::vector<uint32_t> answers = {0, 0, 0, 0, 0, 0, 0, 0, 0x100,  // ring 0, the ninth full
                                           0x103,                          // no length
                                           0, 0, 0,                        // ring 1
                                           0, 0, 0, 0};                    // ring 0 again
    for (size_t i = 0; i < answers.size(); ++i) EXPECT_EQ(m->word(kResults + 4 * i), answers[i]) << i;

    const std::vector<uint32_t> ta(m->core.ta_words.begin(), m->core.ta_words.end());
    EXPECT_EQ(ta, expected_ta_words());
    EXPECT_EQ(m->sysblock.transfers, 15u);
    // One end interrupt per transfer; every end but the last of each burst
    // started the next one.
    EXPECT_EQ(m->word(kEndCalls), 15u);
    EXPECT_EQ(m->word(kEndStarted), 13u);
    EXPECT_EQ(m->word(kNesting), 0u);
    EXPECT_EQ(m->sys.ctx.r[15], kTaskStack);
    EXPECT_EQ(m->sys.irq_depth, 0u);
}

// The same run with RAM reached inline (no write log) ends in the same state.
TEST(FeedTa, InlineRamRunEndsAlike) {
    LayerMachine logged(Runner::kTranslated);
    feed(logged);
    LayerMachine inline_ram(Runner::kTranslated, false);
    feed(inline_ram);
    GuestOutcome a = logged.outcome();
    GuestOutcome b = inline_ram.outcome();
    a.write_hash = b.write_hash = 0;
    EXPECT_EQ(compare_runs(a, b), "");
    EXPECT_EQ(logged.devices, inline_ram.devices);
}

}  // namespace
}  // namespace korvo::test
