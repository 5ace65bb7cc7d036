/*
 * Turns a text list of timed presses into steps, and the steps into the controller state for a
 * given frame. Each state is computed afresh from the whole list, with nothing remembered between
 * calls, so frames can be asked for in any order. The packed word is a plain rearrangement of one
 * such state.
 */
#include "host/press_script.h"

#include <cstdlib>
#include <cstring>

namespace korvo::host {
namespace {

struct ButtonName {
    const char* name;
    uint16_t bit;
};

constexpr ButtonName kButtons[] = {
    {"c", 0x0001},  {"b", 0x0002},    {"a", 0x0004},    {"start", 0x0008}, {"up", 0x0010},  {"down", 0x0020},
    {"left", 0x0040}, {"right", 0x0080}, {"z", 0x0100}, {"y", 0x0200},     {"x", 0x0400},
};

// Each name must be exactly two characters, because parse_press copies two bytes into
// PressStep::analog.
constexpr const char* kAnalog[] = {"lt", "rt", "sl", "sr", "su", "sd"};

// Used when an item has no ":N": "a@100" holds frames 100 to 107.
constexpr uint64_t kDefaultFrames = 8;

}  // namespace

std::vector<PressStep> parse_press(const std::string& script, std::FILE* err) {
    std::vector<PressStep> steps;
    size_t pos = 0;
    // The last item sets pos to size() + 1, which ends the loop. An empty script or a trailing
    // comma gives one empty item, which is skipped.
    while (pos <= script.size()) {
        size_t comma = script.find(',', pos);
        if (comma == std::string::npos) comma = script.size();
        const std::string item = script.substr(pos, comma - pos);
        pos = comma + 1;
        const size_t at = item.find('@');
        if (item.empty() || at == std::string::npos) continue;

        const std::string name = item.substr(0, at);
        const char* number = item.c_str() + at + 1;
        char* end = nullptr;
        PressStep step;
        step.start = std::strtoull(number, &end, 0);
        // Base 0 accepts hexadecimal and octal too: "a@0x10:3" starts at 16 and covers frames 16
        // to 18. A colon with no number after it gives a count of 0, a step that never becomes
        // active.
        step.count = *end == ':' ? std::strtoull(end + 1, nullptr, 0) : kDefaultFrames;

        bool known = false;
        for (const ButtonName& button : kButtons) {
            if (name == button.name) {
                step.buttons = button.bit;
                known = true;
            }
        }
        for (const char* analog : kAnalog) {
            if (name == analog) {
                // The third byte stays zero from the initialiser and ends the string for the
                // strcmp calls in press_state.
                std::memcpy(step.analog, analog, 2);
                known = true;
            }
        }
        if (!known) {
            std::fprintf(err, "--press: unknown control '%s'\n", name.c_str());
            continue;
        }
        steps.push_back(step);
    }
    return steps;
}

maple::ControllerState press_state(const std::vector<PressStep>& steps, uint64_t frame, bool& active) {
    active = false;
    uint16_t held = 0;
    maple::ControllerState state;
    for (const PressStep& step : steps) {
        // frame - start < count: no overflow for ranges that reach the end of time.
        if (frame < step.start || frame - step.start >= step.count) continue;
        active = true;
        held |= step.buttons;
        // Overlapping buttons add up, but for an axis the later step in the list wins: "sl"
        // followed by "sr" leaves stick_x at 255.
        if (std::strcmp(step.analog, "lt") == 0) state.left_trigger = 255;
        if (std::strcmp(step.analog, "rt") == 0) state.right_trigger = 255;
        if (std::strcmp(step.analog, "sl") == 0) state.stick_x = 0;
        if (std::strcmp(step.analog, "sr") == 0) state.stick_x = 255;
        if (std::strcmp(step.analog, "su") == 0) state.stick_y = 0;
        if (std::strcmp(step.analog, "sd") == 0) state.stick_y = 255;
    }
    // A held button is a cleared bit: nothing held gives 0xFFFF, and "a" alone gives 0xFFFB.
    state.buttons = static_cast<uint16_t>(~held);
    return state;
}

uint64_t condition_word(const maple::ControllerState& state) {
    // Each field is widened before its shift, since shifting a promoted int by 32 or more would be
    // undefined.
    return uint64_t{state.buttons} | uint64_t{state.right_trigger} << 16 | uint64_t{state.left_trigger} << 24 |
           uint64_t{state.stick_x} << 32 | uint64_t{state.stick_y} << 40 | uint64_t{state.stick2_x} << 48 |
           uint64_t{state.stick2_y} << 56;
}

}  // namespace korvo::host
