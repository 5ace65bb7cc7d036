/*
 * Turns guest writes to the graphics registers and data areas into captured TA words, texture
 * data, interrupts and render events. write() sorts them by address; whole parameters pass through
 * parameter() to track_parameter(), which stores them in ta_words and follows the lists just far
 * enough to tell control words from second halves and to notice list ends. start_render() hands
 * the captured words to on_render and schedules render_done(). YUV data collects in yuv_buffer
 * until convert_macroblock() writes a full macroblock to video memory.
 */
#include "engine/pvr/core.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "engine/holly/intc.h"
#include "engine/mem/dc_memory.h"
#include "engine/pvr/spg.h"
#include "engine/scheduler.h"

namespace korvo::pvr {
namespace {

struct RegisterDefault {
    uint32_t offset;
    uint32_t value;
};

constexpr RegisterDefault kDefaults[] = {
    {0x000, Core::kChipId}, {0x004, Core::kChipRevision}, {0x008, 0x00000007}, {0x07C, 0x0007DF77},
    {0x080, 0x00000007},    {0x098, 0x00402000},          {0x0A0, 0x00000020}, {0x0A4, 0x0000001F},
    {0x0A8, 0x15F28997},    {0x0E8, 0x00000108},          {0x0EC, 0x0000009D}, {0x0F0, 0x00150015},
    {0x0F4, 0x00000400},    {0x110, 0x00090639},          {0x11C, 0x000000FF},
};

// End-of-list interrupt of each list type.
constexpr uint32_t kListEndIrq[Core::kListTypes] = {
    holly::irq::kOpaqueListDone, holly::irq::kOpaqueModListDone, holly::irq::kTransListDone,
    holly::irq::kTransModListDone, holly::irq::kPunchThroughListDone,
};

// Fields of the parameter control word.
constexpr uint32_t kPcwTwoVolumes = 1u << 6;
constexpr uint32_t kPcwTextured = 1u << 3;
constexpr uint32_t kPcwOffsetColour = 1u << 2;
constexpr uint32_t colour_type(uint32_t pcw) { return (pcw >> 4) & 3; }

constexpr uint32_t kWatchMaxLines = 2000;

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Hexadecimal offsets, each followed by one separator character.
std::vector<uint32_t> parse_watch_list(const char* text) {
    std::vector<uint32_t> offsets;
    if (text == nullptr) return offsets;
    const char* p = text;
    for (;;) {
        // A 0x prefix is skipped only when a digit follows it. "0x14,5C" gives 0x14 and 0x5C,
        // while in "14, 5C" the space after the comma is no digit and ends the list after 0x14.
        if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && hex_digit(p[2]) >= 0) p += 2;
        if (hex_digit(*p) < 0) break;
        uint32_t value = 0;
        for (; hex_digit(*p) >= 0; ++p) value = value * 16 + static_cast<uint32_t>(hex_digit(*p));
        offsets.push_back(value);
        if (*p == '\0') break;
        ++p;
    }
    return offsets;
}

// KORVO_PVR_WATCH, read at the first register write of the process.
const std::vector<uint32_t>& watch_list() {
    static const std::vector<uint32_t> offsets = parse_watch_list(std::getenv("KORVO_PVR_WATCH"));
    return offsets;
}

uint64_t watch_lines = 0;

}  // namespace

Core::Core(sched::Scheduler& scheduler, holly::Intc& holly_intc, Spg& spg, mem::DcMemory& memory)
    : scheduler(scheduler), holly_intc(holly_intc), spg(spg), memory(memory) {
    render_event = static_cast<int32_t>(scheduler.add("pvr-render", [this](uint64_t, uint64_t) { render_done(); }));
    on_list_end = [this](uint32_t list) { this->holly_intc.raise(kListEndIrq[list]); };
    for (const RegisterDefault& d : kDefaults) reg(d.offset) = d.value;
    reset_ta();
}

