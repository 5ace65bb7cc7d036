#pragma once
// The end-of-run report: why the run stopped, guest and host time, and what
// the console's devices did. Composed into a string; printing is the
// caller's.

#include <cstdint>
#include <string>
#include <vector>

#include "host/thread_cpu.h"

namespace korvo {
class System;
}
namespace korvo::hle {
class Bios;
}
namespace korvo::pvr {
class Core;
}
namespace korvo::maple {
class Bus;
class Controller;
class MemoryCard;
}
namespace korvo::aica {
class Aica;
}
namespace korvo::holly {
class G2Dma;
class SysBlock;
}
namespace korvo::sh4 {
class Dmac;
}

namespace korvo::host {

struct StopReportInputs {
    System& system;
    hle::Bios& bios;
    pvr::Core& core;
    const char* reason;
    double host_seconds;
    const std::vector<uint8_t>& image;
    uint32_t link_address;
    maple::Bus& maple;
    maple::Controller& controller;
    maple::MemoryCard* card;  // null without --vmu
    aica::Aica& aica;
    holly::G2Dma& g2dma;
    holly::SysBlock& sysblock;
    sh4::Dmac& dmac;
    ThreadCpu game_thread;  // kNone: not measured
};

void print_stop_report(std::string& out, const StopReportInputs& in);

// Offsets where RAM differs from the image, gathered into ranges: a change
// at most 8 bytes after the last one extends its range. Pairs of first and
// last offset.
std::vector<std::pair<uint32_t, uint32_t>> changed_ranges(const uint8_t* ram, const std::vector<uint8_t>& image,
                                                          uint32_t ram_offset);

}  // namespace korvo::host
