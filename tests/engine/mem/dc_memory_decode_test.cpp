// Where each address lands: the owned arrays, the CCN registers, unmapped.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "engine/mem/dc_memory.h"

namespace korvo::mem {
namespace {

// The backing arrays a decoded address can land in. CCN registers are not among them, as they are
// masked fields and not plain bytes.
enum class Array { MainRam, Vram, WaveRam, Bios, Flash, OcRam, StoreQueue };

struct ArrayView {
    uint8_t* bytes;
    uint32_t size;
};

// Gives tests a byte view of an array that bypasses address decoding, so the map's result can be
// checked against the storage itself. The pointer refers into mem and is valid as long as mem is.
ArrayView view(DcMemory& mem, Array array) {
    switch (array) {
    case Array::MainRam: return {mem.main_ram, kMainRamSize};
    case Array::Vram: return {mem.vram, kVramSize};
    case Array::WaveRam: return {mem.wave_ram, kWaveRamSize};
    case Array::Bios: return {mem.bios, kBiosSize};
    case Array::Flash: return {mem.flash, kFlashSize};
    case Array::OcRam: return {mem.oc_ram, kOcRamSize};
    // The queues are stored as 32-bit words. Seen as bytes, offset 0x10 is the low byte of sq[4]
    // on a little-endian host.
    case Array::StoreQueue: return {reinterpret_cast<uint8_t*>(mem.sq), sizeof mem.sq};
    }
    return {nullptr, 0};
}

class DcMemoryDecode : public ::testing::Test {
protected:
    std::unique_ptr<DcMemory> mem = std::make_unique<DcMemory>();
};

// Covers mirrors and both video views. In the 32-bit view at 0x05000000, neighbouring words of a
// bank lie 8 bytes apart, so 0x05000004 is offset 8 and 0x07000006 is 8 + 2 = 10; the second bank
// starts at 0x05400000, offset 4. For on-chip RAM, bit 13 picks the 4 KB half: 0x7C002000 is
// offset 0x1000, while 0x7FFFDFFF has the bit clear and is 0xFFF.
TEST_F(DcMemoryDecode, AddressesReachTheirArrayOffsets) {
    struct Case {
        uint32_t addr;
        Array array;
        uint32_t offset;
    };
    const Case cases[] = {
        {0x0C000000, Array::MainRam, 0},         {0x8C000000, Array::MainRam, 0},
        {0xAC000000, Array::MainRam, 0},         {0x0D000000, Array::MainRam, 0},
        {0xCC123456, Array::MainRam, 0x123456},  {0x2FFFFFFF, Array::MainRam, 0xFFFFFF},
        {0x7C001000, Array::OcRam, 0},           {0x7C002000, Array::OcRam, 0x1000},
        {0x7FFFDFFF, Array::OcRam, 0xFFF},       {0x05000004, Array::Vram, 8},
        {0x05400000, Array::Vram, 4},            {0x07000006, Array::Vram, 10},
        {0x04000004, Array::Vram, 4},            {0x04800000, Array::Vram, 0},
        {0xA6123456, Array::Vram, 0x123456},     {0x00000010, Array::Bios, 0x10},
        {0x801FFFFF, Array::Bios, 0x1FFFFF},     {0x00200000, Array::Flash, 0},
        {0x00220000, Array::Flash, 0},           {0x003FFFFF, Array::Flash, 0x1FFFF},
        {0x00A00000, Array::WaveRam, 0},         {0x00800123, Array::WaveRam, 0x123},
        {0x00FFFFFF, Array::WaveRam, 0x1FFFFF},  {0xE0000010, Array::StoreQueue, 0x10},
        {0xE3FFFFF3, Array::StoreQueue, 0x33},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << "addr 0x" << c.addr);
        const ArrayView array = view(*mem, c.array);
        mem->write8(c.addr, 0xA5);
        EXPECT_EQ(array.bytes[c.offset], 0xA5);
        // Changing the byte behind the map's back proves that the read decodes to the same place
        // as the write, rather than returning a remembered value.
        array.bytes[c.offset] = 0x5A;
        EXPECT_EQ(mem->read8(c.addr), 0x5A);
        array.bytes[c.offset] = 0;
    }
    EXPECT_EQ(mem->faults.total, 0u);
}

// The size is part of the decision: 0xFF000020 is a register for 4-byte accesses but unmapped for
// 1 and 2 bytes. An 8-byte read at 0xFF000038 is likewise one fault of size 8, not two register
// reads.
TEST_F(DcMemoryDecode, UnmappedAccessesReturnZeroAndAreRecorded) {
    struct Case {
        uint32_t addr;
        uint32_t size;
    };
    const Case cases[] = {
        {0xFC000000, 4}, {0x00400000, 4}, {0xEC000000, 4}, {0xFF000020, 2}, {0xFF000020, 1},
        {0xFF000038, 8}, {0xFF000040, 4}, {0xE4000000, 1}, {0x01000000, 2}, {0x08000000, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << "addr 0x" << c.addr << " size " << c.size);
        // A fresh log per row lets the checks below expect exactly one entry.
        mem->faults = FaultLog();
        uint32_t calls = 0;
        // Set again for each row because it captures c and calls, which live for one iteration.
        mem->on_unmapped = [&](uint32_t addr, uint32_t size, bool is_write) {
            ++calls;
            EXPECT_EQ(addr, c.addr);
            EXPECT_EQ(size, c.size);
            EXPECT_FALSE(is_write);
            EXPECT_EQ(mem->faults.total, 0u);  // called before the access is recorded
        };
        // Starts as all ones, so the zero checked below has to come from the read.
        uint64_t value = ~uint64_t{0};
        switch (c.size) {
        case 1: value = mem->read8(c.addr); break;
        case 2: value = mem->read16(c.addr); break;
        case 4: value = mem->read32(c.addr); break;
        case 8: value = mem->read64(c.addr); break;
        }
        EXPECT_EQ(value, 0u);
        EXPECT_EQ(calls, 1u);
        // Must stop the test on failure, as the next line indexes the first entry.
        ASSERT_EQ(mem->faults.sorted().size(), 1u);
        const FaultLog::Entry entry = mem->faults.sorted()[0];
        EXPECT_EQ(entry.addr, c.addr);
        EXPECT_EQ(entry.size, c.size);
        EXPECT_FALSE(entry.is_write);
    }
}

// Size is part of what tells entries apart: four writes to one address give four entries with
// count 1, and the 8-byte write is not split into two words.
TEST_F(DcMemoryDecode, UnmappedWritesAreDroppedAndRecordedWithTheirSize) {
    mem->write8(0x00400000, 1);
    mem->write16(0x00400000, 1);
    mem->write32(0x00400000, 1);
    mem->write64(0x00400000, 1);
    EXPECT_EQ(mem->faults.report(),
              "0x00400000 w1 x1\n"
              "0x00400000 w2 x1\n"
              "0x00400000 w4 x1\n"
              "0x00400000 w8 x1\n");
}

// Also covers unaligned reads: bytes 0x22 and 0x33 at offset 0x101 give 0x3322. The last read uses
// 0x0C000100, which reaches the same RAM as 0x8C000100.
TEST_F(DcMemoryDecode, MultiByteValuesAreLittleEndian) {
    mem->write64(0x8C000100, 0x8877665544332211);
    const uint8_t expected[8] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};
    EXPECT_EQ(std::memcmp(mem->main_ram + 0x100, expected, 8), 0);
    EXPECT_EQ(mem->read16(0x8C000101), 0x3322);
    EXPECT_EQ(mem->read32(0x8C000102), 0x66554433u);
    EXPECT_EQ(mem->read64(0x0C000100), 0x8877665544332211u);
    mem->write16(0x00800000, 0xBEEF);
    EXPECT_EQ(mem->wave_ram[0], 0xEF);
    EXPECT_EQ(mem->wave_ram[1], 0xBE);
}