// Forgets the open list and the captured words together, so tracking starts again at a control
// word. YUV progress is kept.
void Core::reset_ta() {
    continuation = kNoObject;
    open_list = kNoList;
    list_stats = {};
    ta_words.clear();
}

uint32_t Core::read(uint32_t addr, uint32_t) {
    if (addr < kRegBase || addr >= kRegEnd) return 0;
    if ((addr >= kSpgFirst && addr <= kSpgLast) || addr == kSpgStatus) return spg.read(addr, 4);
    // The size is ignored: a narrow or unaligned read returns the whole word that contains the
    // address.
    return regs[(addr - kRegBase) / 4];
}

void Core::write(uint32_t addr, uint32_t value, uint32_t size) {
    if ((addr & kFifoAreaMask) == kYuvFifo) {
        ++yuv_words;
        yuv_write(value);
    } else if ((addr & kFifoAreaMask) == kTaFifo) {
        // The address picks the slot, and writing the last slot submits all eight words, so that
        // word must come last. Slots not written again keep their earlier words.
        const uint32_t index = (addr >> 2) & 7;
        fifo[index] = value;
        if (index == kParamWords - 1) parameter(fifo.data());
    } else if ((addr & kTextureAreaMask) == kTexturePath) {
        ++texture_words;
        memory.write32(kVram64 | (addr & 0x00FFFFFC), value);
    } else if (addr >= kRegBase && addr < kRegEnd) {
        write_register(addr, value, size);
    }
}

// A block aimed at the TA is already a whole parameter, so it bypasses fifo and leaves any partly
// filled slots there alone.
void Core::write_block32(uint32_t addr, const uint32_t* words) {
    if ((addr & kFifoAreaMask) == kTaFifo) {
        parameter(words);
        return;
    }
    for (uint32_t i = 0; i < kParamWords; ++i) write(addr + 4 * i, words[i], 4);
}

void Core::write_register(uint32_t addr, uint32_t value, uint32_t size) {
    const uint32_t offset = addr - kRegBase;
    const std::vector<uint32_t>& watched = watch_list();
    for (uint32_t w : watched) {
        if (w != offset) continue;
        if (++watch_lines <= kWatchMaxLines) {
            std::fprintf(stderr, "pvr watch: +%03X <- %08X (size %u, renders %llu)\n", offset, value, size,
                         static_cast<unsigned long long>(renders));
        }
        break;
    }

    if ((addr >= kSpgFirst && addr <= kSpgLast) || addr == kSpgStatus) {
        spg.write(addr, value, size);
        return;
    }
    if (offset & 3) {
        reg(offset & ~3u) = value;
        return;
    }
    switch (offset) {
        case kId:
        case kRevision:
        case kTaYuvTexCnt:
            break;
        case kSoftReset:
            reg(offset) = value;
            if (value & kSoftResetTa) reset_ta();
            break;
        case kStartRender:
            start_render();
            break;
        case kFbRCtrl: {
            const uint32_t old = reg(offset);
            reg(offset) = value;
            // Only a change of the clock bit is passed on, so other writes to this register leave
            // the SPG alone.
            if ((old ^ value) & kPixelClock27Mhz) spg.set_pixel_clock((value & kPixelClock27Mhz) != 0);
            break;
        }
        case kFbRSof1:
            reg(offset) = value & kFrameAddressMask;
            ++frame_swaps;
            break;
        case kFbRSof2:
            reg(offset) = value & kFrameAddressMask;
            break;
        case kFbWSof1:
        case kFbWSof2:
            reg(offset) = value & kWriteAddressMask;
            break;
        case kTaListInit:
            if (value & kListInitStart) {
                ++list_inits;
                reset_ta();
                // The TA's working pointers restart from the bases held in these registers, so the
                // guest must set them before it starts the list.
                reg(kTaNextOpb) = reg(kTaNextOpbInit);
                reg(kTaItpCurrent) = reg(kTaIspBase);
            }
            break;
        // Both registers enter the destination address, so a write to either starts again at
        // macroblock 0 and drops a partly received one.
        case kTaYuvTexBase:
        case kTaYuvTexCtrl:
            reg(offset) = value;
            restart_yuv();
            break;
        // Unlike kTaListInit, this leaves the TA pointers where they are.
        case kTaListCont:
            reset_ta();
            break;
        default:
            reg(offset) = value;
            break;
    }
}

