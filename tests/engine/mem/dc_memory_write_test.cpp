// Side effects of writes into the owned arrays: dirty video pages, the write
// hash and log, the watch, and the inline-access fields that depend on them.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <stdexcept>
#include <vector>

#include "engine/mem/dc_memory.h"

namespace korvo::mem {
namespace {

// Turns the dirty bitmap into page numbers: page p is bit p % 64 of word p / 64, so page 70 is bit
// 6 of word 1. The shift binds tighter than the `&`, so the expression tests one bit.
std::set<uint32_t> dirty_pages(const DcMemory& mem) {
    std::set<uint32_t> pages;
    for (uint32_t page = 0; page < kVramPages; ++page)
        if (mem.vram_dirty[page / 64] >> (page % 64) & 1) pages.insert(page);
    return pages;
}

// Holds the arguments of the write-log callback in their order, so that a whole log can be
// compared with a list of expected calls.
struct LoggedWrite {
    uint64_t index;
    uint32_t addr;
    uint64_t value;
    uint32_t size;
    bool operator==(const LoggedWrite&) const = default;
};

class DcMemoryWrites : public ::testing::Test {
protected:
    // Opens the log window over the indices from 0 up to, but not including, 2^64 - 1. The
    // callback captures the fixture, so the entries land in `logged`.
    void log_everything() {
        mem->write_trace = true;
        mem->log_first = 0;
        mem->log_end = ~uint64_t{0};
        mem->on_write_log = [this](uint64_t index, uint32_t addr, uint64_t value, uint32_t size) {
            logged.push_back({index, addr, value, size});
        };
        // Recomputes the inline-access fields from the settings above; with tracing on,
        // `fast_write` becomes false and `store_queue` null.
        mem->update_fast_path();
    }

