#pragma once
// The PowerVR2 as the guest sees it: the register file, the tile
// accelerator's input FIFO, the YUV converter and the direct texture path.
// It does not draw: it collects the TA parameters of a frame, counts them per
// list, raises the end-of-list interrupts and, on a start-render write, hands
// the words to the host and raises render-done in guest time.

#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <span>

#include "engine/mem/mmio_handler.h"

namespace korvo::sched {
class Scheduler;
}
namespace korvo::holly {
class Intc;
}
namespace korvo::mem {
class DcMemory;
}

namespace korvo::pvr {

class Spg;

// Counts of one list type since the last TA front reset.
struct ListStats {
    uint32_t polygons;  // polygon headers on an even list
    uint32_t sprites;
    uint32_t modvols;   // headers on an odd list
    uint32_t vertices;
    uint32_t params;    // parameters of types 1, 2, 4, 5 and 7
    uint32_t ends;
};

// The TA parameters collected since the last TA front reset, eight words
// each. The storage is allocated once, at the size of video memory: a guest
// that never initialises its lists would otherwise grow it without end. Pages
// are touched only as words arrive, and a reset keeps them.
class TaWords {
public:
    static constexpr size_t kCapacity = 0x800000 / 4;

    TaWords() : words_(new uint32_t[kCapacity]) {}

    // Appends one parameter; false (nothing stored) when it does not fit.
    bool append(const uint32_t* param) {
        if (size_ > kCapacity - 8) return false;
        std::memcpy(words_.get() + size_, param, 8 * sizeof(uint32_t));
        size_ += 8;
        return true;
    }
    void clear() { size_ = 0; }
    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    const uint32_t* begin() const { return words_.get(); }
    const uint32_t* end() const { return words_.get() + size_; }
    uint32_t operator[](size_t i) const { return words_[i]; }
    std::span<const uint32_t> span() const { return {words_.get(), size_}; }

private:
    std::unique_ptr<uint32_t[]> words_;
    size_t size_ = 0;
};

class Core final : public mem::MmioHandler {
public:
    // The two mapped ranges (physical, end exclusive).
    static constexpr uint32_t kRegBase = 0x005F8000;
    static constexpr uint32_t kRegEnd = 0x005FA000;
    static constexpr uint32_t kAreaBase = 0x10000000;
    static constexpr uint32_t kAreaEnd = 0x12000000;
    // Areas inside the second range, told apart by these masks.
    static constexpr uint32_t kFifoAreaMask = 0xFF800000;
    static constexpr uint32_t kTaFifo = 0x10000000;
    static constexpr uint32_t kYuvFifo = 0x10800000;
    static constexpr uint32_t kTextureAreaMask = 0xFF000000;
    static constexpr uint32_t kTexturePath = 0x11000000;
    // Where the YUV converter and the texture path write: the 64-bit view.
    static constexpr uint32_t kVram64 = 0x04000000;

    // Register offsets from kRegBase.
    static constexpr uint32_t kId = 0x000;
    static constexpr uint32_t kRevision = 0x004;
    static constexpr uint32_t kSoftReset = 0x008;
    static constexpr uint32_t kStartRender = 0x014;
    static constexpr uint32_t kFbRCtrl = 0x044;
    static constexpr uint32_t kFbRSof1 = 0x050;
    static constexpr uint32_t kFbRSof2 = 0x054;
    static constexpr uint32_t kFbWSof1 = 0x060;
    static constexpr uint32_t kFbWSof2 = 0x064;
    static constexpr uint32_t kTaIspBase = 0x128;
    static constexpr uint32_t kTaNextOpb = 0x134;
    static constexpr uint32_t kTaItpCurrent = 0x138;
    static constexpr uint32_t kTaListInit = 0x144;
    static constexpr uint32_t kTaYuvTexBase = 0x148;
    static constexpr uint32_t kTaYuvTexCtrl = 0x14C;
    static constexpr uint32_t kTaYuvTexCnt = 0x150;
    static constexpr uint32_t kTaListCont = 0x160;
    static constexpr uint32_t kTaNextOpbInit = 0x164;
    // The sync generator's registers inside the block.
    static constexpr uint32_t kSpgFirst = 0x005F80C8;
    static constexpr uint32_t kSpgLast = 0x005F80E3;
    static constexpr uint32_t kSpgStatus = 0x005F810C;

