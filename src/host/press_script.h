#pragma once
// --press: a script of controls held over ranges of guest frames, and the
// controller condition it gives on a frame.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/maple/controller.h"

namespace korvo::host {

struct PressStep {
    uint64_t start = 0;
    uint64_t count = 0;
    uint16_t buttons = 0;
    char analog[3] = {};  // "lt", "rt", "sl", "sr", "su", "sd", or empty
};

// Items B@F[:N] separated by commas; an unknown control name is reported on
// `err` and skipped.
std::vector<PressStep> parse_press(const std::string& script, std::FILE* err);

// The controller state on frame `frame`; `active` tells whether a step held
// anything.
maple::ControllerState press_state(const std::vector<PressStep>& steps, uint64_t frame, bool& active);

// The state as one little-endian 64-bit word (buttons in the low 16 bits).
uint64_t condition_word(const maple::ControllerState& state);

}  // namespace korvo::host
