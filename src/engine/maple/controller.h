#pragma once
// The standard controller: the host writes its state once per frame and the
// controller sends it whenever the game asks for the condition.

#include <cstdint>

#include "engine/maple/device.h"

namespace korvo::maple {

// The condition as the reply sends it. A button bit is 0 while it is held.
struct ControllerState {
    uint16_t buttons = 0xFFFF;
    uint8_t right_trigger = 0;
    uint8_t left_trigger = 0;
    uint8_t stick_x = 0x80;   // 0 full left, 255 full right
    uint8_t stick_y = 0x80;   // 0 full up, 255 full down
    uint8_t stick2_x = 0x80;
    uint8_t stick2_y = 0x80;
};
static_assert(sizeof(ControllerState) == 8);

// Button bits of ControllerState::buttons.
namespace button {
constexpr uint16_t kB = 1u << 1;
constexpr uint16_t kA = 1u << 2;
constexpr uint16_t kStart = 1u << 3;
constexpr uint16_t kUp = 1u << 4;
constexpr uint16_t kDown = 1u << 5;
constexpr uint16_t kLeft = 1u << 6;
constexpr uint16_t kRight = 1u << 7;
constexpr uint16_t kY = 1u << 9;
constexpr uint16_t kX = 1u << 10;
}  // namespace button

// Bits the game always sees released: buttons this controller does not have.
constexpr uint16_t kAbsentButtons = 0xF901;

constexpr uint8_t kCmdGetCondition = 9;

class Controller final : public Device {
public:
    uint32_t functions() const override { return kFunctionController; }
    uint8_t handle(uint32_t header, std::span<const uint32_t> data, std::vector<uint8_t>& reply) override;

    ControllerState state;
    uint64_t condition_reads = 0;
};

// The host's analog inputs (0..1 each) as state bytes: 128 at rest.
int stick_axis_byte(float negative, float positive);
int trigger_byte(float value);

}  // namespace korvo::maple
