// The Maple bus: registers, the descriptor walk with its replies and delays,
// addressing of main devices and sub-units, byte order, the vertical-blank
// start and lists a game gets wrong.

#include "engine/maple/bus.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/maple/controller.h"
#include "engine/maple/memory_card.h"
#include "engine/maple/vibration_pack.h"
#include "maple_console.h"

namespace korvo::maple {
namespace {

using namespace test;

constexpr uint32_t kList = 0x8C100000;
constexpr uint32_t kReply = 0x8C200000;
constexpr uint32_t kReplyPhysical = 0x0C200000;
constexpr uint32_t kGetCondition = 9;
constexpr uint32_t kPoison = 0xDEADBEEF;

class BusTest : public ::testing::Test {
protected:
    BusTest() { dev.put_words(kReply, std::vector<uint32_t>(64, kPoison)); }
    Controller* add_controller(uint32_t port) {
        auto pad = std::make_unique<Controller>();
        Controller* raw = pad.get();
        bus.attach(port, std::move(pad));
        return raw;
    }
    // One get-condition frame to `recipient` on `port`, marked last.
    std::vector<uint32_t> condition_list(uint32_t port, uint32_t recipient) {
        return {descriptor(port, 1, true), kReplyPhysical, frame(kGetCondition, recipient, 0, 1),
                kFunctionController};
    }

