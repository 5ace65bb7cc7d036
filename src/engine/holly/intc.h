#pragma once
// Holly's interrupt controller: the devices' requests in three status words
// (normal, external, error), routed by one set of masks per level to the
// SH-4's external interrupt levels 6, 4 and 2.

#include <cstdint>

#include "engine/mem/mmio_handler.h"

namespace korvo::sh4 {
class Intc;
}

namespace korvo::holly {

// Interrupt bit numbers as raise() and clear() take them: 0-31 ISTNRM,
// 32-63 ISTEXT, 64-95 ISTERR.
namespace irq {
constexpr uint32_t kRenderDoneVideo = 0;  // raised 2, 1, 0 when a render ends
constexpr uint32_t kRenderDoneIsp = 1;
constexpr uint32_t kRenderDoneTsp = 2;
constexpr uint32_t kVblankIn = 3;
constexpr uint32_t kVblankOut = 4;
constexpr uint32_t kHblank = 5;
constexpr uint32_t kYuvDone = 6;
constexpr uint32_t kOpaqueListDone = 7;
constexpr uint32_t kOpaqueModListDone = 8;
constexpr uint32_t kTransListDone = 9;
constexpr uint32_t kTransModListDone = 10;
constexpr uint32_t kMapleDmaDone = 12;
constexpr uint32_t kGdromDmaDone = 14;
constexpr uint32_t kG2DmaDone0 = 15;  // channels 0-3: 15-18
constexpr uint32_t kCh2DmaDone = 19;
constexpr uint32_t kPunchThroughListDone = 21;
constexpr uint32_t kAica = 32 + 1;
constexpr uint32_t kG2DmaRefused = 64 + 15;
}  // namespace irq

class Intc final : public mem::MmioHandler {
public:
    // Physical registers.
    static constexpr uint32_t kBase = 0x005F6900;
    static constexpr uint32_t kEnd = 0x005F6940;
    static constexpr uint32_t kIstnrm = 0x005F6900;
    static constexpr uint32_t kIstext = 0x005F6904;
    static constexpr uint32_t kIsterr = 0x005F6908;
    static constexpr uint32_t kIml2nrm = 0x005F6910;
    static constexpr uint32_t kIml2ext = 0x005F6914;
    static constexpr uint32_t kIml2err = 0x005F6918;
    static constexpr uint32_t kIml4nrm = 0x005F6920;
    static constexpr uint32_t kIml4ext = 0x005F6924;
    static constexpr uint32_t kIml4err = 0x005F6928;
    static constexpr uint32_t kIml6nrm = 0x005F6930;
    static constexpr uint32_t kIml6ext = 0x005F6934;
    static constexpr uint32_t kIml6err = 0x005F6938;
    // A read of ISTNRM shows the other two words as summary bits.
    static constexpr uint32_t kIstnrmStored = 0x3FFFFFFF;
    static constexpr uint32_t kExtSummary = 1u << 30;
    static constexpr uint32_t kErrSummary = 1u << 31;

    explicit Intc(sh4::Intc& cpu_intc) : cpu_intc(cpu_intc) {}

    void reset();
    void raise(uint32_t bit);
    void clear(uint32_t bit);
    bool test(uint32_t bit) const;
    // Recomputes the three level requests from status and masks.
    void update_irl();

    uint32_t read(uint32_t addr, uint32_t size) override;
    bool needs_host_fp_mode() const override { return false; }
    void write(uint32_t addr, uint32_t value, uint32_t size) override;

    uint32_t istnrm = 0;
    uint32_t istext = 0;
    uint32_t isterr = 0;
    uint32_t iml2nrm = 0, iml2ext = 0, iml2err = 0;
    uint32_t iml4nrm = 0, iml4ext = 0, iml4err = 0;
    uint32_t iml6nrm = 0, iml6ext = 0, iml6err = 0;
    sh4::Intc& cpu_intc;

private:
    uint32_t& status_word(uint32_t bit);
    uint32_t* reg(uint32_t addr);
};

}  // namespace korvo::holly
