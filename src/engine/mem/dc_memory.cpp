/*
 * Carries out the guest CPU's loads and stores on host arrays, on the CCN registers or on device
 * handlers. decode turns an address into a Place, which names an array and offset, or a handler
 * and device address, or nothing when the address is unmapped; the access methods then act on it.
 * Guest stores that decode to an array go on to after_write, which feeds the write trace and the
 * watch, and those into video memory also mark dirty pages. Device accesses pass through
 * on_device, so `before_mmio` runs ahead of them. Call update_fast_path again after changing the
 * trace or the watch, since the direct pointers depend on both.
 */
#include "engine/mem/dc_memory.h"

#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>

#include "engine/mem/env_switches.h"
#include "engine/sh4/host_fp.h"
#include "platform/guest_memory_block.h"

namespace korvo::mem {
namespace {

// The memcpy in load and store, and the view of the store queues as bytes, give the guest's byte
// order only on such a host.
static_assert(std::endian::native == std::endian::little, "the arrays hold guest memory as host words");

// 64 bytes, two queues of eight words. It must stay a power of two, because load and store wrap
// with size - 1.
constexpr uint32_t kSqBytes = 16 * sizeof(uint32_t);

// CCN window 0xFF000000..0xFF00003F: register offsets and write masks.
constexpr uint32_t kCcnWindowMask = 0xFFFFFFC0;
constexpr uint32_t kCcnWindow = 0xFF000000;
constexpr uint32_t kTra = 0x20;
constexpr uint32_t kExpevt = 0x24;
constexpr uint32_t kIntevt = 0x28;
constexpr uint32_t kQacr0 = 0x38;
constexpr uint32_t kQacr1 = 0x3C;
constexpr uint32_t kTraMask = 0b11'1111'1100;
constexpr uint32_t kEventMask = 0xFFF;
constexpr uint32_t kQacrMask = 0b1'1100;

constexpr uint64_t kHashPrime = 0x100000001B3;

// Main RAM in any segment and mirror, below P4. Tested first: it is what
// almost every access that reaches the map is.
constexpr bool is_main_ram(uint32_t addr) {
    // The mask ignores bits 29-31 (the segment) and bits 24-25 (the mirrors), so 0x0C001000,
    // 0x8C001000 and 0xAF001000 all name the same byte of RAM.
    return addr < 0xE0000000u && (addr & 0x1C000000u) == 0x0C000000u;
}

constexpr bool is_ccn(uint32_t addr) { return (addr & kCcnWindowMask) == kCcnWindow; }

// Little-endian access of sizeof(T) bytes at `offset` of an array whose size
// is a power of two. Bytes past the end wrap to the start, as the mirrors do.
template <typename T>
inline T load(const uint8_t* array, uint32_t size, uint32_t offset) {
    T value;
    // memcpy also handles unaligned offsets. In a 16 MB array a 4-byte load at 0xFFFFFE fails this
    // test and takes bytes 0xFFFFFE, 0xFFFFFF, 0 and 1 below.
    if (offset <= size - sizeof(T)) [[likely]] {
        std::memcpy(&value, array + offset, sizeof(T));
        return value;
    }
    uint64_t bytes = 0;
    for (uint32_t i = 0; i < sizeof(T); ++i) bytes |= uint64_t{array[(offset + i) & (size - 1)]} << (8 * i);
    return static_cast<T>(bytes);
}

template <typename T>
inline void store(uint8_t* array, uint32_t size, uint32_t offset, T value) {
    if (offset <= size - sizeof(T)) [[likely]] {
        std::memcpy(array + offset, &value, sizeof(T));
        return;
    }
    for (uint32_t i = 0; i < sizeof(T); ++i)
        array[(offset + i) & (size - 1)] = static_cast<uint8_t>(uint64_t{value} >> (8 * i));
}

// The write log and the watch run in the middle of a store whose hash and
// count must stay consistent, so an exception may not leave them: it ends
// the program, after saying which callback threw.
template <typename Callback, typename... Args>
void call_diagnostic(const char* name, const Callback& callback, Args... args) noexcept {
    const sh4::HostFpScope host_mode;
    try {
        callback(args...);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "fault: the %s callback threw: %s\n", name, error.what());
        std::terminate();
    } catch (...) {
        std::fprintf(stderr, "fault: the %s callback threw\n", name);
        std::terminate();
    }
}

}  // namespace

