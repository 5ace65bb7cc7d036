/*
 * Checks that repeated faults collapse into one counted entry per address, size and direction, and
 * that the number of entries is capped. The tests feed faults in through `record` and read them
 * back from the counters, the sorted list and the text report. Throughout, the total must equal
 * the entry counts plus the dropped faults.
 */
#include "engine/fault_log.h"

#include <gtest/gtest.h>

namespace korvo {
namespace {

// Rebuilds the total from the entries, as an independent check on the running counter.
uint64_t counted(const FaultLog& log) {
    uint64_t sum = log.dropped;
    for (const auto& [key, entry] : log.entries) sum += entry.count;
    return sum;
}

TEST(FaultLog, ReportListsEntriesByAddressWithReadsFirst) {
    FaultLog log;
    // The faults go in out of address order, so the order of the report has to come from sorting.
    for (int i = 0; i < 3; ++i) log.record(0x0C0000FF, 4, false);
    log.record(0x005F7010, 2, true);
    log.record(0x005F7010, 2, false);
    log.record(0xFFFFFFFF, 8, true);
    log.record(0x00000000, 8, false);
    EXPECT_EQ(log.report(),
              "0x00000000 r8 x1\n"
              "0x005f7010 r2 x1\n"
              "0x005f7010 w2 x1\n"
              "0x0c0000ff r4 x3\n"
              "0xffffffff w8 x1\n");
    EXPECT_EQ(log.total, 7u);
    EXPECT_EQ(log.dropped, 0u);
}

TEST(FaultLog, SizeAndDirectionMakeDistinctEntries) {
    FaultLog log;
    log.record(0x100, 2, false);
    log.record(0x100, 4, false);
    log.record(0x100, 4, true);
    log.record(0x100, 4, true);
    EXPECT_EQ(log.entries.size(), 3u);
    const auto sorted = log.sorted();
    ASSERT_EQ(sorted.size(), 3u);
    EXPECT_FALSE(sorted[0].is_write);
    EXPECT_FALSE(sorted[1].is_write);
    EXPECT_TRUE(sorted[2].is_write);
    EXPECT_EQ(sorted[2].count, 2u);
}

TEST(FaultLog, EmptyLogReportsNothing) {
    FaultLog log;
    EXPECT_EQ(log.report(), "");
    EXPECT_TRUE(log.sorted().empty());
}

TEST(FaultLog, FullLogCountsNewFaultsAsDroppedAndKeepsCountingOldOnes) {
    FaultLog log;
    // Fills the log with distinct addresses from 0x1000 to 0x1FFF, 4096 entries.
    for (uint32_t i = 0; i < FaultLog::kMaxEntries; ++i) log.record(0x1000 + i, 4, false);
    // A log that is exactly full has dropped nothing, so the closing line is absent.
    EXPECT_EQ(log.report().find("more unique"), std::string::npos);

    log.record(0xDEAD0000, 1, true);
    EXPECT_EQ(log.dropped, 1u);
    EXPECT_EQ(log.total, FaultLog::kMaxEntries + 1);
    EXPECT_EQ(log.entries.size(), FaultLog::kMaxEntries);

    // A dropped fault is not remembered, so each repeat counts again: 1 + 5 = 6.
    for (int i = 0; i < 5; ++i) log.record(0xDEAD0000, 1, true);
    // This address already has an entry, so it is counted even though the log is full.
    log.record(0x1000, 4, false);
    EXPECT_EQ(log.dropped, 6u);
    EXPECT_EQ(log.entries.size(), FaultLog::kMaxEntries);
    EXPECT_EQ(log.sorted().front().count, 2u);
    EXPECT_EQ(log.total, counted(log));

    const std::string text = log.report();
    const std::string tail = "0x00001fff r4 x1\n(6 more unique faults not recorded)\n";
    ASSERT_GE(text.size(), tail.size());
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
}

}  // namespace
}  // namespace korvo
