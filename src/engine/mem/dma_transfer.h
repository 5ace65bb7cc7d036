#pragma once
// The DMA engines (the SH-4's DMAC, Holly's CH2-DMA and G2 DMA) move their
// words synchronously, inside the store that starts them. A word that lands
// on another engine's start register would start a second transfer inside
// the first, and so on: a guest could keep the host busy for hours inside one
// store while guest time stands still. So one transfer moves at a time; a
// start made by a transfer's own words is refused and counted in the memory
// map's fault log as a write of the start register.

#include <cstdint>

#include "engine/mem/dc_memory.h"

namespace korvo::mem {

// True when a transfer is already moving words; the start is then recorded.
inline bool refuse_nested_dma(DcMemory& memory, uint32_t start_register) {
    if (!memory.dma_moving) return false;
    memory.faults.record(start_register, 4, true);
    return true;
}

// Marks the map as moving a transfer's words, however the transfer is left.
class DmaMovingScope {
public:
    explicit DmaMovingScope(DcMemory& memory) : memory_(memory) { memory_.dma_moving = true; }
    ~DmaMovingScope() { memory_.dma_moving = false; }
    DmaMovingScope(const DmaMovingScope&) = delete;
    DmaMovingScope& operator=(const DmaMovingScope&) = delete;

private:
    DcMemory& memory_;
};

}  // namespace korvo::mem
