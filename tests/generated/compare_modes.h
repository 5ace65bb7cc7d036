#pragma once
// The comparison every guest program gets: translated against interpreted,
// once with inline RAM and once with every write traced.

#include <gtest/gtest.h>

#include "guest_harness.h"

namespace korvo::test {

using GuestRun = GuestOutcome (*)(const std::filesystem::path& binary, Runner runner, bool trace_writes);

inline void expect_translated_matches_interpreted(const std::filesystem::path& binary, GuestRun run) {
    for (bool trace_writes : {false, true}) {
        SCOPED_TRACE(trace_writes ? "writes traced" : "inline RAM");
        const GuestOutcome translated = run(binary, Runner::kTranslated, trace_writes);
        const GuestOutcome interpreted = run(binary, Runner::kInterpreted, trace_writes);
        EXPECT_EQ(compare_runs(translated, interpreted), "");
    }
}

}  // namespace korvo::test
