// korvo_demo: runs the translated demo guest program on the console and
// prints what it computed and how many guest cycles it took.
//
//   korvo_demo [--interpret] [--binary FILE]

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/registry.h"
#include "engine/runtime.h"
#include "engine/sh4/cpu_state.h"
#include "engine/sh4/interpreter.h"
#include "engine/system.h"

namespace {

// Masked with 0xFFFFFF, this address and kEntry both give offset 0x010000 in main RAM, so the
// image's first byte is where execution starts. Moving one means moving the other.
constexpr uint32_t kLoadAddress = 0x8C010000;
constexpr uint32_t kEntry = 0x0C010000;
constexpr uint32_t kStack = 0x0C800000;
constexpr uint32_t kReturn = 0x0C00FFF0;  // where the entry function returns to

// Only the low 24 bits of the address count: 0x8C010004 and 0x0C010004 read the same word. The
// bytes are taken in host order.
uint32_t ram_word(const korvo::System& sys, uint32_t addr) {
    uint32_t value;
    std::memcpy(&value, sys.memory.main_ram + (addr & 0xFFFFFF), 4);
    return value;
}

}  // namespace

int main(int argc, char** argv) {
    bool interpret = false;
    std::string binary = KORVO_DEMO_BINARY;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--interpret") == 0) {
            interpret = true;
        } else if (std::strcmp(argv[i], "--binary") == 0 && i + 1 < argc) {
            // A trailing --binary with no value fails the i + 1 test and ends in the usage
            // message.
            binary = argv[++i];
        } else {
            std::fprintf(stderr, "usage: korvo_demo [--interpret] [--binary FILE]\n");
            return 2;
        }
    }
    std::ifstream file(binary, std::ios::binary);
    const std::vector<char> image{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    // A file that cannot be opened and an empty one both leave the vector empty.
    if (image.empty()) {
        std::fprintf(stderr, "demo: cannot read %s\n", binary.c_str());
        return 2;
    }
    // Checked before --interpret is considered, so an interpreted run needs the translated entry
    // too.
    if (!korvo::lookup_translated(kEntry, nullptr)) {
        std::fprintf(stderr, "no translated function at entry 0x%08x\n", kEntry);
        return 2;
    }

    korvo::System sys;
    std::memcpy(sys.memory.main_ram + (kLoadAddress & 0xFFFFFF), image.data(), image.size());
    sys.install();
    korvo::sh4::Context& ctx = sys.ctx;
    ctx.sr = 0x400000F0;
    ctx.r[15] = kStack;
    ctx.pr = kReturn;
    ctx.pc = kEntry;
    // No cycle count is below 0, so a CycleCount loaded with this value is due at once.
    ctx.next_event = 0;
    try {
        if (interpret) {
            const korvo::sh4::InterpOptions options;
            korvo::sh4::InterpStats stats;
            korvo::sh4::interpret(ctx, sys.memory, kReturn, options, &stats);
        } else {
            korvo::run_guest(ctx, sys.memory, kEntry);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "fault: %s\n", e.what());
        return 1;
    }

    // The entry function returns the address of demo_results in r0; its four 32-bit fields lie at
    // offsets 0, 4, 8 and 12.
    const uint32_t results = ctx.r[0];
    std::printf("demo: ran %s\n", interpret ? "interpreted" : "translated");
    std::printf("demo: primes below 10000: %u\n", ram_word(sys, results));
    std::printf("demo: sorted-array checksum: 0x%08x\n", ram_word(sys, results + 4));
    // The byte code works out 7 * 7 + 5 = 54, shifted left by 3 to 432, XOR 200 to 376, then
    // doubled: 752.
    std::printf("demo: byte-code machine result: %u\n", ram_word(sys, results + 8));
    std::printf("demo: CRC-32 of the demo text: 0x%08x\n", ram_word(sys, results + 12));
    std::printf("demo: %llu guest cycles\n", static_cast<unsigned long long>(ctx.cycles));
    return 0;
}
