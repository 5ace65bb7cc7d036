// The TA DMA driver's routines, each called on its own, translated and
// interpreted: cycle counts, driver words, descriptors and the order of
// their register accesses.

#include <gtest/gtest.h>

#include <vector>

#include "run_both.h"

namespace korvo::test {
namespace {

using namespace layer;

// SH-4 DMA controller, channel 2: source, destination, transfer count and control, followed by the
// controller's operation register.
constexpr uint32_t kSar2 = 0xFFA00020;
constexpr uint32_t kDar2 = 0xFFA00024;
constexpr uint32_t kDmatcr2 = 0xFFA00028;
constexpr uint32_t kChcr2 = 0xFFA0002C;
constexpr uint32_t kDmaor = 0xFFA00040;
// System block registers of the same transfer: destination, length in bytes, and the start bit,
// which the driver writes last.
constexpr uint32_t kC2dstat = 0x005F6800;
constexpr uint32_t kC2dlen = 0x005F6804;
constexpr uint32_t kC2dst = 0x005F6808;
constexpr uint32_t kLmmode0 = 0x005F6884;
constexpr uint32_t kSoftReset = 0x005F8008;
constexpr uint32_t kTa = 0x10000000;

// Eight descriptors of 32 bytes make a ring of 0x100 bytes, so descriptor(1, 2) is 0x8C3A3F78.
// Ring 1 ends at 0x8C3A4038, where the driver's index words begin.
uint32_t descriptor(uint32_t ring, uint32_t index) { return kRings + 0x100 * ring + 32 * index; }

// The defaults describe one 32-byte chunk for the tile accelerator through ring 0, in burst mode.
// In flags, 0x04 selects cycle steal, 0x08 ring 1 and 0x10 source increment; 0x02 leads to state
// 3, which is neither queued nor running.
struct Submission {
    uint32_t dest = kTa;
    uint32_t source = kChunks;
    uint32_t length = 32;
    uint32_t flags = 0;
};

// Calls submit with the result address on the stack; returns R0.
uint32_t submit(LayerMachine& m, const Submission& s) {
    sh4::Context& ctx = m.sys.ctx;
    // The first four arguments travel in R4 to R7 and the fifth on the stack. The caller makes the
    // room and takes it back below, so R15 ends where it began.
    ctx.r[15] -= 4;
    m.set_word(ctx.r[15], kResultWord);
    ctx.r[4] = s.dest;
    ctx.r[5] = s.source;
    ctx.r[6] = s.length;
    ctx.r[7] = s.flags;
    m.call(kSubmit);
    ctx.r[15] += 4;
    return ctx.r[0];
}

// Leaves out reads, so the tests that use it fix the order of the writes but not how often the
// driver polls a register.
std::vector<DeviceAccess> writes_only(const std::vector<DeviceAccess>& log) {
    std::vector<DeviceAccess> out;
    for (const DeviceAccess& a : log) {
        if (a.write) out.push_back(a);
    }
    return out;
}

TEST(TaDmaInit, SetsUpTheChannelAndTheRings) {
    auto m = run_both([](LayerMachine& m) {
        // The pattern covers both rings (0x200 bytes), the seven driver words (0x1C) and one word
        // more, so whatever init leaves alone stays recognisable.
        for (uint32_t i = 0; i < 0x220; i += 4) m.set_word(kRings + i, 0xEEEEEEEE);
        m.call(kInit);
    });
    EXPECT_EQ(m->error, "");
    EXPECT_EQ(m->last_cycles(), 105u);
    // Bit 0 of CHCR2 is the channel enable. Init writes 0x12C0 with that bit clear, so the channel
    // is set up but does not run until a submission writes a value such as 0x2C1.
    const std::vector<DeviceAccess> expected = {
        {false, kChcr2, 0}, {true, kSar2, 0},         {true, kDar2, 0},    {true, kDmatcr2, 0},
        {true, kChcr2, 0x12C0}, {true, kDmaor, 0x8201}, {true, kLmmode0, 0},
    };
    EXPECT_EQ(m->devices, expected);
    // The store queue address registers QACR0 and QACR1. Their bits 4 to 2 supply address bits 28
    // to 26, so 0x10 means area 4, which starts at 0x10000000. They are read back through memory
    // because no recording device covers them.
    EXPECT_EQ(m->sys.memory.read32(0xFF000038), 0x10u);
    EXPECT_EQ(m->sys.memory.read32(0xFF00003C), 0x10u);
    const struct {
        uint32_t addr;
        // The current descriptor after init is the last one of ring 1, which is idle, so the first
        // submission finds nothing running and starts at once.
        uint32_t value;
    } words[] = {{kWriteIndex0, 0}, {kWriteIndex1, 0}, {kTicketCounter, 0}, {kReadIndex0, 0},
                 {kReadIndex1, 0},  {kCurrentIndex, 7}, {kCurrentRing, 1}};
    for (const auto& w : words) EXPECT_EQ(m->word(w.addr), w.value) << std::hex << w.addr;
    for (uint32_t i = 0; i < 8; ++i) {
        EXPECT_EQ(m->word(descriptor(0, i) + 0x18), 0u);
        // Ring 1's state words keep flag 0x08 from the start. The low two bits are the state, and
        // both 0 and 8 mean idle.
        EXPECT_EQ(m->word(descriptor(1, i) + 0x18), 8u);
        EXPECT_EQ(m->word(descriptor(0, i)), 0xEEEEEEEEu) << "only state words change";
    }
}

TEST(TaDmaReset, StopsTheChannelAndLeavesRingSevenCurrent) {
    auto m = run_both([](LayerMachine& m) {
        m.call(kInit);
        // Drops the accesses made by init, so the list below holds those of the reset alone.
        m.devices.clear();
        m.call(kReset);
    });
    EXPECT_EQ(m->error, "");
    EXPECT_EQ(m->last_cycles(), 100u);
    // The start bit goes to 0 first, and the soft reset is pulsed once on each side of the channel
    // stop. CHCR2 is written back as read because its enable bit was already clear.
    const std::vector<DeviceAccess> expected = {
        {true, kC2dst, 0},      {true, kSoftReset, 1}, {true, kSoftReset, 0}, {false, kC2dst, 0},
        {false, kChcr2, 0x12C0}, {true, kChcr2, 0x12C0}, {true, kSoftReset, 1}, {true, kSoftReset, 0},
    };
    EXPECT_EQ(m->devices, expected);
    EXPECT_EQ(m->sys.ctx.r[0], 0u);
    EXPECT_EQ(m->word(kCurrentIndex), 7u);
    EXPECT_EQ(m->word(kCurrentRing), 7u);
}

// After a reset the current descriptor is ring 7's, outside both rings: its
// state word (RAM 0x8C3A4630) decides whether the next submission starts.
TEST(TaDmaReset, NextStartDependsOnTheWordBeyondTheRings) {
    for (uint32_t stray : {0u, 2u}) {
        SCOPED_TRACE(stray);
        auto m = run_both([&](LayerMachine& m) {
            m.call(kInit);
            m.call(kReset);
            m.set_word(0x8C3A4630, stray);
            m.devices.clear();
            submit(m, {});
        });
        EXPECT_EQ(m->sys.ctx.r[0], 0u);
        // With 0 in that word the driver sees an idle channel and the new descriptor runs (state
        // 2). With 2 it sees a running transfer, so the descriptor is only queued (state 1) and no
        // device is touched.
        EXPECT_EQ(m->word(descriptor(0, 0) + 0x18), stray == 0 ? 2u : 1u);
        EXPECT_EQ(m->devices.empty(), stray != 0);
    }
}

TEST(TaDmaSubmit, CyclesAndAnswers) {
    // The counts differ by fixed steps. Rounding up both source and length costs 4 cycles (181 to
    // 185, 115 to 119), cycle steal saves 1 and source increment adds 1, so the two together are
    // back at 181.
    const struct {
        const char* what;
        int before;  // submissions (32 bytes, flags 0) before the one measured
        Submission s;
        uint64_t cycles;
        uint32_t answer;
    } cases[] = {
        {"length 0", 0, {kTa, kChunks, 0, 0}, 39, 0x103},
        {"ring full", 8, {}, 69, 0x100},
        {"fills, channel busy", 1, {}, 115, 0},
        {"fills, both alignments needed", 1, {kTa, kChunks + 1, 33, 0}, 119, 0},
        {"fills, state not queued (flag bit 1)", 0, {kTa, kChunks, 32, 0x02}, 122, 0},
        {"starts, burst", 0, {}, 181, 0},
        {"starts, unaligned source and length", 0, {kTa, kChunks + 1, 33, 0}, 185, 0},
        {"starts, cycle steal", 0, {kTa, kChunks, 32, 0x04}, 180, 0},
        {"starts, source increment", 0, {kTa, kChunks, 32, 0x10}, 182, 0},
        {"starts, cycle steal and source increment", 0, {kTa, kChunks, 32, 0x14}, 181, 0},
        {"starts from ring 1", 0, {kTa, kChunks, 32, 0x08}, 181, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto m = run_both([&](LayerMachine& m) {
            m.call(kInit);
            // The first of these starts and the others queue. After eight, one descriptor is
            // running and seven are waiting, so the ring has no idle one left.
            for (int i = 0; i < c.before; ++i) submit(m, {});
            // A marker that no descriptor address equals, so an untouched result word can be told
            // from a written one.
            m.set_word(kResultWord, 0x5A5A5A5A);
            submit(m, c.s);
        });
        EXPECT_EQ(m->error, "");
        EXPECT_EQ(m->last_cycles(), c.cycles);
        EXPECT_EQ(m->sys.ctx.r[0], c.answer);
        EXPECT_EQ(m->sys.ctx.r[15], kTaskStack);
        EXPECT_EQ(m->word(kResultWord) == 0x5A5A5A5A, c.answer != 0) << "the result word only when filled";
    }
}

// What a submission that starts at once writes: the descriptor, then the
// channel-2 registers in order, then the driver words.
TEST(TaDmaSubmit, StartWritesTheChannelInOrder) {
    // CHCR2 is 0x2C1 for a burst. Cycle steal clears 0x80, giving 0x241, and source increment adds
    // 0x1000, giving 0x1241. DMATCR2 counts 32-byte units: a length of 33 is rounded up to 64 and
    // counts as 2, and source 0x8C010001 moves up to 0x8C010020.
    const struct {
        const char* what;
        Submission s;
        uint32_t ring;
        uint32_t dar2;
        uint32_t dmatcr2;
        uint32_t chcr2;
        uint32_t stored_source;
        uint32_t stored_length;
    } cases[] = {
        {"burst", {kTa, kChunks, 64, 0}, 0, 0, 2, 0x2C1, kChunks, 64},
        {"cycle steal", {kTa, kChunks, 32, 0x04}, 0, 0, 1, 0x241, kChunks, 32},
        {"source increment", {kTa, kChunks, 32, 0x14}, 0, 0, 1, 0x1241, kChunks, 32},
        {"ring 1", {kTa, kChunks, 32, 0x08}, 1, 0, 1, 0x2C1, kChunks, 32},
        {"aligned up", {kTa, 0x8C010001, 33, 0}, 0, 0, 2, 0x2C1, 0x8C010020, 64},
        {"to video memory", {0x11000000, kChunks, 32, 0}, 0, 0x02000000, 1, 0x2C1, kChunks, 32},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto m = run_both([&](LayerMachine& m) {
            m.call(kInit);
            m.devices.clear();
            submit(m, c.s);
        });
        EXPECT_EQ(m->sys.ctx.r[0], 0u);
        const uint32_t d = descriptor(c.ring, 0);
        const std::vector<DeviceAccess> expected = {
            {true, kSar2, c.stored_source},    {true, kDar2, c.dar2},       {true, kDmatcr2, c.dmatcr2},
            {true, kChcr2, c.chcr2},           {true, kC2dstat, c.s.dest},  {true, kC2dlen, c.stored_length},
            {true, kC2dst, 1},
        };
        EXPECT_EQ(writes_only(m->devices), expected);
        EXPECT_EQ(m->word(kResultWord), d);
        EXPECT_EQ(m->word(d + 0x04), c.stored_source);
        EXPECT_EQ(m->word(d + 0x0C), c.s.dest);
        EXPECT_EQ(m->word(d + 0x14), c.stored_length);
        // State 2 is running; the submission's flags stay beside it in the same word.
        EXPECT_EQ(m->word(d + 0x18), (c.s.flags | 2u));
        // Both indices have moved on to 1, since the descriptor was taken and started in the same
        // call, while the current index stays at 0. The ticket counter holds the next number, so
        // this submission got ticket 0.
        EXPECT_EQ(m->word(c.ring ? kWriteIndex1 : kWriteIndex0), 1u);
        EXPECT_EQ(m->word(c.ring ? kReadIndex1 : kReadIndex0), 1u);
        EXPECT_EQ(m->word(kCurrentIndex), 0u);
        EXPECT_EQ(m->word(kCurrentRing), c.ring);
        EXPECT_EQ(m->word(kTicketCounter), 1u);
    }
}

TEST(TaDmaSubmit, LengthZeroAndFullRingWriteNothing) {
    for (int before : {0, 8}) {
        SCOPED_TRACE(before);
        // The scenario runs twice and the interpreted machine comes last, so this ends up holding
        // that machine's count. It fits the translated log too, because run_both expects both logs
        // to be equal.
        size_t stores_before = 0;
        auto m = run_both([&](LayerMachine& m) {
            m.call(kInit);
            for (int i = 0; i < before; ++i) submit(m, {});
            m.devices.clear();
            stores_before = m.stores.size();
            submit(m, {kTa, kChunks, before ? 32u : 0u, 0});
        });
        EXPECT_TRUE(m->devices.empty());
        // Only the routine's own stack pushes and the caller's result address.
        for (size_t i = stores_before; i < m->stores.size(); ++i) {
            EXPECT_GE(m->stores[i].addr, kTaskStack - 0x40) << i;
            EXPECT_LT(m->stores[i].addr, kTaskStack) << i;
        }
    }
}

TEST(TaDmaEnd, StartsTheNextQueuedTransfer) {
    // Finding nothing in ring 0 and going on to ring 1 costs 20 cycles, 139 against 119. In the
    // last case ring 1's transfer was submitted first, yet ring 0's is the one that starts.
    const struct {
        const char* what;
        std::vector<Submission> queued;  // after the one that starts at once
        uint64_t cycles;
        uint32_t answer;
        uint32_t started_ring;
        uint32_t chcr2;
    } cases[] = {
        {"nothing queued", {}, 77, 0, 0, 0},
        {"ring 0, burst", {{}}, 119, 1, 0, 0x2C1},
        {"ring 0, cycle steal", {{kTa, kChunks, 32, 0x04}}, 118, 1, 0, 0x241},
        {"ring 0, source increment", {{kTa, kChunks, 32, 0x10}}, 120, 1, 0, 0x12C1},
        {"ring 1 when ring 0 is idle", {{kTa, kChunks, 32, 0x08}}, 139, 1, 1, 0x2C1},
        {"ring 0 before ring 1", {{kTa, kChunks, 32, 0x08}, {}}, 119, 1, 0, 0x2C1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto m = run_both([&](LayerMachine& m) {
            m.call(kInit);
            // This one occupies the channel, so the submissions after it can only queue. The end
            // routine is called directly here, not through the interrupt.
            submit(m, {});
            for (const Submission& s : c.queued) submit(m, s);
            m.devices.clear();
            m.call(kEnd);
        });
        EXPECT_EQ(m->error, "");
        EXPECT_EQ(m->last_cycles(), c.cycles);
        EXPECT_EQ(m->sys.ctx.r[0], c.answer);
        EXPECT_EQ(m->word(descriptor(0, 0) + 0x18), 0u) << "the finished transfer is idle";
        if (c.answer == 0) {
            EXPECT_TRUE(m->devices.empty());
            continue;
        }
        // The transfer that started at once took descriptor 0 of ring 0, so the next one in that
        // ring is 1, while ring 1 is still at 0.
        const uint32_t index = c.started_ring == 0 ? 1 : 0;
        const uint32_t d = descriptor(c.started_ring, index);
        // The mask removes the flags: a cycle-steal descriptor holds 0x06 while running.
        EXPECT_EQ(m->word(d + 0x18) & 3, 2u);
        EXPECT_EQ(m->word(kCurrentRing), c.started_ring);
        EXPECT_EQ(m->word(kCurrentIndex), index);
        const std::vector<DeviceAccess> expected = {
            {true, kSar2, kChunks}, {true, kDar2, 0},      {true, kDmatcr2, 1}, {true, kChcr2, c.chcr2},
            {true, kC2dstat, kTa},  {true, kC2dlen, 32},   {true, kC2dst, 1},
        };
        EXPECT_EQ(writes_only(m->devices), expected);
    }
}

TEST(TaDmaTicket, AnswersWhetherATicketIsStillPending) {
    // An answer of 1 means not pending, which covers a finished ticket and one never issued alike.
    // A miss costs 40 cycles plus 16 descriptors at 9 each, 184 in all; with sixteen idle matches
    // at 12 each it is 232. A pending match in the first descriptor ends the search after 36.
    const struct {
        const char* what;
        uint32_t flags;  // of the one submission
        int ends;        // end routine calls after it
        uint32_t ticket;
        uint64_t cycles;
        uint32_t answer;
    } cases[] = {
        {"never issued", 0, 0, 5, 184, 1},
        {"running, first of ring 0", 0, 0, 0, 36, 0},
        // Fresh RAM gives every descriptor ticket 0: all sixteen match, idle,
        // at 12 cycles instead of 9.
        {"finished", 0, 1, 0, 232, 1},
        // State 3 is neither started nor ended: pending for good.
        {"flag bit 1", 0x02, 0, 0, 36, 0},
        {"flag bit 1, after end routines", 0x02, 3, 0, 36, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto m = run_both([&](LayerMachine& m) {
            m.call(kInit);
            submit(m, {kTa, kChunks, 32, c.flags});
            for (int i = 0; i < c.ends; ++i) m.call(kEnd);
            m.sys.ctx.r[4] = c.ticket;
            m.call(kTicket);
        });
        EXPECT_EQ(m->last_cycles(), c.cycles);
        EXPECT_EQ(m->sys.ctx.r[0], c.answer);
        if (c.flags == 0x02) {
            // Flag 0x02 combined with the queued state 1 gives 3, and three end calls leave it
            // unchanged.
            EXPECT_EQ(m->word(descriptor(0, 0) + 0x18), 3u);
        }
    }
}

// A ring's eight descriptors fill and refill: an old ticket answers 1 once
// its descriptor has been taken by a newer one.
TEST(TaDmaTicket, OldTicketAfterTheRingWraps) {
    auto m = run_both([](LayerMachine& m) {
        m.call(kInit);
        for (int i = 0; i < 8; ++i) submit(m, {});  // tickets 0..7, 0 running
        for (int i = 0; i < 8; ++i) m.call(kEnd);   // all run and end
        submit(m, {});                              // ticket 8 refills descriptor 0
        submit(m, {});                              // ticket 9 queues in descriptor 1
        // Ticket 1 was in descriptor 1, which now holds ticket 9, so the search no longer finds
        // it.
        m.sys.ctx.r[4] = 1;
        m.call(kTicket);
        // The next call overwrites R0, so the first answer is kept in guest RAM, where
        // compare_machines covers it too.
        m.set_word(kResults, m.sys.ctx.r[0]);
        m.sys.ctx.r[4] = 9;
        m.call(kTicket);
    });
    EXPECT_EQ(m->word(kResults), 1u);
    EXPECT_EQ(m->sys.ctx.r[0], 0u);
    EXPECT_EQ(m->word(descriptor(0, 1)), 9u);
}

// A source outside main RAM is passed on as it is: the CH2-DMA moves
// nothing, flags the address error in DMAOR and still signals the end.
TEST(TaDmaFailures, SourceOutsideMainRam) {
    auto m = run_both([](LayerMachine& m) {
        m.call(kInit);
        submit(m, {kTa, 0x00800000, 32, 0});
    });
    // The driver accepts the source without a range check; the failure shows only in the
    // controller.
    EXPECT_EQ(m->sys.ctx.r[0], 0u);
    EXPECT_EQ(m->word(descriptor(0, 0) + 0x04), 0x00800000u);
    EXPECT_EQ(m->dmac.dmaor & sh4::Dmac::kDmaorAe, sh4::Dmac::kDmaorAe);
    EXPECT_TRUE(m->sys.holly_intc.test(19));
    EXPECT_EQ(m->core.ta_words.size(), 0u);
}

// With DMAOR changed behind the driver's back the start does nothing: the
// descriptor stays running, no end comes, and later submissions queue.
TEST(TaDmaFailures, RefusedStartLeavesTheChannelBusy) {
    auto m = run_both([](LayerMachine& m) {
        m.call(kInit);
        // Uses the memory map and not set_word, since DMAOR is a device register and set_word
        // reaches only RAM.
        m.sys.memory.write32(kDmaor, 0);
        submit(m, {});
        submit(m, {});
    });
    EXPECT_EQ(m->last_cycles(), 115u) << "the second only queues";
    EXPECT_EQ(m->sysblock.refused, 1u);
    EXPECT_FALSE(m->sys.holly_intc.test(19));
    // The first descriptor was marked running although its start was refused, so the second
    // submission sees a busy channel and stays at state 1.
    EXPECT_EQ(m->word(descriptor(0, 0) + 0x18), 2u);
    EXPECT_EQ(m->word(descriptor(0, 1) + 0x18), 1u);
}

}  // namespace
}  // namespace korvo::test
