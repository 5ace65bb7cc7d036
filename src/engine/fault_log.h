#pragma once
// Distinct faulting guest accesses with their counts, bounded in size.

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace korvo {

class FaultLog {
public:
    struct Entry {
        uint32_t addr;
        uint32_t size;
        bool is_write;
        uint64_t count;
    };

    static constexpr size_t kMaxEntries = 4096;

    void record(uint32_t addr, uint32_t size, bool is_write);
    std::vector<Entry> sorted() const;
    std::string report() const;

    std::unordered_map<uint64_t, Entry> entries;
    uint64_t total = 0;
    uint64_t dropped = 0;
};

}  // namespace korvo
