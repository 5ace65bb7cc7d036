// The vibration pack: set-condition words turned into strength and duration,
// the auto-stop time, stop requests and its information answers.

#include "engine/maple/vibration_pack.h"

#include <gtest/gtest.h>

#include <vector>

#include "device_reply.h"

namespace korvo::maple {
namespace {

using test::ask;

// One request as the hook received it. The duration is in milliseconds, and strength 0 with
// duration 0 is a stop.
struct Call {
    float strength;
    uint32_t duration;
};

// The constructor's hook appends to calls, so a test sends a frame and then inspects the request
// that came out. gtest builds a new fixture for each test, so a changed auto-stop time or counter
// does not carry over.
class VibrationPackTest : public ::testing::Test {
protected:
    VibrationPackTest() {
        pack.vibrate = [this](float strength, uint32_t duration) { calls.push_back({strength, duration}); };
    }
    // The function code has to come ahead of the condition word in the frame.
    uint8_t set_condition(uint32_t word) { return ask(pack, VibrationPack::kCmdSetCondition, {kFunctionVibration, word}).code; }

    VibrationPack pack;
    std::vector<Call> calls;
};

// Strength is a + b over 7, from bits 12-14 and 8-10: 0x31 in the second byte gives (3 + 1) / 7.
// In 0x020A8400 the top byte k is 2, f is 0x0A and max(a, b) is 4, so the length is 4 * 2 * 1000 /
// 10 = 800 ms. The pulse for f = 0x10 is 1000 / 16, rounded down to 62.
TEST_F(VibrationPackTest, SetConditionGivesStrengthAndDuration) {
    struct Row {
        uint32_t word;
        float strength;
        uint32_t duration;
        const char* what;
    };
    const Row rows[] = {
        {0x00003100, 4.0f / 7, 5000, "no frequency: the auto-stop time"},
        {0x00100700, 1.0f, 62, "a one-shot pulse of 1000 / f ms"},
        {0x00100701, 1.0f, 5000, "bit 0: continuous until the auto-stop"},
        {0x020A8400, 4.0f / 7, 800, "bit 15 and 2 steps: max(a, b) * k * 1000 / f"},
        {0x020A0C00, 4.0f / 7, 800, "bit 11 steps the other way, same length"},
        {0xFF01F700, 1.0f, 5000, "a long stepped vibration is capped by the auto-stop"},
        {0x000A8400, 4.0f / 7, 100, "a step bit with no steps is a pulse"},
        {0x00000001, 0.0f, 0, "strength 0 stops"},
        {0x00107700, 1.0f, 62, "a + b above 7 is full strength"},
    };
    for (const Row& row : rows) {
        calls.clear();
        EXPECT_EQ(set_condition(row.word), kReplyAck) << row.what;
        // Stops the test on a wrong count, since calls[0] on an empty vector would be undefined.
        ASSERT_EQ(calls.size(), 1u) << row.what;
        EXPECT_FLOAT_EQ(calls[0].strength, row.strength) << row.what;
        EXPECT_EQ(calls[0].duration, row.duration) << row.what;
        EXPECT_EQ(pack.last_condition, row.word) << row.what;
    }
    EXPECT_EQ(pack.conditions_set, std::size(rows));
}

// The setting sits in bits 16-23 of the third word: 3 there gives 1000 ms. The read returns it in
// the same bits, little-endian, after the function code and a zero word.
TEST_F(VibrationPackTest, AutoStopTimeByBlockWriteAndRead) {
    EXPECT_EQ(ask(pack, VibrationPack::kCmdBlockWrite, {kFunctionVibration, 0, 0x00030000}).code, kReplyAck);
    EXPECT_EQ(pack.auto_stop_ms, 1000u);
    const test::DeviceReply read = ask(pack, VibrationPack::kCmdBlockRead, {kFunctionVibration});
    EXPECT_EQ(read.code, kReplyDataTransfer);
    EXPECT_EQ(read.bytes, (std::vector<uint8_t>{0x00, 0x00, 0x01, 0x00, 0, 0, 0, 0, 2, 0, 3, 0}));
    // This word has no frequency, so its duration is the auto-stop time itself and shows the new
    // value in use.
    set_condition(0x00003100);
    EXPECT_EQ(calls.back().duration, 1000u);
}

// The frames lack the data word, the condition word, and finally the function code too.
TEST_F(VibrationPackTest, ShortFramesAreAcknowledgedAndChangeNothing) {
    EXPECT_EQ(ask(pack, VibrationPack::kCmdBlockWrite, {kFunctionVibration, 0}).code, kReplyAck);
    EXPECT_EQ(ask(pack, VibrationPack::kCmdSetCondition, {kFunctionVibration}).code, kReplyAck);
    EXPECT_EQ(ask(pack, VibrationPack::kCmdSetCondition, {}).code, kReplyAck);
    EXPECT_EQ(pack.auto_stop_ms, 5000u);
    EXPECT_EQ(pack.conditions_set, 0u);
    EXPECT_TRUE(calls.empty());
}

TEST_F(VibrationPackTest, ResetAndShutdownStop) {
    set_condition(0x00003101);
    for (uint32_t command : {kCmdReset, kCmdShutdown}) {
        // Drops the request of the previous step, so shutdown must send its own stop although
        // reset has already sent one.
        calls.clear();
        EXPECT_EQ(ask(pack, command).code, kReplyAck);
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].strength, 0.0f);
        EXPECT_EQ(calls[0].duration, 0u);
    }
    // A stop leaves the stored condition as it was, so a later get-condition still answers with
    // it.
    EXPECT_EQ(pack.last_condition, 0x00003101u);
}

