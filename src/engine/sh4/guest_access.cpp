/*
 * Forwards guest accesses to Memory through plain functions, giving the inline sequences one
 * out-of-line call for each slow path.
 */
#include "engine/sh4/guest_access.h"

namespace korvo {

uint16_t mem_read16(Memory& mem, uint32_t a) { return mem.read16(a); }
uint32_t mem_read32(Memory& mem, uint32_t a) { return mem.read32(a); }
void mem_write16(Memory& mem, uint32_t a, uint16_t value) { mem.write16(a, value); }
void mem_write32(Memory& mem, uint32_t a, uint32_t value) { mem.write32(a, value); }

}  // namespace korvo