    std::unique_ptr<DcMemory> mem = std::make_unique<DcMemory>();
    std::vector<LoggedWrite> logged;
};

TEST_F(DcMemoryWrites, VideoStoresMarkTheirPages) {
    struct Case {
        const char* name;
        std::function<void(DcMemory&)> op;
        std::set<uint32_t> pages;
    };
    // A page is 4 KB, so 0x047FFFFF is in page 0x7FFFFF >> 12 = 2047. In the 32-bit view,
    // 0x05400800 is offset 0x800 of bank 1; the banks alternate every four bytes, giving array
    // offset 2 * 0x800 + 4 = 0x1004, page 1. The doubleword at 0x05000FFC splits into words at
    // array offsets 0x1FF8 and 0x2000, hence pages 1 and 2.
    const Case cases[] = {
        {"byte", [](DcMemory& m) { m.write8(0x04000FFF, 1); }, {0}},
        {"halfword across a page", [](DcMemory& m) { m.write16(0x04000FFF, 1); }, {0, 1}},
        {"word", [](DcMemory& m) { m.write32(0xA4001000, 1); }, {1}},
        {"32-bit view bank 1", [](DcMemory& m) { m.write32(0x05400800, 1); }, {1}},
        {"last byte", [](DcMemory& m) { m.write8(0x047FFFFF, 1); }, {2047}},
        {"word wrapping at the end", [](DcMemory& m) { m.write32(0x047FFFFE, 1); }, {2047, 0}},
        {"doubleword", [](DcMemory& m) { m.write64(0x04002FFC, 1); }, {2, 3}},
        {"doubleword in the 32-bit view", [](DcMemory& m) { m.write64(0x05000FFC, 1); }, {1, 2}},
        {"flush to the last block", [](DcMemory& m) { m.qacr[1] = 0x04; m.sq_flush(0xE07FFFE0); }, {2047}},
        {"flush into the 32-bit view", [](DcMemory& m) { m.qacr[0] = 0x04; m.sq_flush(0xE1400800); }, {1}},
        {"RAM", [](DcMemory& m) { m.write32(0x0C000000, 1); }, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new memory for each case keeps pages marked by an earlier case out of the result.
        DcMemory m;
        c.op(m);
        EXPECT_EQ(dirty_pages(m), c.pages);
        // The summary flag has to agree with the bitmap, so the RAM store must leave it false.
        EXPECT_EQ(m.vram_dirty_any, !c.pages.empty());
    }
}

TEST_F(DcMemoryWrites, FlushIntoRamCopiesTheQueueAndTracesEightWords) {
    log_everything();
    for (uint32_t i = 0; i < 16; ++i) mem->sq[i] = 0xA0 + i;
    // Sets the target area of queue 1: 0x0C >> 2 = 3, and 3 << 26 = 0x0C000000. This register
    // store is not traced, as the first flushed word still gets index 0.
    mem->write32(0xFF00003C, 0x0C);
    // Bit 5 of the address selects queue 1, so `sq[8]` to `sq[15]` go out, to 0x0C000020. The log
    // shows that physical target, not the 0xE0000020 given here.
    mem->sq_flush(0xE0000020);
    for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(mem->read32(0x8C000020 + 4 * i), 0xA8 + i);
    ASSERT_EQ(logged.size(), 8u);
    for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(logged[i], (LoggedWrite{i, 0x0C000020 + 4 * i, 0xA8 + i, 4}));
    EXPECT_EQ(mem->write_count, 8u);
    // A flush copies the queue and leaves its contents in place.
    EXPECT_EQ(mem->sq[8], 0xA8u);
}

// The words of a block in the 32-bit view lie in alternate banks, eight
// bytes apart in the array; bank 1 keeps its contents between them.
TEST_F(DcMemoryWrites, FlushIntoThe32BitVideoViewPlacesEachWord) {
    log_everything();
    // The pattern makes a stray store into bank 1 visible. The flush spans 8 * 8 = 64 bytes of the
    // array, well inside the filled 0x100.
    std::memset(mem->vram, 0xEE, 0x100);
    for (uint32_t i = 0; i < 8; ++i) mem->sq[i] = 0x1000 + i;
    mem->qacr[0] = 0x04;
    mem->sq_flush(0xE1000000);  // queue 0, target 0x05000000
    for (uint32_t i = 0; i < 8; ++i) {
        uint32_t bank0 = 0, bank1 = 0;
        std::memcpy(&bank0, mem->vram + 8 * i, 4);
        std::memcpy(&bank1, mem->vram + 4 + 8 * i, 4);
        EXPECT_EQ(bank0, 0x1000 + i);
        EXPECT_EQ(bank1, 0xEEEEEEEEu);
        // Reading through the view has to undo the same interleaving: word 3 lies at array offset
        // 24 and is read back from 0x0500000C.
        EXPECT_EQ(mem->read32(0x05000000 + 4 * i), 0x1000 + i);
    }
    EXPECT_EQ(dirty_pages(*mem), (std::set<uint32_t>{0}));
    ASSERT_EQ(logged.size(), 8u);
    // The log carries the address in the view, 0x05000000 + 4 * 7, and not the position in the
    // array.
    EXPECT_EQ(logged[7], (LoggedWrite{7, 0x0500001C, 0x1007, 4}));
}

TEST_F(DcMemoryWrites, WriteHashFollowsTheTracedWrites) {
    struct Step {
        uint32_t addr;
        uint32_t value;
        bool mask_segment;
        uint64_t hash_after;
    };
    // Each hash builds on the one before, so the second value holds only after the first write.
    // With `mask_segment` set, the value 0x8C001234 enters the hash as 0x0C001234.
    const Step chained[] = {
        {0x8C000000, 0x12345678, false, 0xde16e88003fe4804},
        {0x8C000004, 0x8C001234, true, 0x657f5655de73f788},
    };
    // The same write with its value hashed unmasked, which must lead to a different hash.
    const Step unmasked_second = {0x8C000004, 0x8C001234, false, 0x6580c7ea5e73f788};

    mem->write_trace = true;
    mem->update_fast_path();
    for (const Step& s : chained) {
        mem->mask_segment = s.mask_segment;
        mem->write32(s.addr, s.value);
        EXPECT_EQ(mem->write_hash, s.hash_after);
    }
    EXPECT_EQ(mem->write_count, 2u);
    EXPECT_EQ(mem->read32(0x8C000004), 0x8C001234u);  // the masking is only for the hash

    // A second memory starts a new chain, so its first write reaches the same hash as above and
    // only the masking of the second differs.
    DcMemory other;
    other.write_trace = true;
    other.write32(chained[0].addr, chained[0].value);
    other.write32(unmasked_second.addr, unmasked_second.value);
    EXPECT_EQ(other.write_hash, unmasked_second.hash_after);
}

TEST_F(DcMemoryWrites, WriteLogSeesOnlyItsWindowAndTheValueAsHashed) {
    log_everything();
    mem->log_first = 5;
    // The window is half-open: indices 5 and 6 are logged, 7 is not.
    mem->log_end = 7;
    mem->mask_segment = true;
    // These five writes use up indices 0 to 4, before the window opens.
    for (uint32_t i = 0; i < 5; ++i) mem->write8(0x0C000000 + i, 1);
    mem->write32(0x8C000010, 0xAC001234);
    mem->write16(0xE0000002, 0xFFFF);
    mem->write32(0x0C000020, 3);
    // Masking changes the value, 0xAC001234 to 0x0C001234, but not the logged address. A store
    // into the queue area is traced too, under its own address.
    EXPECT_EQ(logged, (std::vector<LoggedWrite>{{5, 0x8C000010, 0x0C001234, 4}, {6, 0xE0000002, 0xFFFF, 2}}));
    // Writes outside the window still advance the count: 5 + 3 = 8.
    EXPECT_EQ(mem->write_count, 8u);
}

TEST_F(DcMemoryWrites, EightByteWritesAreTracedAsTwoWords) {
    log_everything();
    mem->write64(0x8C000100, 0x1111111122222222);
    // The low word comes first, at the lower address, and each half takes an index of its own.
    EXPECT_EQ(logged, (std::vector<LoggedWrite>{{0, 0x8C000100, 0x22222222, 4}, {1, 0x8C000104, 0x11111111, 4}}));
}

TEST_F(DcMemoryWrites, WatchReportsWritesIntoItsPhysicalRange) {
    struct Report {
        uint32_t addr;
        uint32_t value;
        uint32_t size;
        bool operator==(const Report&) const = default;
    };
    std::vector<Report> reports;
    // The range is half-open and physical: 0x8C000103 falls on its last byte, while 0x0C000104 and
    // 0x0C0000FF lie just outside.
    mem->watch_lo = 0x0C000100;
    mem->watch_hi = 0x0C000104;
    mem->on_watch = [&](uint32_t addr, uint32_t value, uint32_t size) { reports.push_back({addr, value, size}); };
    mem->update_fast_path();
    mem->write8(0x8C000103, 0x42);
    mem->write8(0x0C000104, 0x43);
    mem->write8(0x0C0000FF, 0x44);
    // The two words are checked separately: the one at 0x0C0000FC is outside, the one at
    // 0x0C000100 is reported alone, with its segment bits kept in the address.
    mem->write64(0xAC0000FC, 0x8C00123400000001);
    // Masking applies to the hash and log; the watch still receives 0xAC000000 as written.
    mem->mask_segment = true;
    mem->write_trace = true;
    mem->write32(0x0C000100, 0xAC000000);
    EXPECT_EQ(reports, (std::vector<Report>{
                           {0x8C000103, 0x42, 1}, {0xAC000100, 0x8C001234, 4}, {0x0C000100, 0xAC000000, 4}}));
}

TEST_F(DcMemoryWrites, FastPathFollowsTracingAndWatching) {
    struct Case {
        bool write_trace;
        bool watch_callback;
        uint32_t watch_lo, watch_hi;
        bool fast_write;
    };
    // Inline writes are given up for tracing, or for a watch that has both a callback and a
    // non-empty range. One of the two alone changes nothing.
    const Case cases[] = {
        {false, false, 1, 0, true},
        {false, true, 1, 0, true},  // callback set, empty range
        {false, true, 0x0C000000, 0x0C000000, true},
        {false, false, 0x0C000000, 0x0D000000, true},
        {false, true, 0x0C000000, 0x0C000004, false},
        {true, false, 1, 0, false},
        {true, true, 0x0C000000, 0x0C000004, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "trace " << c.write_trace << " watch " << c.watch_callback << std::hex
                                          << " [" << c.watch_lo << ", " << c.watch_hi << ")");
        mem->write_trace = c.write_trace;
        // The memory is shared by the rows, so a callback from an earlier row has to be cleared.
        mem->on_watch = nullptr;
        if (c.watch_callback) mem->on_watch = [](uint32_t, uint32_t, uint32_t) {};
        mem->watch_lo = c.watch_lo;
        mem->watch_hi = c.watch_hi;
        mem->update_fast_path();
        // Only writes have side effects to report, so the RAM pointer stays set in each row.
        EXPECT_EQ(mem->ram, mem->main_ram);
        EXPECT_EQ(mem->fast_write, c.fast_write);
        EXPECT_EQ(mem->store_queue, c.fast_write ? mem->sq : nullptr);
    }
}

TEST(DcMemoryFastPathDeathTest, NoFastPathSwitchSendsEveryAccessThroughTheOperations) {
    // The switch is read once per process: run in a fresh one.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The variable is set before the child builds its first memory. Failed expectations in the
    // child would not reach the parent, so the outcome travels as the exit code. The write and the
    // read use two addresses of the same RAM word, which shows that the operations work without
    // the inline pointers.
    EXPECT_EXIT(
        {
            setenv("KORVO_NO_FASTPATH", "1", 1);
            bool ok = false;
            {
                DcMemory mem;
                ok = mem.ram == nullptr && !mem.fast_write && mem.store_queue == nullptr;
                mem.write32(0x8C000000, 5);
                ok = ok && mem.read32(0x0C000000) == 5;
            }
            std::exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(DcMemoryCallbackDeathTest, ExceptionFromTheWriteLogEndsTheProgram) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The window [0, 1) lets the very first write reach the callback. The text of a standard
    // exception has to appear at the end of the message.
    EXPECT_DEATH(
        {
            DcMemory mem;
            mem.write_trace = true;
            mem.log_first = 0;
            mem.log_end = 1;
            mem.on_write_log = [](uint64_t, uint32_t, uint64_t, uint32_t) { throw std::runtime_error("disk full"); };
            mem.write32(0x8C000000, 1);
        },
        "fault: the write-log callback threw: disk full");
}

TEST(DcMemoryCallbackDeathTest, ExceptionFromTheWatchEndsTheProgram) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The thrown int carries no text, so only the fixed message is expected. The range covers the
    // whole 29-bit physical space, so the write at 0x0C000000 falls inside.
    EXPECT_DEATH(
        {
            DcMemory mem;
            mem.watch_lo = 0;
            mem.watch_hi = 0x20000000;
            mem.on_watch = [](uint32_t, uint32_t, uint32_t) { throw 42; };
            mem.write8(0x8C000000, 1);
        },
        "fault: the watch callback threw");
}

}  // namespace
}  // namespace korvo::mem
