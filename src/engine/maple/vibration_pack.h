#pragma once
// The vibration expansion (sub-unit 1 of a controller's port): turns the
// game's set-condition words into a strength and a duration for the host's
// rumble.

#include <cstdint>
#include <functional>

#include "engine/maple/device.h"

namespace korvo::maple {

class VibrationPack final : public Device {
public:
    static constexpr uint8_t kCmdGetCondition = 9;
    static constexpr uint8_t kCmdMediaInfo = 10;
    static constexpr uint8_t kCmdBlockRead = 11;
    static constexpr uint8_t kCmdBlockWrite = 12;
    static constexpr uint8_t kCmdSetCondition = 14;
    static constexpr uint32_t kMediaInfo = 0x3B07E010;
    static constexpr uint32_t kAutoStopStepMs = 250;
    static constexpr uint32_t kDefaultAutoStopMs = 5000;

    uint32_t functions() const override { return kFunctionVibration; }
    uint8_t handle(uint32_t header, std::span<const uint32_t> data, std::vector<uint8_t>& reply) override;

    // Strength 0..1 and duration in ms; (0, 0) stops. May be empty.
    std::function<void(float strength, uint32_t duration_ms)> vibrate;
    uint32_t last_condition = 0;
    uint32_t auto_stop_ms = kDefaultAutoStopMs;
    uint64_t conditions_set = 0;

private:
    void set_condition(uint32_t word);
};

}  // namespace korvo::maple
