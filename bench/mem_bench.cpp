// Guest accesses that reach the memory map through its virtual operations.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>

#include "engine/mem/dc_memory.h"
#include "engine/mem/register_file.h"
#include "engine/sh4/host_fp.h"

namespace {

// Walks 64 KB of main RAM in its cached segment.
constexpr uint32_t kRamBase = 0x8C010000;
constexpr uint32_t kSpan = 0x10000;

korvo::Memory* opaque(korvo::mem::DcMemory& dc) {
    korvo::Memory* mem = &dc;
    benchmark::DoNotOptimize(mem);  // keep the calls virtual
    return mem;
}

void ram_read32(benchmark::State& state) {
    korvo::mem::DcMemory dc;
    korvo::Memory* mem = opaque(dc);
    uint32_t offset = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(mem->read32(kRamBase + offset));
        offset = (offset + 4) & (kSpan - 1);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(ram_read32);

// For comparison: the inline read that translated code performs through `ram`.
void ram_read32_inline(benchmark::State& state) {
    korvo::mem::DcMemory dc;
    korvo::Memory* mem = opaque(dc);
    uint32_t offset = 0;
    for (auto _ : state) {
        const uint32_t addr = kRamBase + offset;
        uint32_t value;
        std::memcpy(&value, mem->ram + (addr & 0xFFFFFF), 4);
        benchmark::DoNotOptimize(value);
        offset = (offset + 4) & (kSpan - 1);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(ram_read32_inline);

void ram_write32(benchmark::State& state) {
    korvo::mem::DcMemory dc;
    korvo::Memory* mem = opaque(dc);
    uint32_t offset = 0;
    for (auto _ : state) {
        mem->write32(kRamBase + offset, offset);
        offset = (offset + 4) & (kSpan - 1);
    }
    benchmark::DoNotOptimize(dc.main_ram[0x10000]);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(ram_write32);

// The same with the write hash on (what --write-hash costs per write).
void ram_write32_traced(benchmark::State& state) {
    korvo::mem::DcMemory dc;
    dc.write_trace = true;
    dc.update_fast_path();
    korvo::Memory* mem = opaque(dc);
    uint32_t offset = 0;
    for (auto _ : state) {
        mem->write32(kRamBase + offset, offset);
        offset = (offset + 4) & (kSpan - 1);
    }
    benchmark::DoNotOptimize(dc.write_hash);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(ram_write32_traced);

// A register answered by a device that may compute in floating point, so
// guest code reaches it in the host's floating-point mode.
class HostModeRegister final : public korvo::mem::MmioHandler {
public:
    uint32_t read(uint32_t addr, uint32_t) override { return addr; }
    void write(uint32_t, uint32_t, uint32_t) override {}
};

// A device register behind a full physical region list (the last of 13).
// Arguments: the reader's floating-point mode (0 the host's, 1 the console's:
// toward zero, denormals flushed, as guest code runs), and the device (0 a
// register file, which needs no switch of mode; 1 one that needs the host's).
void device_read32(benchmark::State& state) {
    korvo::mem::DcMemory dc;
    korvo::mem::RegisterFile regs(0x00710000, 0x100);
    HostModeRegister host_mode_register;
    korvo::mem::MmioHandler* const device =
        state.range(1) ? static_cast<korvo::mem::MmioHandler*>(&host_mode_register) : &regs;
    for (uint32_t i = 0; i < 12; ++i) dc.map_mmio(0x005F0000 + 0x100 * i, 0x005F0100 + 0x100 * i, &regs);
    dc.map_mmio(0x00710000, 0x00710100, device);
    korvo::Memory* mem = opaque(dc);
    korvo::sh4::Context ctx{};
    ctx.fpscr = state.range(0) ? 0x00040001 : 0;
    const korvo::sh4::GuestFpScope mode(ctx);
    for (auto _ : state) benchmark::DoNotOptimize(mem->read32(0xA0710004));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(device_read32)->ArgsProduct({{0, 1}, {0, 1}});

}  // namespace
