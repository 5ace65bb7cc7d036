/*
 * Checks chosen entries of the gain table and the pitch LFO table, together with the shape of the
 * LFO rows.
 */
#include "engine/aica/tables.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace korvo::aica {
namespace {

// The values follow 32768 x 2^(-index/16), rounded down: index 100 gives 430.5, stored as 430, and
// index 241 gives 0.96, stored as 0.
TEST(AicaTables, GainHalvesEvery16StepsAndIsSilentPast240) {
    const struct {
        int index;
        int32_t value;
    } cases[] = {{0, 32768}, {1, 31378}, {16, 16384}, {100, 430}, {128, 128},
                 {200, 5},   {240, 1},   {241, 0},    {255, 0}};
    for (const auto& c : cases) EXPECT_EQ(gain[c.index], c.value) << "index " << c.index;
}

// 1024 is the neutral value, held by row 0 throughout and by the other rows at index 128. Entries
// 209 and 210 of row 4 pin the place of a step.
TEST(AicaTables, PitchLfoRows) {
    const auto& t = pitch_lfo_table();
    for (int s = 0; s < 8; ++s) EXPECT_EQ(t[s][128], 1024) << "row " << s;
    EXPECT_TRUE(std::all_of(t[0].begin(), t[0].end(), [](int32_t v) { return v == 1024; }));
    const struct {
        int row, index;
        int32_t value;
    } cases[] = {{7, 0, 896}, {7, 255, 1168}, {4, 210, 1035}, {4, 209, 1034}, {3, 0, 1015},
                 {5, 255, 1058}, {6, 64, 990}};
    for (const auto& c : cases) EXPECT_EQ(t[c.row][c.index], c.value) << c.row << "," << c.index;
    EXPECT_EQ(*std::min_element(t[1].begin(), t[1].end()), 1021);
    EXPECT_EQ(*std::max_element(t[1].begin(), t[1].end()), 1026);
    for (int s = 1; s < 8; ++s) EXPECT_TRUE(std::is_sorted(t[s].begin(), t[s].end())) << "row " << s;
}

}  // namespace
}  // namespace korvo::aica