    static constexpr uint32_t kChipId = 0x17FD11DB;
    static constexpr uint32_t kChipRevision = 0x00000011;
    static constexpr uint32_t kSoftResetTa = 1u << 0;
    static constexpr uint32_t kPixelClock27Mhz = 1u << 23;  // in FB_R_CTRL
    static constexpr uint32_t kListInitStart = 1u << 31;
    static constexpr uint32_t kFrameAddressMask = 0x00FFFFFC;
    static constexpr uint32_t kWriteAddressMask = 0x01FFFFFC;
    static constexpr uint32_t kYuvBaseMask = 0x00FFFFF8;

    static constexpr uint32_t kRegWords = 2048;
    static constexpr uint32_t kParamWords = 8;
    static constexpr uint32_t kParamBytes = 32;
    static constexpr uint32_t kListTypes = 5;
    static constexpr uint32_t kNoList = 7;
    static constexpr uint32_t kYuvMacroblockBytes = 384;
    static constexpr size_t kMaxTaWords = TaWords::kCapacity;

    static constexpr uint64_t kRenderBaseCycles = 200'000;
    static constexpr uint64_t kRenderCyclesPerWord = 4;

    // Parameter types (bits 29-31 of the parameter control word).
    enum ParamType : uint32_t {
        kEndOfList = 0,
        kUserTileClip = 1,
        kObjectListSet = 2,
        kPolygon = 4,  // or modifier volume, on an odd list
        kSprite = 5,
        kVertex = 7,
    };

    // What the next 32-byte parameter is.
    enum Continuation : uint32_t {
        kNoObject = 0,
        kVertex32 = 1,         // polygon with 32-byte vertices
        kVertex64 = 2,         // polygon or sprite with 64-byte vertices
        kModVolume = 3,        // 64-byte modifier-volume parameters
        kHeader2ndVertex32 = 4,
        kHeader2ndVertex64 = 5,
        kVertex2nd = 6,
        kModVolume2nd = 7,
    };

    Core(sched::Scheduler& scheduler, holly::Intc& holly_intc, Spg& spg, mem::DcMemory& memory);
    Core(const Core&) = delete;
    Core& operator=(const Core&) = delete;

    uint32_t read(uint32_t addr, uint32_t size) override;
    void write(uint32_t addr, uint32_t value, uint32_t size) override;
    void write_block32(uint32_t addr, const uint32_t* words) override;

    void start_render();
    void render_done();
    void reset_ta();

    // The TA front, returned to its initial state by reset_ta.
    std::function<void(uint32_t list)> on_list_end;
    std::array<ListStats, kListTypes> list_stats{};
    uint64_t ta_chunks = 0;
    uint64_t ta_ignored = 0;
    uint32_t open_list = kNoList;
    TaWords ta_words;
    uint32_t continuation = kNoObject;

    // Parameters tracked but not kept in `ta_words`, which was full.
    uint64_t ta_overflow = 0;

    std::function<void()> on_first_ta_data;
    std::function<void(std::span<const uint32_t> words)> on_render;
    uint64_t renders = 0;
    uint64_t renders_done = 0;
    uint64_t frame_swaps = 0;
    uint64_t yuv_words = 0;
    uint64_t texture_words = 0;
    uint64_t list_inits = 0;
    uint64_t render_base_cycles = kRenderBaseCycles;
    uint64_t render_cycles_per_word = kRenderCyclesPerWord;
    std::array<uint8_t, kYuvMacroblockBytes> yuv_buffer{};
    uint32_t yuv_bytes = 0;
    uint32_t yuv_macroblock = 0;
    sched::Scheduler& scheduler;
    holly::Intc& holly_intc;
    Spg& spg;
    mem::DcMemory& memory;
    std::array<uint32_t, kRegWords> regs{};
    std::array<uint32_t, kParamWords> fifo{};
    int32_t render_event = -1;
    bool first_ta_seen = false;

private:
    uint32_t& reg(uint32_t offset) { return regs[offset / 4]; }
    void write_register(uint32_t addr, uint32_t value, uint32_t size);
    void parameter(const uint32_t* words);
    void track_parameter(const uint32_t* words);
    void track_header(uint32_t pcw, uint32_t list);
    void yuv_write(uint32_t value);
    void convert_macroblock();
    void restart_yuv();
};

}  // namespace korvo::pvr