// Byte lanes of the store queues follow the address: byte (addr & 0x3F).
TEST_F(DcMemoryDecode, StoreQueueBytesAndHalfwordsUseTheirLane) {
    // Offset 0x12 is word 0x12 / 4 = 4, byte 2, so the halfword moves up by 16 bits and the lower
    // half stays 0.
    mem->write16(0xE0000012, 0xBEEF);
    EXPECT_EQ(mem->sq[4], 0xBEEF0000u);
    // Offset 0x31 is byte 1 of word 12, hence the shift by 8.
    mem->write8(0xE0000031, 0x7F);
    EXPECT_EQ(mem->sq[12], 0x00007F00u);
    EXPECT_EQ(mem->read8(0xE0000013), 0xBE);
    EXPECT_EQ(mem->read16(0xE0000030), 0x7F00);
    mem->sq_write32(0xE0000034, 0xCAFEF00D);
    EXPECT_EQ(mem->read32(0xE0000034), 0xCAFEF00Du);
}

// Accesses that start in an array's last bytes wrap to its start, like the
// mirrors that follow most arrays; the sanitizer build checks they stay inside.
TEST_F(DcMemoryDecode, AccessesAtTheEndOfAnArrayWrapToItsStart) {
    struct Case {
        uint32_t addr;  // two bytes before the end of the array
        Array array;
    };
    const Case cases[] = {
        {0x0CFFFFFE, Array::MainRam}, {0x047FFFFE, Array::Vram},  {0x057FFFFE, Array::Vram},
        {0x009FFFFE, Array::WaveRam}, {0x001FFFFE, Array::Bios},  {0x0021FFFE, Array::Flash},
        {0x7C003FFE, Array::OcRam},   {0xE000003E, Array::StoreQueue},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << "addr 0x" << c.addr);
        const ArrayView array = view(*mem, c.array);
        mem->write32(c.addr, 0x44332211);
        // The write starts two bytes before the end, so 0x11 and 0x22 fill the tail and 0x33 and
        // 0x44 continue at offset 0.
        EXPECT_EQ(array.bytes[array.size - 2], 0x11);
        EXPECT_EQ(array.bytes[array.size - 1], 0x22);
        EXPECT_EQ(array.bytes[0], 0x33);
        EXPECT_EQ(array.bytes[1], 0x44);
        EXPECT_EQ(mem->read32(c.addr), 0x44332211u);
        mem->write64(c.addr, 0x8877665544332211);
        // Two bytes fit at the end and six wrap, so the top byte lands at offset 5. The BIOS row
        // holds to this too, although the address after its end, 0x00200000, decodes to flash.
        EXPECT_EQ(array.bytes[5], 0x88);
        EXPECT_EQ(mem->read64(c.addr), 0x8877665544332211u);
        // One byte before the end, so the halfword itself is split: low byte last, high byte
        // first.
        mem->write16(c.addr + 1, 0xBBAA);
        EXPECT_EQ(array.bytes[array.size - 1], 0xAA);
        EXPECT_EQ(array.bytes[0], 0xBB);
        EXPECT_EQ(mem->read16(c.addr + 1), 0xBBAA);
        // Clears both ends, because the two Vram rows share one array and the second would
        // otherwise find the first row's bytes.
        std::memset(array.bytes, 0, 8);
        std::memset(array.bytes + array.size - 8, 0, 8);
    }
    EXPECT_EQ(mem->faults.total, 0u);
}