// The constructor cuts the block into exactly these parts and FreeStorage returns it with this
// size, so a new array has to be added both here and there.
constexpr size_t kStorageBytes =
    size_t{kMainRamSize} + kVramSize + kWaveRamSize + kBiosSize + kFlashSize + kOcRamSize;

void DcMemory::FreeStorage::operator()(uint8_t* p) const { platform::free_guest_memory(p, kStorageBytes); }

DcMemory::DcMemory() {
    // Zero pages, main RAM first at the block's aligned start.
    storage_.reset(platform::allocate_guest_memory(kStorageBytes));
    if (!storage_) throw std::bad_alloc();
    // The arrays lie back to back and are owned by `storage_`; the pointers set here only refer
    // into it.
    uint8_t* next = storage_.get();
    main_ram = next;
    next += kMainRamSize;
    vram = next;
    next += kVramSize;
    wave_ram = next;
    next += kWaveRamSize;
    bios = next;
    next += kBiosSize;
    flash = next;
    next += kFlashSize;
    oc_ram = next;
    update_fast_path();
}

DcMemory::~DcMemory() = default;

// The range is half-open and is compared with the masked address, so one entry serves every
// segment. If ranges overlap, the one mapped first wins.
void DcMemory::map_mmio(uint32_t start, uint32_t end, MmioHandler* handler) {
    // The handler is asked about its floating-point needs once, here; a later change of its answer
    // has no effect.
    regions.push_back({start, end, handler, handler == nullptr || handler->needs_host_fp_mode()});
}

// Unlike map_mmio, this range is compared with the full, unmasked address.
void DcMemory::map_p4(uint32_t start, uint32_t end, MmioHandler* handler) {
    p4_regions.push_back({start, end, handler, handler == nullptr || handler->needs_host_fp_mode()});
}

void DcMemory::update_fast_path() {
    // Static, so the environment is read once per process.
    static const bool disabled = env_switch_on(std::getenv("KORVO_NO_FASTPATH"));
    if (disabled) {
        ram = nullptr;
        fast_write = false;
        store_queue = nullptr;
        return;
    }
    ram = main_ram;
    // An empty range counts as no watch, even with a callback set.
    const bool watching = on_watch && watch_lo < watch_hi;
    // Direct stores would bypass after_write, so they are allowed only while nothing observes
    // writes. `ram` stays set either way, because nothing here observes reads.
    fast_write = !write_trace && !watching;
    store_queue = fast_write ? sq : nullptr;
}

void DcMemory::report_unmapped(uint32_t addr, uint32_t size, bool is_write) {
    if (on_unmapped) {
        const sh4::HostFpScope host_mode;
        on_unmapped(addr, size, is_write);
    }
    faults.record(addr, size, is_write);
}

