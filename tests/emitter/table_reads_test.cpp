// Which load of a block ending in a jump through a table is the table's
// read, and the extent of the table one test covers.

#include "emitter/table_reads.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "analysed_words.h"

namespace korvo::emitter {
namespace {

constexpr uint32_t kBase = 0x0C010000;

// The table read of the function at kBase's block that ends in a jump.
std::optional<TableRead> table_read_of(const std::vector<uint16_t>& words) {
    const AnalysedWords analysed = analyse_words(kBase, words);
    const CodeImage& image = analysed.image;
    const ImageModel& model = analysed.model;
    const Function& fn = model.functions.at(kBase);
    for (const auto& [start, b] : fn.blocks) {
        if (b.exit == Exit::kJump) return find_table_read(fn, b, image);
    }
    ADD_FAILURE() << "no jump";
    return std::nullopt;
}

TEST(TableReads, FindsTheLoadTheJumpGoesThroughAndTheEntriesRead) {
    struct Case {
        const char* what;
        std::vector<uint16_t> words;
        std::optional<TableRead> expected;
    };
    const Case cases[] = {
        {"MOVA, MOV.W @(R0,Rn), BRAF: two halfword offsets",
         {0xC702 /* mova 0x0c01000c,r0 */, 0x322C /* add r2,r2 */, 0x022D /* mov.w @(r0,r2),r2 */,
          0x0223 /* braf r2 */, 0x0009, 0x0009, 0x0006 /* case0 - base */, 0x000A /* case1 - base */,
          0x000B /* case0: rts */, 0x0009, 0x000B /* case1: rts */, 0x0009},
         TableRead{kBase + 4, kBase + 0xC, 4, 2}},
        {"a literal base plus an index, MOV.L @Rn, JMP: two addresses",
         {0xD102 /* mov.l 0x0c01000c,r1 */, 0x4208 /* shll2 r2 */, 0x312C /* add r2,r1 */,
          0x6112 /* mov.l @r1,r1 */, 0x412B /* jmp @r1 */, 0x0009, 0x0010, 0x0C01 /* .long table */,
          0x0018, 0x0C01 /* table: case0 */, 0x001C, 0x0C01 /* case1 */, 0x000B /* case0: rts */, 0x0009,
          0x000B /* case1: rts */, 0x0009},
         TableRead{kBase + 6, kBase + 0x10, 8, 4}},
        {"the entry is read into another register than the one the jump takes",
         {0xC702 /* mova 0x0c01000c,r0 */, 0x322C /* add r2,r2 */, 0x032D /* mov.w @(r0,r2),r3 */,
          0x0223 /* braf r2 */, 0x0009, 0x0009, 0x0006, 0x000A, 0x000B, 0x0009, 0x000B, 0x0009},
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<TableRead> read = table_read_of(c.words);
        ASSERT_EQ(read.has_value(), c.expected.has_value());
        if (!read) continue;
        EXPECT_EQ(read->at, c.expected->at);
        EXPECT_EQ(read->base, c.expected->base);
        EXPECT_EQ(read->span, c.expected->span);
        EXPECT_EQ(read->size, c.expected->size);
    }
}

}  // namespace
}  // namespace korvo::emitter