    MapleConsole dev;
    Bus& bus = dev.bus;
};

TEST_F(BusTest, RegistersKeepTheirWritableBits) {
    EXPECT_EQ(dev.read(maple_reg::kSystemControl), 0x3A980000u);
    EXPECT_EQ(dev.read(maple_reg::kProtection), 0x00007F00u);
    EXPECT_EQ(dev.read(maple_reg::kByteOrder), 1u);
    struct Row {
        uint32_t addr, written, read;
    };
    const Row rows[] = {
        {maple_reg::kDmaAddress, 0x0C001234, 0x0C001220},
        {maple_reg::kDmaAddress, 0xFFFFFFFF, 0x1FFFFFE0},
        {maple_reg::kTriggerSelect, 0xFFFFFFFE, 0},
        {maple_reg::kTriggerSelect, 3, 1},
        {maple_reg::kSystemControl, 0x12345678, 0x12345678},
        {maple_reg::kStatus, 0xFFFFFFFF, 0},
        {maple_reg::kProtection, 0x6155ABCD, 0x00002B4D},
        {maple_reg::kProtection, 0x12345678, 0x00002B4D},  // wrong key: ignored
        {maple_reg::kByteOrder, 0xFFFFFFFE, 0},
        {maple_reg::kByteOrder, 0xFFFFFFFF, 1},
        {0xA05F6C40, 0xFFFFFFFF, 0},
    };
    for (const Row& row : rows) {
        dev.write(row.addr, row.written);
        EXPECT_EQ(dev.read(row.addr), row.read) << std::hex << row.addr << " " << row.written;
    }
    // A byte read sees the low byte of the whole register.
    EXPECT_EQ(dev.sys.memory.read8(maple_reg::kProtection), 0x4Du);
}

TEST_F(BusTest, OneWordListCompletesAfter800Cycles) {
    dev.put_words(kList, {0x80000700});
    dev.start(kList);
    EXPECT_EQ(dev.read(maple_reg::kDmaStart), 1u);
    EXPECT_EQ(dev.delay(), 800u);
    dev.advance(799);
    EXPECT_FALSE(dev.done_raised());
    dev.advance(1);
    EXPECT_TRUE(dev.done_raised());
    EXPECT_EQ(dev.read(maple_reg::kDmaStart), 0u);
    EXPECT_EQ(bus.transfers, 1u);
    EXPECT_EQ(bus.frames, 0u);
    EXPECT_EQ(dev.words_at(kList + 4, 1)[0], 0u);  // nothing written anywhere near
}

TEST_F(BusTest, GetConditionToPortAAnswersAfterTheWireTime) {
    add_controller(0);
    dev.put_words(kList, condition_list(0, 0x20));
    dev.start(kList);
    EXPECT_EQ(dev.delay(), 49881u);  // 88 bits sent, 152 received
    EXPECT_EQ(dev.words_at(kReply, 1)[0], kPoison) << "replies wait for the completion";
    dev.advance(49881);
    const std::vector<uint32_t> expected = {0x03200008, 0x01000000, 0x0000FFFF, 0x80808080, kPoison};
    EXPECT_EQ(dev.words_at(kReply, 5), expected);
    EXPECT_TRUE(dev.done_raised());
    EXPECT_EQ(bus.frames, 1u);
    EXPECT_EQ(bus.frames_by_recipient[0x20], 1u);
    EXPECT_EQ(bus.frames_by_command[kGetCondition], 1u);
}

TEST_F(BusTest, EmptyPortAnswersAllOnes) {
    add_controller(0);
    dev.put_words(kList, condition_list(1, 0x20));
    dev.start(kList);
    EXPECT_EQ(dev.delay(), 8800u);  // the reply side does not count
    dev.advance(8800);
    EXPECT_EQ(dev.words_at(kReply, 2), (std::vector<uint32_t>{0xFFFFFFFF, kPoison}));
    EXPECT_EQ(bus.empty_frames, 1u);
    EXPECT_EQ(bus.frames, 1u);
}

TEST_F(BusTest, RecipientAddressSelectsMainDeviceOrSubUnit) {
    add_controller(0);
    bus.attach_sub_unit(0, 0, std::make_unique<MemoryCard>());
    bus.attach_sub_unit(0, 1, std::make_unique<VibrationPack>());
    bus.attach_sub_unit(0, 5, std::make_unique<VibrationPack>());  // no such unit: dropped
    struct Row {
        uint32_t recipient;
        uint32_t reply_header;  // 0xFFFFFFFF: nobody answers
    };
    // Device information (command 1) from whoever the address selects.
    const Row rows[] = {
        {0x20, 0x1C230005},  // controller, answering with the two sub-units present
        {0x01, 0x1C010005},  // memory card
        {0x02, 0x1C020005},  // vibration pack
        {0x06, 0x1C060005},  // lowest set bit wins: the pack
        {0x04, 0xFFFFFFFF},  // sub-unit 2: empty
        {0x00, 0xFFFFFFFF},  // no device bit at all
        {0xC0, 0xFFFFFFFF},
    };
    for (const Row& row : rows) {
        dev.put_words(kReply, {kPoison});
        dev.put_words(kList, {descriptor(0, 0, true), kReplyPhysical, frame(1, row.recipient, 0, 0)});
        dev.start(kList);
        dev.advance(dev.delay());
        EXPECT_EQ(dev.words_at(kReply, 1)[0], row.reply_header) << std::hex << row.recipient;
    }
}

TEST_F(BusTest, ByteOrderZeroSwapsFramesAndReplies) {
    add_controller(0);
    dev.write(maple_reg::kByteOrder, 0);
    // The descriptor words are never swapped, the frame words are.
    dev.put_words(kList, {descriptor(0, 1, true), kReplyPhysical, __builtin_bswap32(frame(kGetCondition, 0x20, 0, 1)),
                          __builtin_bswap32(kFunctionController)});
    dev.start(kList);
    dev.advance(dev.delay());
    const std::vector<uint32_t> expected = {0x08002003, 0x00000001, 0xFFFF0000, 0x80808080};
    EXPECT_EQ(dev.words_at(kReply, 4), expected);
}

TEST_F(BusTest, SeveralDescriptorsAnswerInWalkOrder) {
    add_controller(0);
    Controller* pad = add_controller(2);
    pad->state.buttons = static_cast<uint16_t>(~button::kStart);
    dev.put_words(kList, {0x00000700,  // skip word, then two frames
                          descriptor(0, 1, false), kReplyPhysical, frame(kGetCondition, 0x20, 0, 1), kFunctionController,
                          descriptor(2, 1, true), kReplyPhysical + 0x20, frame(kGetCondition, 0x20, 0, 1),
                          kFunctionController});
    dev.start(kList);
    EXPECT_EQ(dev.delay(), 8 * 100 + 2 * 49881u);
    dev.advance(dev.delay());
    EXPECT_EQ(dev.words_at(kReply + 8, 1)[0], 0x0000FFFFu);
    EXPECT_EQ(dev.words_at(kReply + 0x28, 1)[0], 0x0000FFF7u);
    EXPECT_EQ(bus.frames, 2u);
}

TEST_F(BusTest, StartIsRefusedWhileBusyOrDisabled) {
    dev.put_words(kList, {0x80000700});
    dev.write(maple_reg::kDmaAddress, kList);
    dev.write(maple_reg::kDmaStart, 1);  // not enabled
    EXPECT_EQ(bus.transfers, 0u);
    dev.start(kList);
    dev.advance(400);
    dev.write(maple_reg::kDmaStart, 1);  // busy
    EXPECT_EQ(bus.transfers, 1u);
    EXPECT_EQ(dev.delay(), 400u) << "the completion is not moved";
}

TEST_F(BusTest, DisablingInFlightDropsRepliesAndInterrupt) {
    add_controller(0);
    dev.put_words(kList, condition_list(0, 0x20));
    dev.start(kList);
    dev.write(maple_reg::kDmaEnable, 0);
    EXPECT_EQ(dev.read(maple_reg::kDmaStart), 0u);
    dev.advance(49881);
    EXPECT_EQ(dev.words_at(kReply, 1)[0], kPoison);
    EXPECT_FALSE(dev.done_raised());
    EXPECT_EQ(dev.read(maple_reg::kDmaStart), 0u);
}

TEST_F(BusTest, VerticalBlankStartsAndSingleShotLatch) {
    dev.put_words(kList, {0x80000700});
    dev.write(maple_reg::kDmaAddress, kList);
    dev.write(maple_reg::kDmaEnable, 1);
    bus.vblank();  // trigger_select 0: no start
    EXPECT_EQ(bus.transfers, 0u);
    dev.write(maple_reg::kTriggerSelect, 1);
    dev.write(maple_reg::kSystemControl, 0x3A980000 | 1u << 12);
    bus.vblank();
    dev.advance(800);
    bus.vblank();  // latched
    EXPECT_EQ(bus.transfers, 1u);
    dev.write(maple_reg::kStatus, 1);
    bus.vblank();
    EXPECT_EQ(bus.transfers, 2u);
    // A trigger change clears the latch at the next vertical blank.
    dev.write(maple_reg::kTriggerSelect, 0);
    bus.vblank();
    dev.write(maple_reg::kTriggerSelect, 1);
    bus.vblank();
    EXPECT_EQ(bus.transfers, 3u);
    // Without the single-shot bit every vertical blank starts, replacing a
    // walk still in flight and its completion.
    dev.write(maple_reg::kSystemControl, 0);
    dev.write(maple_reg::kStatus, 1);
    dev.advance(100);
    bus.vblank();
    EXPECT_EQ(bus.transfers, 4u);
    EXPECT_EQ(dev.delay(), 800u);
}

TEST_F(BusTest, ListWithoutLastDescriptorStopsAfter1024) {
    std::vector<uint32_t> list(2000, 0x00000700);
    dev.put_words(kList, list);
    dev.start(kList);
    EXPECT_EQ(dev.delay(), 1024u * 800);
    dev.advance(dev.delay());
    EXPECT_EQ(dev.read(maple_reg::kDmaStart), 0u);
}

// Lists in places a game should not put them: nothing crashes, every start
// completes and raises its interrupt.
TEST_F(BusTest, ListsOutsideRamOrPastItsEndComplete) {
    add_controller(0);
    struct Row {
        uint32_t list;
        const char* what;
    };
    const Row rows[] = {
        {0x1FFFFFE0, "unmapped, at the top of the address space"},
        {0x00000000, "the boot ROM area"},
        {0x0CFFFFE0, "a frame running past the end of RAM"},
        {0x005F6C00, "the bus's own registers"},
    };
    // A frame of 255 data words at the very end of RAM.
    dev.put_words(0x8CFFFFE0, {descriptor(0, 255, true), kReplyPhysical, frame(kGetCondition, 0x20, 0, 255),
                               kFunctionController});
    for (const Row& row : rows) {
        dev.sys.memory.write32(kIstnrm, kMapleDoneBit);
        dev.start(row.list);
        dev.advance(dev.delay());
        EXPECT_TRUE(dev.done_raised()) << row.what;
        EXPECT_EQ(dev.read(maple_reg::kDmaStart), 0u) << row.what;
    }
    EXPECT_EQ(dev.words_at(kReply, 2), (std::vector<uint32_t>{0x03200008, 0x01000000}));
}

// Replies written over the bus's own registers may stop the DMA and start
// the next walk while the completion is still writing; that walk keeps its
// busy flag and completes later.
TEST_F(BusTest, ReplyThatStartsTheNextWalkDuringCompletion) {
    auto card = std::make_unique<MemoryCard>();
    // Block 0 as written over 0x005F6C00: 0x..10 trigger 0, 0x..14 enable 0.
    // Block 1: enable 1, then start 1.
    const uint32_t block0[] = {0, 0, 0, 0};
    const uint32_t block1[] = {0, 0, 1, 1};
    std::memcpy(card->image.data(), block0, sizeof block0);
    std::memcpy(card->image.data() + 512, block1, sizeof block1);
    bus.attach_sub_unit(0, 0, std::move(card));
    const uint32_t registers = 0x005F6C00;
    dev.put_words(kList, {descriptor(0, 2, false), registers, frame(11, 0x01, 0, 2), kFunctionStorage, 0x00000000,
                          descriptor(0, 2, true), registers, frame(11, 0x01, 0, 2), kFunctionStorage, 0x01000000});
    dev.start(kList);
    dev.advance(dev.delay());
    EXPECT_EQ(bus.transfers, 2u);
    EXPECT_EQ(dev.read(maple_reg::kDmaStart), 1u);
    ASSERT_NE(dev.sys.scheduler.deadlines[bus.event], sched::Scheduler::kUnscheduled);
    dev.advance(dev.delay());
    EXPECT_EQ(dev.read(maple_reg::kDmaStart), 0u);
}

}  // namespace
}  // namespace korvo::maple
