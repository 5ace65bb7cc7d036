#pragma once
// The console with the PowerVR core and the DMA engines built and mapped the
// way the host builds them, for tests that drive the devices through guest
// addresses.

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "engine/hle/bios.h"
#include "engine/holly/g2dma.h"
#include "engine/holly/sysblock.h"
#include "engine/pvr/core.h"
#include "engine/runtime.h"
#include "engine/sh4/cpu_state.h"
#include "engine/sh4/dmac.h"
#include "engine/system.h"

namespace korvo::test {

// Guest addresses of the registers the tests use (uncached P2 mirrors, as
// guest code writes them).
namespace reg {
constexpr uint32_t kIstnrm = 0xA05F6900;
constexpr uint32_t kIsterr = 0xA05F6908;
constexpr uint32_t kSar2 = 0xFFA00020;
constexpr uint32_t kDar2 = 0xFFA00024;
constexpr uint32_t kDmatcr2 = 0xFFA00028;
constexpr uint32_t kChcr2 = 0xFFA0002C;
constexpr uint32_t kDmaor = 0xFFA00040;
constexpr uint32_t kC2dstat = 0xA05F6800;
constexpr uint32_t kC2dlen = 0xA05F6804;
constexpr uint32_t kC2dst = 0xA05F6808;
constexpr uint32_t kLmmode0 = 0xA05F6884;
constexpr uint32_t kLmmode1 = 0xA05F6888;
constexpr uint32_t kPvr = 0xA05F8000;  // plus the register offset
constexpr uint32_t kTaFifo = 0x10000000;
constexpr uint32_t kYuvFifo = 0x10800000;
constexpr uint32_t kQacr0 = 0xFF000038;
constexpr uint32_t kQacr1 = 0xFF00003C;
}  // namespace reg

class ConsoleDevices {
public:
    ConsoleDevices() {
        mem::DcMemory& m = sys.memory;
        m.map_mmio(pvr::Core::kRegBase, pvr::Core::kRegEnd, &core);
        m.map_mmio(pvr::Core::kAreaBase, pvr::Core::kAreaEnd, &core);
        m.map_p4(sh4::Dmac::kBase, sh4::Dmac::kEnd, &dmac);
        m.map_mmio(holly::SysBlock::kBase, holly::SysBlock::kEnd, &sysblock);
        m.map_mmio(holly::G2Dma::kBase, holly::G2Dma::kEnd, &g2dma);
    }

    // Guest time passes: the scheduler runs what falls due.
    void advance(uint64_t cycles) {
        sys.ctx.cycles += cycles;
        sys.scheduler.run_until(sys.ctx.cycles);
    }
    uint32_t istnrm() { return sys.memory.read32(reg::kIstnrm); }
    void ack(uint32_t bits) { sys.memory.write32(reg::kIstnrm, bits); }
    void put_words(uint32_t addr, const std::vector<uint32_t>& words) {
        std::memcpy(sys.memory.main_ram + (addr & 0xFFFFFF), words.data(), words.size() * 4);
    }
    std::vector<uint32_t> ta_words() const { return {core.ta_words.begin(), core.ta_words.end()}; }
    uint32_t vram_word(uint32_t offset) const {
        uint32_t value;
        std::memcpy(&value, sys.memory.vram + offset, 4);
        return value;
    }

    // Boots the console through the BIOS with `image` loaded at
    // `load_address` and runs it until guest time reaches `cycles`; false
    // when the program returned before that.
    bool run_program(const std::vector<char>& image, uint32_t load_address, uint64_t cycles) {
        struct Stop {};
        std::memcpy(sys.memory.main_ram + (load_address & 0xFFFFFF), image.data(), image.size());
        sys.install();
        hle::Bios bios(sys);
        bios.boot(load_address);
        const uint32_t stop = sys.scheduler.add("stop", [](uint64_t, uint64_t) { throw Stop{}; });
        sys.scheduler.schedule(stop, cycles);
        bool stopped = false;
        try {
            run_guest(sys.ctx, sys.memory, load_address);
        } catch (const Stop&) {
            stopped = true;
        }
        set_hooks(nullptr);
        return stopped;
    }

    static std::vector<char> read_image(const char* path) {
        std::ifstream file(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    }

    System sys;
    pvr::Core core{sys.scheduler, sys.holly_intc, sys.spg, sys.memory};
    sh4::Dmac dmac{sys.memory};
    holly::SysBlock sysblock{dmac, sys.holly_intc, sys.memory, core};
    holly::G2Dma g2dma{sys.scheduler, sys.holly_intc, sys.memory};
};

}  // namespace korvo::test
