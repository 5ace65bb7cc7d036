/*
 * Turns physical register addresses into word indices at compile time, so that host code can read
 * the register array directly without repeating the address arithmetic.
 */
#pragma once
// Words of the PowerVR register file (Core::regs, 2,048 words from
// 0x005F8000) that the host reads when it builds and shows a frame.

#include <cstdint>

namespace korvo::pvr::regs {

constexpr uint32_t kRegisterWords = 2048;

// The address must not lie below the base, since the unsigned subtraction would wrap. For
// 0x005F8044 the byte offset 0x44 gives word 17.
constexpr uint32_t index_of(uint32_t address) { return (address - 0x005F8000) / 4; }

constexpr uint32_t kParamBase = index_of(0x005F8020);
constexpr uint32_t kFbRCtrl = index_of(0x005F8044);
constexpr uint32_t kFbWCtrl = index_of(0x005F8048);
constexpr uint32_t kFbWLinestride = index_of(0x005F804C);
constexpr uint32_t kFbRSof1 = index_of(0x005F8050);
constexpr uint32_t kFbRSize = index_of(0x005F805C);
constexpr uint32_t kFbWSof1 = index_of(0x005F8060);
constexpr uint32_t kFbXClip = index_of(0x005F8068);
constexpr uint32_t kFbYClip = index_of(0x005F806C);
constexpr uint32_t kFpuShadScale = index_of(0x005F8074);
constexpr uint32_t kIspBackgndD = index_of(0x005F8088);
constexpr uint32_t kIspBackgndT = index_of(0x005F808C);
constexpr uint32_t kFogColRam = index_of(0x005F80B0);
constexpr uint32_t kFogColVert = index_of(0x005F80B4);
constexpr uint32_t kFogDensity = index_of(0x005F80B8);
constexpr uint32_t kPalRamCtrl = index_of(0x005F8108);
// The fog table starts at word 0x200 / 4 = 128 and so covers words 128 to 255.
constexpr uint32_t kFogTable = index_of(0x005F8200);  // 128 entries
constexpr uint32_t kFogTableEntries = 128;
// Starts at word 1024, so its last entry is word 2047, the end of the register file.
constexpr uint32_t kPaletteRam = index_of(0x005F9000);  // 1,024 entries
constexpr uint32_t kPaletteEntries = 1024;

}  // namespace korvo::pvr::regs
