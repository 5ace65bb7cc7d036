/*
 * Turns Maple commands for a rumble device into calls of the `vibrate` callback. A block write
 * sets `auto_stop_ms`, which caps the duration of later set-condition commands, and the last
 * condition word is kept so the guest can read it back.
 */
#include "engine/maple/vibration_pack.h"

#include <algorithm>

namespace korvo::maple {
namespace {

constexpr DeviceInfo kInfo{
    kFunctionVibration,
    {0x00000101, 0, 0},
    "Puru Puru Pack",
    0x00C8,
    0x0640,
    "Version 1.000,1998/11/10,315-6211-AH   ,Vibration Motor:1,Fm:4 - 30Hz,Pow:7     ",
};

constexpr uint32_t kAutoStopBlockWord = 2;  // its bits 16-23 in a block write
constexpr uint32_t kConditionWord = 1;

}  // namespace

uint8_t VibrationPack::handle(uint32_t header, std::span<const uint32_t> data, std::vector<uint8_t>& reply) {
    switch (command_of(header)) {
    case kCmdDeviceInfo: return append_device_info(reply, kInfo, false);
    case kCmdExtendedDeviceInfo: return append_device_info(reply, kInfo, true);
    case kCmdReset:
    case kCmdShutdown:
        // Stops the motor but leaves the auto-stop time and the last condition unchanged.
        if (vibrate) vibrate(0.0f, 0);
        return kReplyAck;
    case kCmdGetCondition:
        append_u32_le(reply, kFunctionVibration);
        append_u32_le(reply, last_condition);
        return kReplyDataTransfer;
    case kCmdMediaInfo:
        append_u32_le(reply, kFunctionVibration);
        append_u32_le(reply, kMediaInfo);
        return kReplyDataTransfer;
    case kCmdBlockRead:
        append_u32_le(reply, kFunctionVibration);
        append_u32_le(reply, 0);
        reply.push_back(2);
        reply.push_back(0);
        // Inverse of the block write's formula: the default 5000 ms reads back as (5000 - 250) /
        // 250 = 19.
        append_u16_le(reply, static_cast<uint16_t>((auto_stop_ms - kAutoStopStepMs) / kAutoStopStepMs));
        return kReplyDataTransfer;
    case kCmdBlockWrite:
        if (data.size() > kAutoStopBlockWord) {
            // The byte 0-255 gives 250 to 64000 ms, so the subtraction in the block read cannot go
            // below zero.
            auto_stop_ms = ((data[kAutoStopBlockWord] >> 16) & 0xFF) * kAutoStopStepMs + kAutoStopStepMs;
        }
        return kReplyAck;
    case kCmdSetCondition:
        if (data.size() > kConditionWord) set_condition(data[kConditionWord]);
        return kReplyAck;
    default: return kReplyUnknownCommand;
    }
}

// W: bits 8-10 and 12-14 two strength halves, bit 11 or 15 a step count in
// bits 24-31 (bit 15 wins), bits 16-23 a frequency, bit 0 continuous.
void VibrationPack::set_condition(uint32_t word) {
    last_condition = word;
    const uint32_t a = (word >> 8) & 7;
    const uint32_t b = (word >> 12) & 7;
    const uint32_t frequency = (word >> 16) & 0xFF;
    const uint32_t steps = (word >> 24) & 0xFF;
    const bool stepped = (word & (1u << 15)) != 0 || (word & (1u << 11)) != 0;
    // Halves of 3 and 1 give 4/7, about 0.57; 7 and 7 would give 2 and are limited to 1.
    const float strength = std::min(static_cast<float>(a + b) / 7.0f, 1.0f);
    uint32_t duration = auto_stop_ms;
    // Frequency 0 keeps the full auto-stop time and avoids a division by zero.
    if (frequency != 0) {
        if (stepped && steps != 0) {
            // Halves 4 and 2 with 10 steps at frequency 20 last 4 * 10 * 1000 / 20 = 2000 ms.
            duration = std::min(duration, std::max(a, b) * steps * 1000 / frequency);
        } else if ((word & 1) == 0) {
            // Neither stepped nor continuous: a single period, 50 ms at frequency 20.
            duration = std::min(duration, 1000 / frequency);
        }
    }
    conditions_set += 1;
    if (vibrate) vibrate(strength, strength > 0.0f ? duration : 0);
}

}  // namespace korvo::maple
