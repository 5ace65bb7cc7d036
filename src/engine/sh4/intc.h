#pragma once
// The SH-4's on-chip interrupt controller: one level-sensitive line per
// source, the priority registers, and the choice of the interrupt the CPU
// accepts under SR.

#include <cstdint>

#include "engine/mem/mmio_handler.h"

namespace korvo::sh4 {

class Intc final : public mem::MmioHandler {
public:
    // P4 registers.
    static constexpr uint32_t kBase = 0xFFD00000;
    static constexpr uint32_t kEnd = 0xFFD00010;
    static constexpr uint32_t kIcr = 0xFFD00000;
    static constexpr uint32_t kIpra = 0xFFD00004;
    static constexpr uint32_t kIprb = 0xFFD00008;
    static constexpr uint32_t kIprc = 0xFFD0000C;
    // NMI level, NMI edge, NMI block mode and IRL mode: stored only.
    static constexpr uint16_t kIcrWriteMask = 0b1100'0011'1000'0000;
    static constexpr uint16_t kIprbWriteMask = 0b1111'1111'1111'0000;

    // Sources in scan order; a lower number wins among equal levels.
    enum Source : uint32_t {
        kIrl6 = 0,  // Holly's level-6 request
        kIrl4 = 1,
        kIrl2 = 2,
        kTmu0 = 3,  // timer underflows
        kTmu1 = 4,
        kTmu2 = 5,
        kDmte0 = 6,  // DMA channel ends
        kDmte1 = 7,
        kDmte2 = 8,
        kDmte3 = 9,
        kDmae = 10,  // DMA address error
        kScifEri = 11,
        kScifRxi = 12,
        kScifBri = 13,
        kScifTxi = 14,
        kSourceCount = 15,
    };

    struct Pending {
        uint32_t source;
        uint32_t intevt;
        uint32_t level;
        bool found;
    };

    void set_pending(uint32_t source, bool on) {
        pending = on ? pending | (1u << source) : pending & ~(1u << source);
    }
    // The interrupt the CPU accepts under `sr` (the full SR); changes nothing.
    Pending highest_pending(uint32_t sr) const;
    // Priority level of a source from the fixed IRL levels and the IPRs.
    uint32_t level(uint32_t source) const;

    uint32_t read(uint32_t addr, uint32_t size) override;
    bool needs_host_fp_mode() const override { return false; }
    void write(uint32_t addr, uint32_t value, uint32_t size) override;

    uint16_t ipra = 0;
    uint16_t iprb = 0;
    uint16_t iprc = 0;
    uint16_t icr = 0;
    uint32_t pending = 0;  // bit n: source n is raised
};

// The INTEVT code the CPU reports for a source.
uint32_t intevt_code(uint32_t source);

}  // namespace korvo::sh4