// Resolves an address without touching memory, but reports it when nothing is mapped there, so
// call it once per access. The order of the tests matters: P4 and the on-chip RAM are recognised
// by their full address, before the masked one selects an area.
DcMemory::Place DcMemory::decode(uint32_t addr, uint32_t size, bool is_write) {
    if (is_main_ram(addr)) return {main_ram, kMainRamSize, addr & 0xFFFFFF, nullptr, 0, false};
    const std::vector<Region>* list = &regions;
    uint32_t device_addr = addr & kPhysMask;
    if (addr >= 0xE0000000u) {
        // Byte (addr & 0x3F) of the queues: word (addr >> 2) & 15, lane addr & 3.
        if (addr <= 0xE3FFFFFFu) return {reinterpret_cast<uint8_t*>(sq), kSqBytes, addr & (kSqBytes - 1), nullptr, 0, false};
        list = &p4_regions;
        device_addr = addr;
    } else if ((addr & 0xFC000000u) == 0x7C000000u) {
        // Bit 13 selects one of two 4 KB halves: 0x7C002010 becomes 0x1000 + 0x010 = 0x1010.
        return {oc_ram, kOcRamSize, ((addr >> 13) & 1) * 0x1000 + (addr & 0xFFF), nullptr, 0, false};
    } else {
        switch (device_addr >> 26) {
        case 1:
            // Bit 24 set means the 32-bit view, whose offsets have to be rearranged to match the
            // array.
            return {vram, kVramSize, (addr & 0x01000000u) ? vram32_to_64(addr) : addr & (kVramSize - 1), nullptr,
                    0, false};
        case 0: {
            const uint32_t e = addr & 0x3FFFFFF;
            if (e <= 0x1FFFFF) return {bios, kBiosSize, e, nullptr, 0, false};
            // Offsets from 0x200000 to 0x3FFFFF; the mask repeats the flash over that range.
            if (e <= 0x3FFFFF) return {flash, kFlashSize, addr & (kFlashSize - 1), nullptr, 0, false};
            if ((addr & 0x3800000) == 0x800000) return {wave_ram, kWaveRamSize, addr & (kWaveRamSize - 1), nullptr, 0, false};
            break;
        }
        default:
            break;
        }
    }
    for (const Region& region : *list) {
        if (region.start <= device_addr && device_addr < region.end) {
            // A range mapped with a null handler ends the search, so it is reported as unmapped
            // even if a later range covers it too.
            if (region.handler == nullptr) break;
            return {nullptr, 0, 0, region.handler, device_addr, region.host_fp_mode};
        }
    }
    report_unmapped(addr, size, is_write);
    // With neither array nor handler, reads give 0 and writes are dropped.
    return {};
}

// Marks the pages of a store of at most 4 KB at `offset` of `vram`; a store
// that wraps past the end marks the last page and the first.
void DcMemory::mark_vram(uint32_t offset, uint32_t size) {
    // One bit per 4 KB page, 64 pages to a word. A 4-byte store at 0x1FFE marks pages 1 and 2; one
    // inside a single page sets the same bit twice.
    const uint32_t first = offset >> 12;
    const uint32_t last = ((offset + size - 1) & (kVramSize - 1)) >> 12;
    vram_dirty[first / 64] |= uint64_t{1} << (first % 64);
    vram_dirty[last / 64] |= uint64_t{1} << (last % 64);
    vram_dirty_any = true;
}

void DcMemory::trace_write(uint32_t addr, uint64_t value, uint32_t size) {
    // With `mask_segment`, 4-byte values lose their segment bits, so pointers to the same place
    // through different segments hash alike.
    const uint64_t v = (mask_segment && size == 4) ? (value & kPhysMask) : value;
    const uint64_t index = write_count;
    if (log_first <= index && index < log_end && on_write_log) call_diagnostic("write-log", on_write_log, index, addr, v, size);
    // Address, value and size are mixed in one after another, so the hash depends on the order of
    // the stores as well as their contents. Changing any step makes hashes from earlier runs
    // useless for comparison.
    uint64_t h = write_hash ^ (addr & kPhysMask);
    h *= kHashPrime;
    h ^= v;
    h *= kHashPrime;
    h ^= size;
    h *= kHashPrime;
    write_hash = h;
    write_count = index + 1;
}

// Both conditions are tested again because after_write comes here when either one holds. The range
// is compared with the masked address, but the callback receives the address the guest used.
void DcMemory::observe_write(uint32_t addr, uint64_t value, uint32_t size) {
    if (write_trace) trace_write(addr, value, size);
    const uint32_t p = addr & kPhysMask;
    if (watch_lo <= p && p < watch_hi && on_watch)
        call_diagnostic("watch", on_watch, addr, static_cast<uint32_t>(value), size);
}

// Kept small so that a store with the diagnostics off needs no stack frame.
inline void DcMemory::after_write(uint32_t addr, uint64_t value, uint32_t size) {
    const uint32_t p = addr & kPhysMask;
    if (write_trace || (watch_lo <= p && p < watch_hi)) [[unlikely]]
        observe_write(addr, value, size);
}

