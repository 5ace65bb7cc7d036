#include "engine/mem/register_file.h"

namespace korvo::mem {

uint32_t RegisterFile::read(uint32_t addr, uint32_t) {
    // Unsigned: an address below `base` wraps to a huge index and reads 0.
    const uint32_t index = (addr - base) / 4;
    return index < words.size() ? words[index] : 0;
}

void RegisterFile::write(uint32_t addr, uint32_t value, uint32_t size) {
    const uint32_t index = (addr - base) / 4;
    if (index >= words.size()) return;
    if (size != 1 && size != 2) {
        words[index] = value;
        return;
    }
    // A lane that runs past bit 31 (a halfword at byte 3) keeps only its low byte.
    const uint32_t shift = (addr & 3) * 8;
    const uint32_t mask = (size == 1 ? 0xFFu : 0xFFFFu) << shift;
    words[index] = (words[index] & ~mask) | ((value << shift) & mask);
}

}  // namespace korvo::mem
