#pragma once
// A Maple peripheral: it answers one command frame at a time with a reply
// code and the reply's data bytes. The bus does the addressing, the framing
// and the byte order; a device sees only its own frames.

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace korvo::maple {

// Function codes, as the guest sees them in the first word of a frame.
constexpr uint32_t kFunctionController = 0x01000000;
constexpr uint32_t kFunctionStorage = 0x02000000;
constexpr uint32_t kFunctionScreen = 0x04000000;
constexpr uint32_t kFunctionClock = 0x08000000;
constexpr uint32_t kFunctionVibration = 0x00010000;

// Commands every device knows.
constexpr uint8_t kCmdDeviceInfo = 1;
constexpr uint8_t kCmdExtendedDeviceInfo = 2;
constexpr uint8_t kCmdReset = 3;
constexpr uint8_t kCmdShutdown = 4;

// Reply codes.
constexpr uint8_t kReplyDeviceInfo = 5;
constexpr uint8_t kReplyExtendedDeviceInfo = 6;
constexpr uint8_t kReplyAck = 7;
constexpr uint8_t kReplyDataTransfer = 8;
constexpr uint8_t kReplyFileError = 251;
constexpr uint8_t kReplyUnknownCommand = 253;
constexpr uint8_t kReplyFunctionUnsupported = 254;

class Device {
public:
    virtual ~Device() = default;
    virtual uint32_t functions() const = 0;
    // header: bits 0-7 the command. Appends the reply data (no header) to
    // `reply` and returns the reply code.
    virtual uint8_t handle(uint32_t header, std::span<const uint32_t> data, std::vector<uint8_t>& reply) = 0;
};

inline uint8_t command_of(uint32_t header) { return static_cast<uint8_t>(header & 0xFF); }

void append_u16_le(std::vector<uint8_t>& out, uint16_t value);
void append_u32_le(std::vector<uint8_t>& out, uint32_t value);

// What a device tells about itself in answer to commands 1 and 2.
struct DeviceInfo {
    uint32_t functions;
    uint32_t function_data[3];
    std::string_view product_name;  // up to 30 characters
    uint16_t standby_current;
    uint16_t max_current;
    std::string_view version;  // up to 80 characters
};

constexpr size_t kDeviceInfoBytes = 112;
constexpr size_t kProductNameBytes = 30;
constexpr size_t kLicenceBytes = 60;
constexpr size_t kVersionBytes = 80;

// Command 1's 112-byte record (reply code 5), or with `extended` the record
// and the version text padded to whole words (reply code 6). Returns the code.
uint8_t append_device_info(std::vector<uint8_t>& out, const DeviceInfo& info, bool extended);

}  // namespace korvo::maple
