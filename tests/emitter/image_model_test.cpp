// Function discovery on small images of hand-assembled words: which
// functions exist and where each one's code ends.

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <vector>

#include "analysed_words.h"

namespace korvo::emitter {
namespace {

constexpr uint32_t kBase = 0x0C010000;
constexpr uint16_t kNop = 0x0009;
constexpr uint16_t kRts = 0x000B;

uint16_t bsr(uint32_t from, uint32_t to) { return static_cast<uint16_t>(0xB000 | (((to - from - 4) / 2) & 0xFFF)); }
uint16_t bra(uint32_t from, uint32_t to) { return static_cast<uint16_t>(0xA000 | (((to - from - 4) / 2) & 0xFFF)); }
uint16_t bt(uint32_t from, uint32_t to) { return static_cast<uint16_t>(0x8900 | (((to - from - 4) / 2) & 0xFF)); }

// start -> end of every function found; `known` are further starts given
// from outside (as symbols).
std::map<uint32_t, uint32_t> discover(const std::vector<uint16_t>& words, const std::vector<uint32_t>& known) {
    std::map<uint32_t, uint32_t> ends;
    for (const auto& [start, fn] : analyse_words(kBase, words, known).model.functions) ends[start] = fn.end;
    return ends;
}

// A function whose code only stays in itself is left to by a tail transfer
// from the functions that run into it; one whose code leaves it is copied
// into them. Each row's functions return into the next one.
TEST(Discovery, WhereFunctionsThatRunIntoOthersEnd) {
    const uint32_t a = kBase, b = kBase + 4, c = kBase + 8, d = kBase + 12;
    const struct {
        const char* what;
        std::vector<uint16_t> words;
        std::vector<uint32_t> known;
        std::map<uint32_t, uint32_t> ends;
    } cases[] = {
        {"a chain of calls, each into the next function",
         {bsr(a, b), kNop, bsr(b, c), kNop, bsr(c, d), kNop, kRts, kNop},
         {},
         {{a, a + 4}, {b, b + 4}, {c, c + 4}, {d, d + 4}}},
        {"the same chain with every start known before any walk",
         {bsr(a, b), kNop, bsr(b, c), kNop, bsr(c, d), kNop, kRts, kNop},
         {b, c, d},
         {{a, a + 4}, {b, b + 4}, {c, c + 4}, {d, d + 4}}},
        // c branches back to b: on its own it leaves itself, as part of b it
        // does not, so b still stays in itself and a leaves to it.
        {"a callee that branches back into the function before it",
         {bsr(a, b), kNop, bsr(b, c), kNop, bt(c, b), kRts, kNop},
         {b, c},
         {{a, b}, {b, c + 6}, {c, c + 6}}},
        // c branches to a: b leaves itself, a does not.
        {"a callee that branches back to the first function",
         {bsr(a, b), kNop, bsr(b, c), kNop, bt(c, a), kRts, kNop},
         {b, c},
         {{a, c + 6}, {b, c + 6}, {c, c + 6}}},
        {"code that runs into another start without a branch",
         {bsr(a, c), kNop, kNop, kNop, kNop, bra(c + 2, c), kNop},
         {c},
         {{a, c}, {c, c + 6}}},
    };
    for (const auto& row : cases) EXPECT_EQ(discover(row.words, row.known), row.ends) << row.what;
}

// A call through a register set before the call's block guesses the
// translated function that every way into the block leaves in that register.
TEST(Discovery, TheCalleeGuessedForACallThroughARegister) {
    constexpr uint32_t first = kBase + 0x1C;
    constexpr uint32_t second = kBase + 0x20;
    // Two ways lead to the call at kBase + 0xA: BT's, and the word at
    // kBase + 8 on the other.
    auto words = [](uint16_t on_one_way) {
        return std::vector<uint16_t>{
            0x6B43 /* mov r4,r11 */, 0xE401 /* mov #1,r4 */, 0xDB03 /* mov.l @(0x14),r11: first */,
            bt(kBase + 6, kBase + 0xA), on_one_way, 0x4B0B /* jsr @r11 */, kNop, kRts, kNop, kNop,
            0x001C, 0x0C01 /* first */, 0x0020, 0x0C01 /* second */,
            kRts, kNop /* first */, kRts, kNop /* second */};
    };
    const struct {
        const char* what;
        uint16_t on_one_way;
        uint32_t guessed;
    } cases[] = {
        {"the register set once, before both ways", kNop, first},
        {"one way gives it a count instead", 0x6B43 /* mov r4,r11 */, 0},
        {"one way gives it another function", 0xDB03 /* mov.l @(0x18),r11: second */, 0},
    };
    for (const auto& row : cases) {
        const AnalysedWords analysed = analyse_words(kBase, words(row.on_one_way), {first, second});
        const Function& fn = analysed.model.functions.at(kBase);
        EXPECT_EQ(fn.blocks.at(kBase + 0xA).guessed_target, row.guessed) << row.what;
    }
}

}  // namespace
}  // namespace korvo::emitter
