/*
 * Counts faulting accesses in a map keyed by address, size and direction, and prints them as
 * sorted text. Once the map is full, known keys still count up, while an access with a new key
 * raises only total and dropped.
 */
#include "engine/fault_log.h"

#include <algorithm>
#include <cstdio>

namespace korvo {

void FaultLog::record(uint32_t addr, uint32_t size, bool is_write) {
    ++total;
    // Size occupies bits 1 to 7, so it must stay below 128 to keep clear of the address. A 4-byte
    // write at 0x10 gives 0x1009.
    const uint64_t key = (uint64_t{addr} << 8) | (uint64_t{size} << 1) | (is_write ? 1u : 0u);
    if (auto it = entries.find(key); it != entries.end()) {
        ++it->second.count;
        return;
    }
    if (entries.size() < kMaxEntries) {
        entries.emplace(key, Entry{addr, size, is_write, 1});
        return;
    }
    ++dropped;
}

std::vector<FaultLog::Entry> FaultLog::sorted() const {
    std::vector<Entry> out;
    out.reserve(entries.size());
    for (const auto& [key, entry] : entries) out.push_back(entry);
    // Map order is unspecified; address, reads before writes, then size leaves no ties.
    std::sort(out.begin(), out.end(), [](const Entry& a, const Entry& b) {
        if (a.addr != b.addr) return a.addr < b.addr;
        if (a.is_write != b.is_write) return !a.is_write;
        return a.size < b.size;  // keeps the report stable from run to run
    });
    return out;
}

std::string FaultLog::report() const {
    std::string text;
    char line[96];
    for (const Entry& e : sorted()) {
        std::snprintf(line, sizeof line, "0x%08x %s%u x%llu\n", e.addr, e.is_write ? "w" : "r", e.size,
                      static_cast<unsigned long long>(e.count));
        text += line;
    }
    if (dropped != 0) {
        std::snprintf(line, sizeof line, "(%llu more unique faults not recorded)\n",
                      static_cast<unsigned long long>(dropped));
        text += line;
    }
    return text;
}

}  // namespace korvo
