/*
 * Builds the end-of-run report as text, appended to the caller's string. print_stop_report walks
 * the machine's parts in a fixed order and reads the counters they kept during the run; piece
 * formats the numbers, while text made elsewhere is added as it is. changed_ranges supplies the
 * one section that is computed here, by comparing main RAM with the loaded image. The values are
 * read one after another without a lock, so the machine must be standing still.
 */
#include "host/stop_report.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

#include "engine/aica/aica.h"
#include "engine/hle/bios.h"
#include "engine/holly/g2dma.h"
#include "engine/holly/sysblock.h"
#include "engine/maple/bus.h"
#include "engine/maple/controller.h"
#include "engine/maple/memory_card.h"
#include "engine/mem/dc_memory.h"
#include "engine/pvr/core.h"
#include "engine/sh4/dmac.h"
#include "engine/system.h"
#include "host/image_search.h"

namespace korvo::host {
namespace {

using ull = unsigned long long;

// A double, so that dividing cycles by it keeps the fraction: 100,000,000 cycles are 0.5 s.
constexpr double kGuestHz = 200'000'000.0;
constexpr size_t kMaxRangesShown = 24;
constexpr uint32_t kRangeGap = 8;

// Appends one formatted piece, cut at 511 characters as the report's pieces are.
__attribute__((format(printf, 2, 3))) void piece(std::string& out, const char* format, ...) {
    // The limit holds for one call. Lists are therefore added an entry at a time, and ready-made
    // strings go in with += and are not cut.
    char buffer[512];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    // vsnprintf returns the length the full text would have had, so 600 must be brought down to
    // the 511 characters really in the buffer; a negative result, an error, appends nothing.
    if (n > 0) out.append(buffer, std::min<size_t>(static_cast<size_t>(n), sizeof buffer - 1));
}

}  // namespace

// Returns inclusive (first, last) offsets from the start of the image, in ascending order. Changes
// at most kRangeGap apart share a range: with changes at 10, 18 and 27, 18 joins because it is
// within 10 + 8, but 27 is past 18 + 8, so the result is (10, 18) and (27, 27).
std::vector<std::pair<uint32_t, uint32_t>> changed_ranges(const uint8_t* ram, const std::vector<uint8_t>& image,
                                                          uint32_t ram_offset) {
    std::vector<std::pair<uint32_t, uint32_t>> ranges;
    // Unsigned, so ram_offset must not exceed kMainRamSize or this wraps around. An image reaching
    // past the end of RAM is compared only up to that end.
    const size_t room = mem::kMainRamSize - ram_offset;
    const size_t count = std::min(image.size(), room);
    for (size_t i = 0; i < count; ++i) {
        if (ram[ram_offset + i] == image[i]) continue;
        const uint32_t at = static_cast<uint32_t>(i);
        if (!ranges.empty() && at <= ranges.back().second + kRangeGap) {
            // Takes in the unchanged bytes of the gap as well, so a range's length is its span and
            // not the number of bytes that differ.
            ranges.back().second = at;
        } else {
            ranges.emplace_back(at, at);
        }
    }
    return ranges;
}

void print_stop_report(std::string& out, const StopReportInputs& in) {
    System& sys = in.system;
    const double guest_seconds = static_cast<double>(sys.ctx.cycles) / kGuestHz;
    // A host time of 0 gives speed 0 instead of a division by zero; 30 guest seconds in 10 host
    // seconds give 3.0x.
    const double speed = in.host_seconds > 0.0 ? guest_seconds / in.host_seconds : 0.0;
    piece(out, "stop: %s\nguest: %.3f s (%llu cycles), %llu frames, pc 0x%08x\nhost: %.2f s (%.1fx real time)\n",
          in.reason, guest_seconds, static_cast<ull>(sys.ctx.cycles), static_cast<ull>(sys.spg.frames), sys.ctx.pc,
          in.host_seconds, speed);
    out += game_thread_line(in.game_thread);
    piece(out, "interrupts delivered: %llu (max nesting %u), traps: %llu\n", static_cast<ull>(sys.interrupts),
          sys.max_irq_depth, static_cast<ull>(sys.traps));
    piece(out, "task-switching RTEs: %llu\n", static_cast<ull>(sys.task_switches));
    for (const System::TaskSwitch& s : sys.task_switch_log) {
        piece(out, "  rte from pc 0x%08x sp 0x%08x -> pc 0x%08x sp 0x%08x\n", s.from_pc, s.from_sp, s.to_pc, s.to_sp);
    }

    out += "syscalls:";
    // One piece for each name, so the length of the whole line is not bound by the buffer.
    for (const auto& [name, count] : in.bios.call_counts) piece(out, " %s=%llu", name.c_str(), static_cast<ull>(count));
    piece(out, "\nGD-ROM sectors read: %llu\n", static_cast<ull>(in.bios.sectors_read));

    const pvr::Core& core = in.core;
    piece(out, "PVR: %llu TA chunks, %llu list inits, %llu renders (%llu done), %llu frame swaps, %llu texture words, %llu yuv words\n",
          static_cast<ull>(core.ta_chunks), static_cast<ull>(core.list_inits), static_cast<ull>(core.renders),
          static_cast<ull>(core.renders_done), static_cast<ull>(core.frame_swaps), static_cast<ull>(core.texture_words),
          static_cast<ull>(core.yuv_words));
    // Indexed by list type in the loop below, so the order must follow core.list_stats and there
    // must be a name for each of kListTypes.
    static constexpr const char* kListNames[] = {"opaque", "opaque-mod", "translucent", "translucent-mod",
                                                 "punch-through"};
    for (size_t i = 0; i < pvr::Core::kListTypes; ++i) {
        const pvr::ListStats& s = core.list_stats[i];
        // A list that was ended without any parameters is still shown; only one with neither is
        // left out.
        if (s.params == 0 && s.ends == 0) continue;
        piece(out, "  %s: %u polygons, %u sprites, %u modvols, %u vertices, %u ends\n", kListNames[i], s.polygons,
              s.sprites, s.modvols, s.vertices, s.ends);
    }

    if (in.card != nullptr) {
        piece(out, "memory card: %llu block reads, %llu block writes, %llu media-info reads, %llu screen writes\n",
              static_cast<ull>(in.card->block_reads), static_cast<ull>(in.card->block_writes),
              static_cast<ull>(in.card->media_info_requests), static_cast<ull>(in.card->lcd_writes));
    }
    const maple::Bus& bus = in.maple;
    out += "maple frames by recipient:";
    // The index itself is the recipient's code and is printed as two hex digits; codes without
    // frames are left out.
    for (size_t i = 0; i < bus.frames_by_recipient.size(); ++i) {
        if (bus.frames_by_recipient[i] != 0) {
            piece(out, " %02x:%llu", static_cast<unsigned>(i), static_cast<ull>(bus.frames_by_recipient[i]));
        }
    }
    out += "\nmaple frames by command:";
    for (size_t i = 0; i < bus.frames_by_command.size(); ++i) {
        if (bus.frames_by_command[i] != 0) {
            piece(out, " %02x:%llu", static_cast<unsigned>(i), static_cast<ull>(bus.frames_by_command[i]));
        }
    }
    // Ends the line that the loop over the commands left open.
    out += "\n";
    piece(out, "maple: %llu transfers, %llu frames, %llu to empty ports, %llu pad polls\n",
          static_cast<ull>(bus.transfers), static_cast<ull>(bus.frames), static_cast<ull>(bus.empty_frames),
          static_cast<ull>(in.controller.condition_reads));

    const holly::SysBlock& sb = in.sysblock;
    piece(out, "ch2 DMA: %llu transfers (%llu TA bytes, %llu texture bytes, %llu refused), %llu sort-DMA starts, %llu manual DMAC transfers\n",
          static_cast<ull>(sb.transfers), static_cast<ull>(sb.ta_bytes), static_cast<ull>(sb.texture_bytes),
          static_cast<ull>(sb.refused), static_cast<ull>(sb.sort_starts), static_cast<ull>(in.dmac.transfers));
    if (sb.refused != 0) {
        // Paired with names by index, so both arrays must keep the same order.
        const holly::RefusedCh2* starts[] = {&sb.first_refused, &sb.last_refused};
        const char* names[] = {"first", "last"};
        for (int i = 0; i < 2; ++i) {
            piece(out, "  %s refused: DMAOR 0x%08x SAR2 0x%08x C2DSTAT 0x%08x C2DLEN 0x%x\n", names[i],
                  starts[i]->dmaor, starts[i]->sar2, starts[i]->c2dstat, starts[i]->c2dlen);
        }
    }

    // The low 24 bits of the link address are its offset in main RAM: 0x8C010000 gives 0x010000.
    // This compares RAM as it is now, so a byte changed and later restored does not show.
    const auto ranges = changed_ranges(sys.memory.main_ram, in.image, in.link_address & 0xFFFFFF);
    piece(out, "image bytes changed in RAM: %zu range(s)\n", ranges.size());
    // The line above gives the full number of ranges even when the list stops at kMaxRangesShown.
    for (size_t i = 0; i < ranges.size() && i < kMaxRangesShown; ++i) {
        // The stored last offset is inclusive, but the printed end is one past it: (0x10, 0x12) in
        // an image linked at 0x8C010000 prints 0x8c010010..0x8c010013 (3 bytes).
        piece(out, "  0x%08x..0x%08x (%u bytes)\n", in.link_address + ranges[i].first,
              in.link_address + ranges[i].second + 1, ranges[i].second - ranges[i].first + 1);
    }

    const holly::G2Dma& g2 = in.g2dma;
    piece(out, "G2 DMA: %llu transfers (%llu bytes, %llu to sound RAM), %llu refused\n", static_cast<ull>(g2.transfers),
          static_cast<ull>(g2.bytes), static_cast<ull>(g2.sound_bytes), static_cast<ull>(g2.refused));

    const aica::Aica& a = in.aica;
    // This is a single piece, so a counter added here shares the same 511 characters with all the
    // others.
    piece(out,
          "AICA: arm7 %s at pc 0x%08x, %llu samples, %llu ARM instructions, %llu FIQs, %llu SWIs, %llu undefined, "
          "%llu timer irqs, %llu SH-4 irq raises, %llu channel writes, %llu dsp writes (%llu to its work registers); "
          "mixer: %llu key-ons, %u channels active, %llu of %llu samples non-zero, dsp %s; SCPU sh4->arm %llu, "
          "arm->sh4 %llu; reg writes sh4 %llu arm %llu\n",
          a.arm.running ? "running" : "held", a.arm.pc, static_cast<ull>(a.samples), static_cast<ull>(a.arm.instructions),
          static_cast<ull>(a.arm.fiqs), static_cast<ull>(a.arm.swis), static_cast<ull>(a.arm.undefined),
          static_cast<ull>(a.timer_overflows), static_cast<ull>(a.sh4_irq_raises), static_cast<ull>(a.channel_writes),
          static_cast<ull>(a.dsp_writes), static_cast<ull>(a.mixer.dsp_work_writes), static_cast<ull>(a.mixer.key_ons),
          a.mixer.active_channels(), static_cast<ull>(a.mixer.nonzero_samples), static_cast<ull>(a.mixer.samples),
          a.mixer.dsp_idle ? "stopped" : "running", static_cast<ull>(a.sh4_to_arm_requests),
          static_cast<ull>(a.arm_to_sh4_requests), static_cast<ull>(a.sh4_writes), static_cast<ull>(a.arm_writes));

    // Read as the guest would; the machine is frozen, so nothing catches up.
    static constexpr uint32_t kHollyRegs[] = {0xA05F6900, 0xA05F6904, 0xA05F6910, 0xA05F6920,
                                              0xA05F6930, 0xA05F6914, 0xA05F6924, 0xA05F6934};
    uint32_t holly[8];
    // kHollyRegs follows the order of the labels printed below, not of the addresses, so the two
    // must change together. The GD-ROM test also relies on index 0 being ISTNRM, where it looks at
    // bit 14.
    for (int i = 0; i < 8; ++i) holly[i] = sys.memory.read32(kHollyRegs[i]);
    piece(out,
          "holly: ISTNRM %08x ISTEXT %08x IML2NRM %08x IML4NRM %08x IML6NRM %08x IML2EXT %08x IML4EXT %08x IML6EXT %08x; GD-ROM DMA irq %s\n",
          holly[0], holly[1], holly[2], holly[3], holly[4], holly[5], holly[6], holly[7],
          (holly[0] & (1u << 14)) != 0 ? "raised" : "clear");

    piece(out, "untranslated call targets: %llu\n", static_cast<ull>(sys.untranslated.total));
    out += sys.untranslated.report();
    for (const auto& [target, from] : sys.untranslated_calls) piece(out, "  0x%08x called from 0x%08x\n", target, from);
    std::vector<uint32_t> targets;
    // search_image takes bare addresses, so the other fields of each entry are left behind; the
    // targets keep the order sorted() gives them.
    for (const FaultLog::Entry& entry : sys.untranslated.sorted()) targets.push_back(entry.addr);
    out += search_image(sys.memory.main_ram, in.image, in.link_address, targets);

    piece(out, "unmapped memory accesses: %llu\n", static_cast<ull>(sys.memory.faults.total));
    out += sys.memory.faults.report();
}

}  // namespace korvo::host
