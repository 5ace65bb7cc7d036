// libFuzzer target for the Maple bus's descriptor walk and the devices'
// command handlers, the memory card's above all.
// Input: one flag byte (bit 0: byte order register 0, frames swapped; bit 1:
// start at the vertical blank instead of the start register; bit 2: the card
// has an image file), then the bytes RAM holds at the DMA address. Port A has
// a controller, a formatted memory card (sub-unit 0) and a vibration pack
// (sub-unit 1), port B a controller; C and D are empty. Completions run until
// no walk is in flight (a reply may land on the bus registers and start the
// next one). A card with a file must end with the file equal to its image.

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "engine/maple/bus.h"
#include "engine/maple/controller.h"
#include "engine/maple/memory_card.h"
#include "engine/maple/vibration_pack.h"
#include "engine/mem/mmio_handler.h"
#include "engine/scheduler.h"
#include "engine/system.h"

namespace {

using namespace korvo;

constexpr uint32_t kList = 0x0C000000;
constexpr size_t kMaxList = 64 * 1024;
constexpr uint32_t kRamBase = 0x0C000000;
constexpr uint32_t kRamEnd = 0x10000000;  // RAM and its mirrors in area 3
constexpr int kMaxCompletions = 8;

// The bus of the current input, behind one mapping made once.
class CurrentBus final : public mem::MmioHandler {
public:
    uint32_t read(uint32_t addr, uint32_t size) override { return bus->read(addr, size); }
    void write(uint32_t addr, uint32_t value, uint32_t size) override { bus->write(addr, value, size); }
    maple::Bus* bus = nullptr;
};

struct Machine {
    Machine() {
        sys.memory.map_mmio(maple::Bus::kBase, maple::Bus::kEnd, &current);
        // Every RAM store is remembered so the next input starts from zeros.
        sys.memory.watch_lo = kRamBase;
        sys.memory.watch_hi = kRamEnd;
        sys.memory.on_watch = [this](uint32_t addr, uint32_t, uint32_t) { touched.push_back(addr & 0xFFFFFC); };
    }
    ~Machine() {
        std::error_code ignored;
        if (!card_path.empty()) std::filesystem::remove_all(std::filesystem::path(card_path).parent_path(), ignored);
    }
    void clean() {
        for (uint32_t offset : touched) std::memset(sys.memory.main_ram + offset, 0, 4);
        touched.clear();
        sys.holly_intc.reset();
    }

    // A folder of this process's own for the card file, in memory when the
    // host has /dev/shm (every accepted write syncs the whole image).
    const std::string& card_file() {
        if (card_path.empty()) {
            const std::filesystem::path base =
                std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : std::filesystem::temp_directory_path();
            std::string pattern = (base / "korvo-maple-fuzz-XXXXXX").string();
            if (mkdtemp(pattern.data()) == nullptr) std::abort();
            card_path = pattern + "/card.bin";
        }
        return card_path;
    }

    System sys;
    CurrentBus current;
    std::vector<uint32_t> touched;
    std::string card_path;
};

bool file_matches(const std::string& path, const std::array<uint8_t, maple::kCardBytes>& image) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> bytes{std::istreambuf_iterator<char>(in), {}};
    return bytes.size() == image.size() && std::memcmp(bytes.data(), image.data(), image.size()) == 0;
}

Machine& machine() {
    static Machine m;
    return m;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    Machine& m = machine();
    const uint8_t flags = data[0];
    const size_t list_bytes = std::min(size - 1, kMaxList);
    std::memcpy(m.sys.memory.main_ram, data + 1, list_bytes);

    sched::Scheduler scheduler;
    maple::Bus bus(scheduler, m.sys.holly_intc, m.sys.memory);
    m.current.bus = &bus;
    bus.attach(0, std::make_unique<maple::Controller>());
    bus.attach(1, std::make_unique<maple::Controller>());
    auto card = std::make_unique<maple::MemoryCard>();
    card->format();
    const bool with_file = (flags & 4) != 0;
    if (with_file && !card->save_as(m.card_file())) __builtin_trap();
    maple::MemoryCard* card_view = card.get();
    bus.attach_sub_unit(0, 0, std::move(card));
    auto pack = std::make_unique<maple::VibrationPack>();
    maple::VibrationPack* pack_view = pack.get();
    pack->vibrate = [pack_view](float strength, uint32_t duration) {
        if (!(strength >= 0.0f && strength <= 1.0f) || duration > pack_view->auto_stop_ms) __builtin_trap();
    };
    bus.attach_sub_unit(0, 1, std::move(pack));
    const auto formatted = card_view->image;

    bus.write(maple::Bus::kByteOrder, (flags & 1) != 0 ? 0 : 1, 4);
    bus.write(maple::Bus::kDmaAddress, kList, 4);
    bus.write(maple::Bus::kDmaEnable, 1, 4);
    if ((flags & 2) != 0) {
        bus.write(maple::Bus::kTriggerSelect, 1, 4);
        bus.vblank();
    } else {
        bus.write(maple::Bus::kDmaStart, 1, 4);
    }
    for (int i = 0; i < kMaxCompletions; ++i) {
        const uint64_t deadline = scheduler.deadlines[bus.event];
        if (deadline == sched::Scheduler::kUnscheduled) break;
        scheduler.run_until(deadline);
    }
    // The card changes only through accepted storage writes.
    if (card_view->block_writes == 0 && card_view->image != formatted) __builtin_trap();
    if (with_file && (!file_matches(card_view->path, card_view->image) ||
                      std::filesystem::exists(card_view->path + ".tmp"))) {
        __builtin_trap();
    }

    m.current.bus = nullptr;
    std::memset(m.sys.memory.main_ram, 0, list_bytes);
    m.clean();
    return 0;
}
