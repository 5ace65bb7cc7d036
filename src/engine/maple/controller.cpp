#include "engine/maple/controller.h"

#include <algorithm>
#include <cmath>

namespace korvo::maple {
namespace {

constexpr DeviceInfo kInfo{
    kFunctionController,
    {0xFE060F00, 0, 0},
    "Dreamcast Controller",
    0x01AE,
    0x01F4,
    "Version 1.010,1998/09/28,315-6211-AB   ,Analog Module : The 4th Edition.5/8  +DF",
};

}  // namespace

uint8_t Controller::handle(uint32_t header, std::span<const uint32_t> data, std::vector<uint8_t>& reply) {
    switch (command_of(header)) {
    case kCmdDeviceInfo: return append_device_info(reply, kInfo, false);
    case kCmdExtendedDeviceInfo: return append_device_info(reply, kInfo, true);
    case kCmdReset:
    case kCmdShutdown: return kReplyAck;
    case kCmdGetCondition:
        if (data.empty() || data[0] != kFunctionController) return kReplyFunctionUnsupported;
        condition_reads += 1;
        append_u32_le(reply, kFunctionController);
        append_u16_le(reply, static_cast<uint16_t>(state.buttons | kAbsentButtons));
        for (uint8_t byte : {state.right_trigger, state.left_trigger, state.stick_x, state.stick_y, state.stick2_x,
                             state.stick2_y}) {
            reply.push_back(byte);
        }
        return kReplyDataTransfer;
    default: return kReplyUnknownCommand;
    }
}

int stick_axis_byte(float negative, float positive) {
    return static_cast<int>(std::lroundf(std::clamp(positive - negative, -1.0f, 1.0f) * 127.5f + 127.5f));
}

int trigger_byte(float value) { return static_cast<int>(std::lroundf(std::clamp(value, 0.0f, 1.0f) * 255.0f)); }

}  // namespace korvo::maple