uint32_t DcMemory::read_ccn(uint32_t addr) const {
    // Drops bits 0-1 and keeps the word offset, 0x00 to 0x3C. Registers without a field of their
    // own live in `ccn`.
    const uint32_t offset = addr & 0x3C;
    switch (offset) {
    case kTra: return tra;
    case kExpevt: return expevt;
    case kIntevt: return intevt;
    case kQacr0: return qacr[0];
    case kQacr1: return qacr[1];
    default: return ccn[offset / 4];
    }
}

void DcMemory::write_ccn(uint32_t addr, uint32_t value) {
    const uint32_t offset = addr & 0x3C;
    switch (offset) {
    // Bits outside the mask are lost on the write: storing 0xFFFFFFFF here reads back as 0x3FC.
    case kTra: tra = value & kTraMask; break;
    case kExpevt: expevt = value & kEventMask; break;
    case kIntevt: intevt = value & kEventMask; break;
    case kQacr0: qacr[0] = value & kQacrMask; break;
    case kQacr1: qacr[1] = value & kQacrMask; break;
    default: ccn[offset / 4] = value; break;
    }
}

// A device access, called by guest code: the catch-up that brings the
// devices to the CPU's time (which keeps its own floating-point mode), then
// the device's own work, in the host's mode unless the device needs none.
template <typename Access>
auto DcMemory::on_device(const Place& place, Access&& access) {
    if (before_mmio) before_mmio();
    if (!place.host_fp_mode) return access();
    const sh4::HostFpScope host_mode;
    return access();
}

template <typename T>
T DcMemory::read_value(uint32_t addr) {
    const Place place = decode(addr, sizeof(T), false);
    if (place.array) return load<T>(place.array, place.array_size, place.offset);
    if (place.handler) {
        return on_device(place, [&] { return static_cast<T>(place.handler->read(place.device_addr, sizeof(T))); });
    }
    return 0;
}

template <typename T>
void DcMemory::write_value(uint32_t addr, T value) {
    const Place place = decode(addr, sizeof(T), true);
    if (place.array) {
        store<T>(place.array, place.array_size, place.offset, value);
        if (place.array == vram) mark_vram(place.offset, sizeof(T));
        // Runs after the store, so a watch callback that looks at memory sees the new value.
        after_write(addr, value, sizeof(T));
    } else if (place.handler) {
        on_device(place, [&] { place.handler->write(place.device_addr, value, sizeof(T)); });
    }
}

uint8_t DcMemory::read8(uint32_t addr) {
    // The commonest case skips building a Place; a single byte cannot run past the end, so it
    // needs no wrapping.
    if (is_main_ram(addr)) return main_ram[addr & 0xFFFFFF];
    return read_value<uint8_t>(addr);
}

uint16_t DcMemory::read16(uint32_t addr) {
    if (is_main_ram(addr)) return load<uint16_t>(main_ram, kMainRamSize, addr & 0xFFFFFF);
    return read_value<uint16_t>(addr);
}

uint32_t DcMemory::read32(uint32_t addr) {
    if (is_main_ram(addr)) return load<uint32_t>(main_ram, kMainRamSize, addr & 0xFFFFFF);
    // Only 32-bit accesses reach the CCN registers this way; other sizes look for a handler in the
    // P4 ranges.
    if (is_ccn(addr)) return read_ccn(addr);
    return read_value<uint32_t>(addr);
}

// In the 32-bit view of video memory consecutive words lie in alternate
// banks, so each half of an 8-byte access is placed on its own.
uint64_t DcMemory::read64(uint32_t addr) {
    const Place place = decode(addr, 8, false);
    if (place.array == vram && (addr & 0x01000000u)) {
        const uint64_t low = load<uint32_t>(vram, kVramSize, place.offset);
        return low | uint64_t{load<uint32_t>(vram, kVramSize, vram32_to_64(addr + 4))} << 32;
    }
    if (place.array) return load<uint64_t>(place.array, place.array_size, place.offset);
    if (place.handler) {
        return on_device(place, [&] {
            // Handlers see two 4-byte reads, low word first, both from the handler that owns the
            // first address.
            const uint64_t low = place.handler->read(place.device_addr, 4);
            return low | uint64_t{place.handler->read(place.device_addr + 4, 4)} << 32;
        });
    }
    return 0;
}

