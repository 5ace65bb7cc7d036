// The controller's condition bytes, its device information and the host's
// analog scaling.

#include "engine/maple/controller.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "device_reply.h"

namespace korvo::maple {
namespace {

using test::ask;

// Buttons are active low: a clear bit is a held button. The reply holds the function word, the two
// button bytes with the low one first, two triggers, then four stick axes. The rows set only the
// first two axes, so the last two stay at the 0x80 centre.
TEST(Controller, ConditionBytesFollowTheState) {
    struct Row {
        const char* what;
        ControllerState state;
        std::vector<uint8_t> bytes;
    };
    // Clearing A's bit 0x0004 turns 0xFFFF into 0xFFFB, sent as FB FF; clearing up and X (0x0410)
    // gives 0xFBEF, sent as EF FB. A state of 0 still reports 0xF901, because the bits of buttons
    // the pad lacks are forced to released.
    const Row rows[] = {
        {"neutral", {}, {0x00, 0x00, 0x00, 0x01, 0xFF, 0xFF, 0x00, 0x00, 0x80, 0x80, 0x80, 0x80}},
        {"A held", {static_cast<uint16_t>(~button::kA)}, {0, 0, 0, 1, 0xFB, 0xFF, 0, 0, 0x80, 0x80, 0x80, 0x80}},
        {"every bit clear: absent buttons stay released", {0x0000},
         {0, 0, 0, 1, 0x01, 0xF9, 0, 0, 0x80, 0x80, 0x80, 0x80}},
        {"up and X held, triggers and sticks", {static_cast<uint16_t>(~(button::kUp | button::kX)), 255, 17, 0, 255},
         {0, 0, 0, 1, 0xEF, 0xFB, 255, 17, 0, 255, 0x80, 0x80}},
    };
    for (const Row& row : rows) {
        Controller pad;
        pad.state = row.state;
        const test::DeviceReply reply = ask(pad, kCmdGetCondition, {kFunctionController});
        EXPECT_EQ(reply.code, kReplyDataTransfer) << row.what;
        EXPECT_EQ(reply.bytes, row.bytes) << row.what;
        EXPECT_EQ(pad.condition_reads, 1u) << row.what;
    }
}

TEST(Controller, CommandsAndRefusals) {
    Controller pad;
    struct Row {
        uint32_t command;
        std::vector<uint32_t> data;
        uint8_t code;
    };
    // A condition read must name the controller function, so no data word and another function are
    // refused alike; reset and shutdown are acknowledged without data.
    const Row rows[] = {
        {kCmdGetCondition, {}, kReplyFunctionUnsupported},
        {kCmdGetCondition, {kFunctionStorage}, kReplyFunctionUnsupported},
        {kCmdReset, {}, kReplyAck},
        {kCmdShutdown, {}, kReplyAck},
        {10, {kFunctionController}, kReplyUnknownCommand},
        {0xFF, {}, kReplyUnknownCommand},
    };
    for (const Row& row : rows) {
        const test::DeviceReply reply = ask(pad, row.command, row.data);
        EXPECT_EQ(reply.code, row.code) << row.command;
        EXPECT_TRUE(reply.bytes.empty()) << row.command;
    }
    EXPECT_EQ(pad.condition_reads, 0u);
}

TEST(Controller, DeviceInformation) {
    Controller pad;
    const test::DeviceReply info = ask(pad, kCmdDeviceInfo);
    ASSERT_EQ(info.code, kReplyDeviceInfo);
    ASSERT_EQ(info.bytes.size(), 112u);
    EXPECT_EQ(info.u32(0), 0x01000000u);
    // Bytes 6 and 7 of the reply are 06 FE. Read as 0x06FE they are the complement of 0xF901, the
    // bits that stay set in a condition with every button clear, so the two must change together.
    EXPECT_EQ(info.u32(4), 0xFE060F00u);
    EXPECT_EQ(info.u32(8), 0u);
    EXPECT_EQ(info.u32(12), 0u);
    EXPECT_EQ(info.bytes[16], 0xFF);
    EXPECT_EQ(info.bytes[17], 0);
    EXPECT_EQ(info.text(18, 30), "Dreamcast Controller          ");
    EXPECT_EQ(info.text(48, 60), "Produced By or Under License From SEGA ENTERPRISES,LTD.     ");
    EXPECT_EQ(info.u16(108), 430u);
    EXPECT_EQ(info.u16(110), 500u);

    const test::DeviceReply extended = ask(pad, kCmdExtendedDeviceInfo);
    ASSERT_EQ(extended.code, kReplyExtendedDeviceInfo);
    ASSERT_EQ(extended.bytes.size(), 192u);
    // The extended reply is the plain one followed by 80 characters: 112 + 80 = 192 bytes.
    EXPECT_TRUE(std::equal(info.bytes.begin(), info.bytes.end(), extended.bytes.begin()));
    EXPECT_EQ(extended.text(112, 80),
              "Version 1.010,1998/09/28,315-6211-AB   ,Analog Module : The 4th Edition.5/8  +DF");
}

TEST(Controller, AnalogScaling) {
    struct Stick {
        float negative, positive;
        int byte;
    };
    // The bytes fit (1 + positive - negative) * 127.5, rounded and clamped to 0..255: half
    // positive is 191.25, so 191, and half negative is 63.75, so 64. Opposite directions held
    // together cancel to the centre.
    const Stick sticks[] = {{0, 0, 128}, {1, 0, 0}, {0, 1, 255}, {0, 0.5f, 191}, {0.5f, 0, 64}, {2, 0, 0}, {1, 1, 128}};
    for (const Stick& s : sticks) EXPECT_EQ(stick_axis_byte(s.negative, s.positive), s.byte) << s.negative << " " << s.positive;
    struct Trigger {
        float value;
        int byte;
    };
    // Half a pull is 127.5 and rounds up to 128; values outside 0..1 clamp to the ends.
    const Trigger triggers[] = {{0, 0}, {0.5f, 128}, {1, 255}, {2, 255}, {-1, 0}};
    for (const Trigger& t : triggers) EXPECT_EQ(trigger_byte(t.value), t.byte) << t.value;
}

}  // namespace
}  // namespace korvo::maple