void Core::parameter(const uint32_t* words) {
    if (!first_ta_seen) {
        // Set before the hook runs, so a hook that itself sends TA data can't trigger a second
        // call.
        first_ta_seen = true;
        if (on_first_ta_data) on_first_ta_data();
    }
    track_parameter(words);
    reg(kTaItpCurrent) += kParamBytes;
}

void Core::track_parameter(const uint32_t* words) {
    ++ta_chunks;
    // A failed append is counted but parsing goes on, so list ends still raise their interrupts.
    if (!ta_words.append(words)) ++ta_overflow;

    // The second half of a 64-byte parameter is data without a control word, so it must be
    // consumed here, before words[0] is decoded. Each state then moves on to the one that the
    // following vertex needs.
    switch (continuation) {
        case kHeader2ndVertex32: continuation = kVertex32; return;
        case kHeader2ndVertex64: continuation = kVertex64; return;
        case kVertex2nd: continuation = kVertex64; return;
        case kModVolume2nd: continuation = kModVolume; return;
        default: break;
    }

    const uint32_t pcw = words[0];
    const uint32_t list = (pcw >> 24) & 7;
    switch (pcw >> 29) {
        case kEndOfList: {
            // The open list decides; the type in this word counts only when no list is open.
            const uint32_t ended = open_list == kNoList ? list : open_list;
            if (ended < kListTypes) {
                ++list_stats[ended].ends;
                if (on_list_end) on_list_end(ended);
            }
            open_list = kNoList;
            continuation = kNoObject;
            break;
        }
        case kUserTileClip:
        case kObjectListSet:
            if (open_list < kListTypes) ++list_stats[open_list].params;
            break;
        case kPolygon:
            track_header(pcw, list);
            break;
        case kSprite:
            if (open_list == kNoList) open_list = list;
            if (open_list < kListTypes) {
                ++list_stats[open_list].sprites;
                ++list_stats[open_list].params;
            }
            // Sprite vertices take 64 bytes, so each arrives as two parameters.
            continuation = kVertex64;
            break;
        case kVertex:
            if (open_list < kListTypes) {
                ++list_stats[open_list].vertices;
                ++list_stats[open_list].params;
            }
            // In state kVertex32 a vertex is complete and the state stays as it is. A vertex with
            // no header before it is counted as ignored.
            if (continuation == kVertex64) {
                continuation = kVertex2nd;
            } else if (continuation == kModVolume) {
                continuation = kModVolume2nd;
            } else if (continuation == kNoObject) {
                ++ta_ignored;
            }
            break;
        default:  // types 3 and 6 are not used
            ++ta_ignored;
            break;
    }
}

void Core::track_header(uint32_t pcw, uint32_t list) {
    // The first header fixes the list type; later headers can't change it until the list ends or
    // the TA is reset.
    if (open_list == kNoList) open_list = list;
    const bool counted = open_list < kListTypes;
    if (counted) ++list_stats[open_list].params;
    // The odd types 1 and 3 are the modifier volume lists. Their vertices take 64 bytes whatever
    // the other control bits say.
    if (open_list & 1) {
        if (counted) ++list_stats[open_list].modvols;
        continuation = kModVolume;
        return;
    }
    if (counted) ++list_stats[open_list].polygons;
    const bool textured = (pcw & kPcwTextured) != 0;
    const bool two_volumes = (pcw & kPcwTwoVolumes) != 0;
    const uint32_t colour = colour_type(pcw);
    // pcw 0x18 (textured, colour type 1) gives a 32-byte header and 64-byte vertices; pcw 0x2C
    // (textured, offset colour, colour type 2) gives a 64-byte header and 32-byte vertices.
    const bool vertex64 = textured && (colour == 1 || two_volumes);
    const bool header64 = two_volumes ? colour == 2 : textured && colour == 2 && (pcw & kPcwOffsetColour) != 0;
    if (header64) {
        continuation = vertex64 ? kHeader2ndVertex64 : kHeader2ndVertex32;
    } else {
        continuation = vertex64 ? kVertex64 : kVertex32;
    }
}

