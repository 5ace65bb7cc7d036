/*
 * Chooses which raised interrupt source the CPU would accept, and serves guest reads and writes of
 * the priority registers. The values written to ipra and iprc give the levels that level()
 * returns, and highest_pending() weighs those against SR for the sources marked in pending. No
 * result is cached, so a register write counts from the next query.
 */
#include "engine/sh4/intc.h"

#include "engine/context.h"

namespace korvo::sh4 {
namespace {

// Indexed by Intc::Source, so the order must follow that enum.
constexpr uint32_t kIntevt[Intc::kSourceCount] = {
    0x320, 0x360, 0x3A0,                // IRL 6, 4, 2
    0x400, 0x420, 0x440,                // TMU0-2 underflow
    0x640, 0x660, 0x680, 0x6A0, 0x6C0,  // DMTE0-3, DMAE
    0x700, 0x720, 0x740, 0x760,         // SCIF ERI, RXI, BRI, TXI
};

constexpr uint32_t nibble(uint16_t reg, uint32_t shift) { return (reg >> shift) & 0xF; }

}  // namespace

uint32_t intevt_code(uint32_t source) { return source < Intc::kSourceCount ? kIntevt[source] : 0; }

uint32_t Intc::level(uint32_t source) const {
    switch (source) {
        case kIrl6: return 6;
        case kIrl4: return 4;
        case kIrl2: return 2;
        // With ipra at 0x5300, TMU0 has level 5, TMU1 level 3 and TMU2 level 0, which is never
        // accepted.
        case kTmu0: return nibble(ipra, 12);
        case kTmu1: return nibble(ipra, 8);
        case kTmu2: return nibble(ipra, 4);
        case kDmte0:
        case kDmte1:
        case kDmte2:
        case kDmte3:
        case kDmae: return nibble(iprc, 8);
        case kScifEri:
        case kScifRxi:
        case kScifBri:
        case kScifTxi: return nibble(iprc, 4);
        default: return 0;
    }
}

Intc::Pending Intc::highest_pending(uint32_t sr) const {
    Pending best{0, 0, 0, false};
    if ((sr & kSrBl) || pending == 0) return best;
    const uint32_t imask = (sr & kSrImask) >> 4;
    for (uint32_t source = 0; source < kSourceCount; ++source) {
        if (!(pending & (1u << source))) continue;
        const uint32_t lvl = level(source);
        // A level equal to IMASK is still masked: level 4 needs an IMASK of 3 or less.
        if (lvl == 0 || lvl <= imask) continue;
        if (!best.found || lvl > best.level) best = {source, kIntevt[source], lvl, true};
    }
    return best;
}

uint32_t Intc::read(uint32_t addr, uint32_t) {
    switch (addr) {
        case kIcr: return icr;
        case kIpra: return ipra;
        case kIprb: return iprb;
        case kIprc: return iprc;
        default: return 0;
    }
}

void Intc::write(uint32_t addr, uint32_t value, uint32_t) {
    switch (addr) {
        case kIcr: icr = static_cast<uint16_t>(value & kIcrWriteMask); break;
        case kIpra: ipra = static_cast<uint16_t>(value); break;
        case kIprb: iprb = static_cast<uint16_t>(value & kIprbWriteMask); break;
        case kIprc: iprc = static_cast<uint16_t>(value); break;
        default: break;
    }
}

}  // namespace korvo::sh4
