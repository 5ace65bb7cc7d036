#pragma once
// A sound bus for the ARM7 tests: 2 MB of wave RAM and a register block that
// records every access and answers reads from a map.

#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <vector>

#include "engine/aica/arm_bus.h"

namespace korvo::aica::test {

struct RegisterAccess {
    bool write;
    uint32_t address;
    uint32_t value;
    uint32_t size;
    bool operator==(const RegisterAccess&) const = default;
};

class TestBus final : public ArmBus {
public:
    static constexpr uint32_t kRamSize = 2 * 1024 * 1024;

    TestBus() : ram(kRamSize, 0) {}

    uint8_t* sound_ram() override { return ram.data(); }
    uint32_t read(uint32_t address, uint32_t size) override {
        accesses.push_back({false, address, 0, size});
        auto it = registers.find(address);
        return it == registers.end() ? 0 : it->second;
    }
    void write(uint32_t address, uint32_t value, uint32_t size) override {
        accesses.push_back({true, address, value, size});
        registers[address] = value;
        if (on_write) on_write(address, value);
    }

    void put32(uint32_t address, uint32_t value) { std::memcpy(&ram[address], &value, 4); }
    uint32_t get32(uint32_t address) const {
        uint32_t v;
        std::memcpy(&v, &ram[address], 4);
        return v;
    }
    void put_code(uint32_t address, const std::vector<uint32_t>& words) {
        for (uint32_t w : words) {
            put32(address, w);
            address += 4;
        }
    }

    std::vector<uint8_t> ram;
    std::map<uint32_t, uint32_t> registers;
    std::vector<RegisterAccess> accesses;
    // Called after each register write, as the chip reacts to one.
    std::function<void(uint32_t address, uint32_t value)> on_write;
};

}  // namespace korvo::aica::test
