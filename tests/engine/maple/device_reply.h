#pragma once
// Calls a device's handler the way the bus does and keeps what it answered.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/maple/device.h"

namespace korvo::test {

struct DeviceReply {
    uint8_t code = 0;
    std::vector<uint8_t> bytes;

    std::string text(size_t offset, size_t count) const {
        return std::string(reinterpret_cast<const char*>(bytes.data() + offset), count);
    }
    uint32_t u16(size_t offset) const { return bytes[offset] | bytes[offset + 1] << 8; }
    uint32_t u32(size_t offset) const { return u16(offset) | u16(offset + 2) << 16; }
};

inline DeviceReply ask(maple::Device& device, uint32_t command, std::vector<uint32_t> data = {}) {
    DeviceReply reply;
    reply.code = device.handle(command | 0x20 << 8, data, reply.bytes);
    return reply;
}

}  // namespace korvo::test
