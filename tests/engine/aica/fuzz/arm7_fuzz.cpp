// libFuzzer target: random code for the ARM7. The input fills wave RAM from
// address 0 and again up to its last byte, so the core also runs off the end
// and wraps; its first bytes pick the start address and the FIQ requests
// made between slices. The bus aborts on any register access outside the
// 32 KB block, and ASan catches any wave RAM access outside the 2 MB.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "engine/aica/arm7.h"

namespace {

constexpr uint32_t kRamSize = 2 * 1024 * 1024;
constexpr uint32_t kRegisterSize = 0x8000;
constexpr int kSlices = 48;

class FuzzBus final : public korvo::aica::ArmBus {
public:
    FuzzBus() : ram(new uint8_t[kRamSize]), registers(new uint8_t[kRegisterSize]) {}

    uint8_t* sound_ram() override { return ram.get(); }
    uint32_t read(uint32_t address, uint32_t size) override {
        check(address, size);
        uint32_t value = 0;
        std::memcpy(&value, &registers[address & ~(size - 1) & (kRegisterSize - 4)], size);
        return value;
    }
    void write(uint32_t address, uint32_t value, uint32_t size) override {
        check(address, size);
        std::memcpy(&registers[address & ~(size - 1) & (kRegisterSize - 4)], &value, size);
        // The chip's hold bit and FIQ acknowledge.
        if (address == 0x2C00 && cpu != nullptr) cpu->set_running((value & 1) == 0);
        if (address == 0x2D04 && (value & 1) && cpu != nullptr) cpu->ack_fiq();
    }

    std::unique_ptr<uint8_t[]> ram;
    std::unique_ptr<uint8_t[]> registers;
    korvo::aica::Arm7* cpu = nullptr;

private:
    static void check(uint32_t address, uint32_t size) {
        if (address >= kRegisterSize || (size != 1 && size != 2 && size != 4)) std::abort();
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    static FuzzBus bus;
    std::memset(bus.ram.get(), 0, kRamSize);
    std::memset(bus.registers.get(), 0, kRegisterSize);
    const uint8_t start = data[0];
    const uint8_t fiq_pattern = data[1];
    const uint16_t level_pattern = static_cast<uint16_t>(data[2] | (data[3] << 8));
    data += 4;
    size -= 4;
    const size_t head = size < kRamSize ? size : kRamSize;
    std::memcpy(bus.ram.get(), data, head);
    std::memcpy(bus.ram.get() + kRamSize - head, data, head);

    korvo::aica::Arm7 cpu(&bus);
    bus.cpu = &cpu;
    cpu.reset();
    cpu.set_running(true);
    // Start at the reset vector, or a little before the end of wave RAM.
    if (start & 1) cpu.pc = kRamSize - 4 * ((start >> 1) + 1);
    for (int slice = 0; slice < kSlices; ++slice) {
        if ((fiq_pattern >> (slice & 7)) & 1) cpu.set_fiq(true, (level_pattern >> (slice & 15)) & 7);
        else cpu.set_fiq(false, 0);
        cpu.run(512);
        if (!cpu.running && (start & 0x80)) cpu.set_running(true);
    }
    bus.cpu = nullptr;
    return 0;
}
