#pragma once
// The console's memory map: owns every memory of the console, the store
// queues and the CCN registers, and routes device ranges to their handlers.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/fault_log.h"
#include "engine/mem/mmio_handler.h"
#include "engine/memory.h"

namespace korvo::mem {

constexpr uint32_t kMainRamSize = 0x1000000;
constexpr uint32_t kVramSize = 0x800000;
constexpr uint32_t kWaveRamSize = 0x200000;
constexpr uint32_t kBiosSize = 0x200000;
constexpr uint32_t kFlashSize = 0x20000;
constexpr uint32_t kOcRamSize = 0x2000;
constexpr uint32_t kVramPages = kVramSize / 4096;

// Offset in `vram` of an address of the 32-bit view of video memory.
constexpr uint32_t vram32_to_64(uint32_t addr) {
    return ((addr & 0x3FFFFC) << 1) | ((addr >> 20) & 4) | (addr & 3);
}

class DcMemory final : public korvo::Memory {
public:
    DcMemory();
    ~DcMemory() override;
    DcMemory(const DcMemory&) = delete;
    DcMemory& operator=(const DcMemory&) = delete;

    uint8_t read8(uint32_t addr) override;
    uint16_t read16(uint32_t addr) override;
    uint32_t read32(uint32_t addr) override;
    uint64_t read64(uint32_t addr) override;
    void write8(uint32_t addr, uint8_t value) override;
    void write16(uint32_t addr, uint16_t value) override;
    void write32(uint32_t addr, uint32_t value) override;
    void write64(uint32_t addr, uint64_t value) override;
    void sq_write32(uint32_t addr, uint32_t value) override;
    void sq_flush(uint32_t addr) override;

    void map_mmio(uint32_t start, uint32_t end, MmioHandler* handler);
    void map_p4(uint32_t start, uint32_t end, MmioHandler* handler);
    void update_fast_path();

    std::function<void()> before_mmio;
    uint32_t watch_lo = 1, watch_hi = 0;
    std::function<void(uint32_t addr, uint32_t value, uint32_t size)> on_watch;
    bool write_trace = false;
    uint64_t write_hash = 0;
    uint64_t write_count = 0;
    uint64_t log_first = ~uint64_t{0}, log_end = 0;
    std::function<void(uint64_t index, uint32_t addr, uint64_t value, uint32_t size)> on_write_log;
    bool mask_segment = false;
    std::function<void(uint32_t addr, uint32_t size, bool is_write)> on_unmapped;
    uint32_t tra = 0, expevt = 0, intevt = 0;
    // Set while a DMA engine moves a transfer's words (dma_transfer.h).
    bool dma_moving = false;
    uint64_t vram_dirty[kVramPages / 64] = {};
    bool vram_dirty_any = false;

    // Owned memories. Other components use them directly, without side effects.
    // A misaligned access that starts in an array's last bytes wraps to the
    // array's start, as the address mirrors do (and likewise an 8-byte access
    // to store-queue word 15 continues in word 0): it never leaves the array.
    uint8_t* main_ram;
    uint8_t* vram;
    uint8_t* wave_ram;
    uint8_t* bios;
    uint8_t* flash;
    uint8_t* oc_ram;

    std::vector<Region> regions;
    std::vector<Region> p4_regions;
    uint32_t sq[16] = {};
    uint32_t qacr[2] = {};
    uint32_t ccn[16] = {};
    FaultLog faults;

private:
    // Where a decoded access lands: an owned array at an offset, a device
    // handler at the address it is given, or nothing (unmapped).
    struct Place {
        uint8_t* array;
        uint32_t array_size;  // a power of two
        uint32_t offset;
        MmioHandler* handler;
        uint32_t device_addr;
        bool host_fp_mode;
    };
    Place decode(uint32_t addr, uint32_t size, bool is_write);
    void report_unmapped(uint32_t addr, uint32_t size, bool is_write);
    template <typename Access>
    auto on_device(const Place& place, Access&& access);
    template <typename T>
    T read_value(uint32_t addr);
    template <typename T>
    void write_value(uint32_t addr, T value);
    void after_write(uint32_t addr, uint64_t value, uint32_t size);
    void observe_write(uint32_t addr, uint64_t value, uint32_t size);
    void trace_write(uint32_t addr, uint64_t value, uint32_t size);
    void mark_vram(uint32_t offset, uint32_t size);
    uint32_t read_ccn(uint32_t addr) const;
    void write_ccn(uint32_t addr, uint32_t value);

    struct FreeStorage {
        void operator()(uint8_t* p) const;
    };
    std::unique_ptr<uint8_t[], FreeStorage> storage_;
};

}  // namespace korvo::mem