void DcMemory::write8(uint32_t addr, uint8_t value) {
    if (is_main_ram(addr)) {
        main_ram[addr & 0xFFFFFF] = value;
        after_write(addr, value, 1);
        return;
    }
    write_value<uint8_t>(addr, value);
}

void DcMemory::write16(uint32_t addr, uint16_t value) {
    if (is_main_ram(addr)) {
        store<uint16_t>(main_ram, kMainRamSize, addr & 0xFFFFFF, value);
        after_write(addr, value, 2);
        return;
    }
    write_value<uint16_t>(addr, value);
}

void DcMemory::write32(uint32_t addr, uint32_t value) {
    if (is_main_ram(addr)) {
        store<uint32_t>(main_ram, kMainRamSize, addr & 0xFFFFFF, value);
        after_write(addr, value, 4);
        return;
    }
    if (is_ccn(addr)) {
        write_ccn(addr, value);
        return;
    }
    write_value<uint32_t>(addr, value);
}

void DcMemory::write64(uint32_t addr, uint64_t value) {
    const Place place = decode(addr, 8, true);
    const auto low = static_cast<uint32_t>(value);
    const auto high = static_cast<uint32_t>(value >> 32);
    if (place.handler) {
        on_device(place, [&] {
            place.handler->write(place.device_addr, low, 4);
            place.handler->write(place.device_addr + 4, high, 4);
        });
        return;
    }
    // decode has already reported the address.
    if (!place.array) return;
    if (place.array == vram && (addr & 0x01000000u)) {
        const uint32_t second = vram32_to_64(addr + 4);
        store<uint32_t>(vram, kVramSize, place.offset, low);
        store<uint32_t>(vram, kVramSize, second, high);
        mark_vram(place.offset, 4);
        mark_vram(second, 4);
    } else {
        store<uint64_t>(place.array, place.array_size, place.offset, value);
        if (place.array == vram) mark_vram(place.offset, 8);
    }
    // An 8-byte store is observed as two 4-byte ones, low word first, so it adds 2 to the count
    // and hashes like two write32 calls.
    after_write(addr, low, 4);
    after_write(addr + 4, high, 4);
}

// Bit 5 selects the queue and bits 2-4 the word: 0xE0000024 gives index 9, word 1 of the second
// queue.
void DcMemory::sq_write32(uint32_t addr, uint32_t value) { sq[(addr >> 2) & 15] = value; }

void DcMemory::sq_flush(uint32_t addr) {
    const uint32_t queue = (addr >> 5) & 1;
    // The register supplies bits 26-28 and the address bits 5-25. With 0x0C in the register, a
    // flush at 0xE0123460 sends the second queue to 0x0C123460 in main RAM.
    const uint32_t target = (qacr[queue] << 24) | (addr & 0x03FFFFE0u);
    const uint32_t* words = &sq[queue * 8];
    // One decode serves the whole block: the target is aligned to 32 bytes, and an unmapped flush
    // is reported once, not eight times.
    const Place place = decode(target, 4, true);
    if (place.handler) {
        // A device gets all eight words in one call instead of eight separate writes.
        on_device(place, [&] { place.handler->write_block32(place.device_addr, words); });
        return;
    }
    if (!place.array) return;
    if (place.array == vram && (target & 0x01000000u)) {
        // The 32-bit view spreads the block's words over both banks.
        for (uint32_t i = 0; i < 8; ++i) {
            const uint32_t offset = vram32_to_64(target + 4 * i);
            store<uint32_t>(vram, kVramSize, offset, words[i]);
            mark_vram(offset, 4);
        }
    } else {
        for (uint32_t i = 0; i < 8; ++i)
            store<uint32_t>(place.array, place.array_size, (place.offset + 4 * i) & (place.array_size - 1), words[i]);
        if (place.array == vram) mark_vram(place.offset, 32);
    }
    // Observed only once the whole block is stored. The low five bits of `target` are zero, so the
    // OR works as an addition.
    for (uint32_t i = 0; i < 8; ++i) after_write(target | (4 * i), words[i], 4);
}

}  // namespace korvo::mem