// The high half of an 8-byte access is the word at addr + 4 as the guest
// would address it, also at the last word of main RAM and the store queues.
TEST_F(DcMemoryDecode, EightByteAccessAtTheLastWordContinuesAtTheNextAddress) {
    mem->write64(0x8CFFFFFC, 0x2222222211111111);
    EXPECT_EQ(mem->read32(0x8CFFFFFC), 0x11111111u);
    EXPECT_EQ(mem->read32(0x8D000000), 0x22222222u);

    mem->write64(0xE000003C, 0x4444444433333333);
    EXPECT_EQ(mem->sq[15], 0x33333333u);
    EXPECT_EQ(mem->sq[0], 0x44444444u);
    EXPECT_EQ(mem->read64(0xE000003C), 0x4444444433333333u);
}

// Consecutive words of the 32-bit view alternate between the banks.
TEST_F(DcMemoryDecode, EightByteAccessInThe32BitVideoViewPlacesEachWord) {
    mem->write64(0x05000000, 0x2222222211111111);
    uint32_t bank0 = 0, bank0_next = 0, bank1 = 0;
    std::memcpy(&bank0, mem->vram + 0, 4);
    std::memcpy(&bank1, mem->vram + 4, 4);
    std::memcpy(&bank0_next, mem->vram + 8, 4);
    EXPECT_EQ(bank0, 0x11111111u);
    EXPECT_EQ(bank0_next, 0x22222222u);
    EXPECT_EQ(bank1, 0u);
    EXPECT_EQ(mem->read32(0x05000004), 0x22222222u);
    EXPECT_EQ(mem->read64(0x05000000), 0x2222222211111111u);
}