// Both the condition and the stop sent by reset reach the empty hook, so each path has to cope
// with it.
TEST_F(VibrationPackTest, WithoutHookRequestsAreCountedAndDropped) {
    pack.vibrate = nullptr;
    EXPECT_EQ(set_condition(0x00003100), kReplyAck);
    EXPECT_EQ(ask(pack, kCmdReset).code, kReplyAck);
    EXPECT_EQ(pack.conditions_set, 1u);
}

TEST_F(VibrationPackTest, InformationAnswers) {
    set_condition(0x12345678);
    const test::DeviceReply condition = ask(pack, VibrationPack::kCmdGetCondition);
    EXPECT_EQ(condition.code, kReplyDataTransfer);
    // The function code comes first, then the last condition word with its low byte first.
    EXPECT_EQ(condition.bytes, (std::vector<uint8_t>{0, 0, 1, 0, 0x78, 0x56, 0x34, 0x12}));
    const test::DeviceReply media = ask(pack, VibrationPack::kCmdMediaInfo);
    EXPECT_EQ(media.bytes, (std::vector<uint8_t>{0, 0, 1, 0, 0x10, 0xE0, 0x07, 0x3B}));
    EXPECT_EQ(ask(pack, 13).code, kReplyUnknownCommand);

    const test::DeviceReply info = ask(pack, kCmdExtendedDeviceInfo);
    ASSERT_EQ(info.code, kReplyExtendedDeviceInfo);
    ASSERT_EQ(info.bytes.size(), 192u);
    EXPECT_EQ(info.u32(0), 0x00010000u);
    EXPECT_EQ(info.u32(4), 0x00000101u);
    EXPECT_EQ(info.text(18, 30), "Puru Puru Pack                ");
    EXPECT_EQ(info.u16(108), 200u);
    EXPECT_EQ(info.u16(110), 1600u);
    // The text ends the block: 112 + 80 = 192 bytes.
    EXPECT_EQ(info.text(112, 80),
              "Version 1.000,1998/11/10,315-6211-AH   ,Vibration Motor:1,Fm:4 - 30Hz,Pow:7     ");
}

}  // namespace
}  // namespace korvo::maple