void Core::start_render() {
    ++renders;
    if (on_render) on_render(ta_words.span());
    // The delay grows with the number of captured words. They are not cleared here, so another
    // start without a TA reset passes them on again.
    scheduler.schedule(static_cast<uint32_t>(render_event),
                       render_base_cycles + render_cycles_per_word * ta_words.size());
}

void Core::render_done() {
    ++renders_done;
    holly_intc.raise(holly::irq::kRenderDoneTsp);
    holly_intc.raise(holly::irq::kRenderDoneIsp);
    holly_intc.raise(holly::irq::kRenderDoneVideo);
}

void Core::restart_yuv() {
    yuv_bytes = 0;
    yuv_macroblock = 0;
    reg(kTaYuvTexCnt) = 0;
}

// Each write counts as four bytes, low byte first, whatever the access size was.
void Core::yuv_write(uint32_t value) {
    for (uint32_t i = 0; i < 4; ++i) yuv_buffer[yuv_bytes + i] = static_cast<uint8_t>(value >> (8 * i));
    yuv_bytes += 4;
    if (yuv_bytes == kYuvMacroblockBytes) {
        yuv_bytes = 0;
        convert_macroblock();
    }
}

// A 4:2:0 macroblock (U 8x8, V 8x8, then four 8x8 Y blocks) becomes 16 lines
// of 4:2:2 pixels, two per word in the byte order U, Y, V, Y.
void Core::convert_macroblock() {
    constexpr uint32_t kU = 0, kV = 64, kY = 128, kBlock = 64;
    const uint32_t control = reg(kTaYuvTexCtrl);
    const uint32_t across = (control & 0x3F) + 1;
    const uint32_t down = ((control >> 8) & 0x3F) + 1;
    const uint32_t pitch = across * 32;
    const uint32_t m = yuv_macroblock;
    // A macroblock is 32 bytes wide (16 pixels of 2 bytes) and 16 lines high. With across = 20 the
    // pitch is 640, so macroblock 21 starts 1 * 32 + 1 * 16 * 640 = 10272 bytes after the base.
    const uint32_t top_left = (reg(kTaYuvTexBase) & kYuvBaseMask) + (m % across) * 32 + (m / across) * 16 * pitch;

    for (uint32_t y = 0; y < 16; ++y) {
        const uint32_t line = top_left + y * pitch;
        const uint32_t left_block = kY + (y < 8 ? 0 : 2) * kBlock + (y % 8) * 8;
        for (uint32_t k = 0; k < 8; ++k) {
            // Two lines share one chroma row, and k = 4 moves on to the right-hand Y block. For y
            // = 9 and k = 5, left_block is 264, chroma 37 and luma 330.
            const uint32_t chroma = 8 * (y / 2) + k;
            const uint32_t luma = k < 4 ? left_block + 2 * k : left_block + kBlock + 2 * (k - 4);
            const uint32_t word = uint32_t{yuv_buffer[kU + chroma]} | uint32_t{yuv_buffer[luma]} << 8 |
                                  uint32_t{yuv_buffer[kV + chroma]} << 16 | uint32_t{yuv_buffer[luma + 1]} << 24;
            memory.write32(kVram64 | ((line + 4 * k) & 0x00FFFFFC), word);
            ++texture_words;
        }
    }
    // After the last macroblock the position returns to 0, so further data overwrites the picture
    // from its start.
    yuv_macroblock = m + 1 >= across * down ? 0 : m + 1;
    reg(kTaYuvTexCnt) = yuv_macroblock;
}

}  // namespace korvo::pvr