// The value read back is the written one cut to the register's bits: 0x12345678 & 0xFFF is 0x678
// for intevt. The low two address bits are ignored, so 0xFF000033 reaches the word at 0x30. These
// writes run no catch-up and are not counted by the write trace, even with tracing on.
TEST_F(DcMemoryDecode, CcnRegistersKeepTheirMaskedValues) {
    struct Case {
        uint32_t addr;
        uint32_t written;
        uint32_t read_back;
        // Null where the row checks the read-back alone. A pointer to member cannot name one
        // element of an array, so qacr is checked after the loop.
        uint32_t DcMemory::*field;
    };
    const Case cases[] = {
        {0xFF000020, 0xFFFFFFFF, 0x3FC, &DcMemory::tra},
        {0xFF000024, 0xFFFFFFFF, 0xFFF, &DcMemory::expevt},
        {0xFF000028, 0x12345678, 0x678, &DcMemory::intevt},
        {0xFF000038, 0xFFFFFFFF, 0x1C, nullptr},
        {0xFF00003C, 0x0000000C, 0x0C, nullptr},
        {0xFF000000, 0xFFFFFFFF, 0xFFFFFFFF, nullptr},  // PTEH
        {0xFF00001C, 0x8000092B, 0x8000092B, nullptr},  // CCR
        {0xFF000033, 0x12345678, 0x12345678, nullptr},  // no register, offset 0x30
    };
    uint32_t catch_ups = 0;
    mem->before_mmio = [&] { ++catch_ups; };
    mem->write_trace = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << "addr 0x" << c.addr);
        mem->write32(c.addr, c.written);
        EXPECT_EQ(mem->read32(c.addr), c.read_back);
        if (c.field) {
            EXPECT_EQ((*mem).*c.field, c.read_back);
        }
    }
    EXPECT_EQ(mem->qacr[0], 0x1Cu);
    EXPECT_EQ(mem->qacr[1], 0x0Cu);
    EXPECT_EQ(mem->ccn[0x30 / 4], 0x12345678u);
    mem->expevt = 0x1E0;  // the System writes it directly
    // The read must see the field itself; a separate copy kept by the register write would still
    // give 0xFFF.
    EXPECT_EQ(mem->read32(0xFF000024), 0x1E0u);
    EXPECT_EQ(catch_ups, 0u);
    EXPECT_EQ(mem->write_count, 0u);
    EXPECT_EQ(mem->faults.total, 0u);
}

}  // namespace
}  // namespace korvo::mem
