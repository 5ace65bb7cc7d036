// The GD-ROM trace line (KORVO_TRACE_GDROM): the call, the drive state after
// it, and the words the call wrote back where it has some.

#include <cstdio>
#include <string>

#include "engine/hle/bios.h"

namespace korvo::hle {
namespace {

void append(std::string& line, const char* format, auto... values) {
    char text[128];
    std::snprintf(text, sizeof text, format, values...);
    line += text;
}

}  // namespace

void Bios::trace_gdrom_call(Memory& mem, uint32_t fn, uint32_t r4, uint32_t r5, uint32_t r0) const {
    std::string line;
    append(line, "gdrom fn %2u r4 %08x r5 %08x -> r0 %08x  [status %d cmd %u remaining %u total %u req %u]",
           fn, r4, r5, r0, drive.status, drive.command, drive.remaining, drive.total, drive.request_id);
    if (fn == 4 && r4 != 0) {
        append(line, " drv %u type %u", mem.read32(r4), mem.read32(r4 + 4));
    } else if (fn == 1 && r5 != 0) {
        append(line, " res %u %u %u %u", mem.read32(r5), mem.read32(r5 + 4), mem.read32(r5 + 8),
               mem.read32(r5 + 12));
    } else if (fn == 0 && r5 != 0) {
        append(line, " params %08x %08x %08x %08x", mem.read32(r5), mem.read32(r5 + 4), mem.read32(r5 + 8),
               mem.read32(r5 + 12));
    }
    line += '\n';
    std::fputs(line.c_str(), stderr);
}

}  // namespace korvo::hle
