#pragma once
// A device that records the calls it receives, for memory-map tests.

#include <cstdint>
#include <vector>

#include "engine/mem/mmio_handler.h"

namespace korvo::mem::test {

struct DeviceCall {
    char kind;  // 'r' read, 'w' write, 'b' block write
    uint32_t addr;
    uint32_t value;  // written value, or the first word of a block
    uint32_t size;
    bool operator==(const DeviceCall&) const = default;
};

class RecordingDevice : public MmioHandler {
public:
    explicit RecordingDevice(uint32_t answer = 0) : answer(answer) {}
    uint32_t read(uint32_t addr, uint32_t size) override {
        calls.push_back({'r', addr, 0, size});
        return answer;
    }
    void write(uint32_t addr, uint32_t value, uint32_t size) override { calls.push_back({'w', addr, value, size}); }

    uint32_t answer;
    std::vector<DeviceCall> calls;
};

// Overrides the block write, as the PowerVR core does.
class BlockDevice final : public RecordingDevice {
public:
    void write_block32(uint32_t addr, const uint32_t* words) override {
        calls.push_back({'b', addr, words[0], 32});
        block.assign(words, words + 8);
    }
    std::vector<uint32_t> block;
};

}  // namespace korvo::mem::test
