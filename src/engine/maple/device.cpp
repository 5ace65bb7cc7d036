/*
 * Serialises the identity record that Maple devices return for commands 1 and 2, and supplies the
 * little-endian helpers used for other replies. Bytes are appended to the caller's vector, so
 * whatever it already holds stays in front.
 */
#include "engine/maple/device.h"

namespace korvo::maple {
namespace {

constexpr uint8_t kAreaCode = 0xFF;
constexpr uint8_t kConnectorDirection = 0;
constexpr std::string_view kLicence = "Produced By or Under License From SEGA ENTERPRISES,LTD.";

// Text padded with `fill` (or cut) to exactly `width` bytes.
void append_text(std::vector<uint8_t>& out, std::string_view text, size_t width, uint8_t fill) {
    for (size_t i = 0; i < width; ++i) out.push_back(i < text.size() ? static_cast<uint8_t>(text[i]) : fill);
}

}  // namespace

void append_u16_le(std::vector<uint8_t>& out, uint16_t value) {
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
}

void append_u32_le(std::vector<uint8_t>& out, uint32_t value) {
    append_u16_le(out, static_cast<uint16_t>(value));
    append_u16_le(out, static_cast<uint16_t>(value >> 16));
}

uint8_t append_device_info(std::vector<uint8_t>& out, const DeviceInfo& info, bool extended) {
    // The padding below is counted from here, because `out` may not be empty on entry.
    const size_t start = out.size();
    append_u32_le(out, info.functions);
    for (uint32_t word : info.function_data) append_u32_le(out, word);
    out.push_back(kAreaCode);
    out.push_back(kConnectorDirection);
    append_text(out, info.product_name, kProductNameBytes, ' ');
    append_text(out, kLicence, kLicenceBytes, ' ');
    append_u16_le(out, info.standby_current);
    append_u16_le(out, info.max_current);
    // The fixed part is 4 + 12 + 1 + 1 + 30 + 60 + 2 + 2 = 112 bytes.
    if (!extended) return kReplyDeviceInfo;
    // 112 + 80 = 192 is already a multiple of 4, so the padding loop runs only if a width changes.
    append_text(out, info.version, kVersionBytes, ' ');
    while ((out.size() - start) % 4 != 0) out.push_back(0);
    return kReplyExtendedDeviceInfo;
}

}  // namespace korvo::maple
