// --press scripts: parsing, and the controller condition on each frame.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "host/press_script.h"

namespace korvo::host {
namespace {

// Checks --press scripts in two halves: text parsed into steps, and steps turned into the 64-bit
// controller word of one frame. parse_quiet makes the steps; word_at runs them through press_state
// and condition_word. The word below is the pad at rest, with buttons active low in the low 16
// bits, triggers at 0 and stick axes at 0x80.
constexpr uint64_t kRest = 0x808080800000FFFFull;

std::vector<PressStep> parse_quiet(const std::string& script) { return parse_press(script, stderr); }

uint64_t word_at(const std::vector<PressStep>& steps, uint64_t frame) {
    bool active = false;
    return condition_word(press_state(steps, frame, active));
}

TEST(PressScript, Parsing) {
    const struct {
        const char* script;
        size_t steps;
        uint64_t start, count;
        uint16_t buttons;
        const char* analog;
    } cases[] = {
        {"a@100", 1, 100, 8, 0x0004, ""},
        {"a@0x10:3", 1, 16, 3, 0x0004, ""},
        {"start@0:2,lt@30:60", 2, 0, 2, 0x0008, ""},
        {",,b@7,,", 1, 7, 8, 0x0002, ""},
        {"sd@500:30", 1, 500, 30, 0, "sd"},
        {"x", 0, 0, 0, 0, ""},          // no '@': skipped
        {"a@", 1, 0, 8, 0x0004, ""},    // no number reads 0
        {"", 0, 0, 0, 0, ""},
    };
    for (const auto& c : cases) {
        const std::vector<PressStep> steps = parse_quiet(c.script);
        ASSERT_EQ(steps.size(), c.steps) << c.script;
        if (steps.empty()) continue;
        EXPECT_EQ(steps[0].start, c.start) << c.script;
        EXPECT_EQ(steps[0].count, c.count) << c.script;
        EXPECT_EQ(steps[0].buttons, c.buttons) << c.script;
        EXPECT_STREQ(steps[0].analog, c.analog) << c.script;
    }
    // The table looks only at the first step, so the second of a two-step script is checked here.
    EXPECT_STREQ(parse_quiet("start@0:2,lt@30:60")[1].analog, "lt");
}

TEST(PressScript, UnknownControlIsReportedAndSkipped) {
    std::FILE* err = std::tmpfile();
    // Control names are case-sensitive: 'A' is refused, and the valid step after it is still kept.
    const std::vector<PressStep> steps = parse_press("A@5,b@1", err);
    std::rewind(err);
    char line[128] = {};
    ASSERT_NE(std::fgets(line, sizeof line, err), nullptr);
    std::fclose(err);
    EXPECT_STREQ(line, "--press: unknown control 'A'\n");
    ASSERT_EQ(steps.size(), 1u);
    EXPECT_EQ(steps[0].buttons, 0x0002);
}

TEST(PressScript, ConditionOnEachFrame) {
    const std::vector<PressStep> a = parse_quiet("a@0");
    EXPECT_EQ(word_at(a, 0), 0x808080800000FFFBull);
    EXPECT_EQ(word_at(a, 7), 0x808080800000FFFBull);
    EXPECT_EQ(word_at(a, 8), kRest);

    // A step holds from start to start + count - 1, so a covers 10 to 14 and b 12 to 16. Where
    // they overlap both bits are clear: 0xFFFF less 4 less 2 is 0xFFF9.
    const std::vector<PressStep> overlap = parse_quiet("a@10:5,b@12:5");
    const struct {
        uint64_t frame;
        uint16_t buttons;
    } frames[] = {{9, 0xFFFF}, {10, 0xFFFB}, {11, 0xFFFB}, {12, 0xFFF9}, {14, 0xFFF9},
                  {15, 0xFFFD}, {16, 0xFFFD}, {17, 0xFFFF}};
    for (const auto& f : frames) EXPECT_EQ(word_at(overlap, f.frame) & 0xFFFF, f.buttons) << f.frame;

    // Both steps drive the same axis byte. From frame 2 sr wins, although sl lasts through frame
    // 4.
    const std::vector<PressStep> stick = parse_quiet("sl@0:5,sr@2:5");
    EXPECT_EQ((word_at(stick, 1) >> 32) & 0xFF, 0u);
    EXPECT_EQ((word_at(stick, 2) >> 32) & 0xFF, 255u);
    EXPECT_EQ((word_at(stick, 6) >> 32) & 0xFF, 255u);
    EXPECT_EQ(word_at(stick, 7), kRest);

    const std::vector<PressStep> triggers = parse_quiet("lt@0:1,rt@0:1,su@0:1");
    EXPECT_EQ(word_at(triggers, 0), 0x80800080FFFFFFFFull);

    // A range that reaches past the end of time does not wrap.
    const std::vector<PressStep> forever = parse_quiet("a@0xFFFFFFFFFFFFFFF0:0xFFFFFFFFFFFFFFFF");
    EXPECT_EQ(word_at(forever, 0) & 0xFFFF, 0xFFFFu);
    // start + count would wrap to 0xFFFFFFFFFFFFFFEF, below this frame, yet the frame is only 15
    // past the start and must still be held.
    EXPECT_EQ(word_at(forever, ~uint64_t{0}) & 0xFFFF, 0xFFFBu);

    // Starts true so that only a write by press_state can make it false.
    bool active = true;
    press_state(a, 100, active);
    EXPECT_FALSE(active);
}

}  // namespace
}  // namespace korvo::host
