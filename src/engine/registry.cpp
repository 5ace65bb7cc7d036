#include "engine/registry.h"

#include <algorithm>
#include <vector>

namespace korvo {
namespace {

using registry_detail::BodySlot;
using registry_detail::body_cache;
using registry_detail::CacheSlot;
using registry_detail::kCacheSlots;
using registry_detail::lookup_cache;

constexpr size_t kContainingWalk = 1024;

struct Registry {
    std::vector<TranslatedFunction> rows;
    uint32_t interp_lo = 0, interp_hi = 0;
    std::vector<std::pair<uint32_t, uint32_t>> interp_functions;
    // Starts that also have checked rows: never cached, so a checked row
    // whose code matches memory is always seen.
    std::vector<uint32_t> checked_starts;

    // Jump-table slots that go past their question (answer_jump_slot),
    // each with the label that asks it.
    std::vector<std::pair<void**, void*>> answered_slots;

    void clear_cache() {
        std::fill(std::begin(lookup_cache), std::end(lookup_cache), CacheSlot{});
        std::fill(std::begin(body_cache), std::end(body_cache), BodySlot{});
        forget_answers();
    }
    void forget_answers() {
        for (const auto& [slot, asking] : answered_slots) *slot = asking;
        answered_slots.clear();
    }
};

// Created on first use, so static initialisers of any translation unit can register.
Registry& registry() {
    static Registry instance;
    return instance;
}

bool code_matches(const TranslatedFunction& row, uint32_t base, Memory& mem) {
    for (uint32_t i = 0; i < row.expected_length; ++i) {
        const uint32_t a = base + 2 * i;
        uint16_t word;
        if (mem.ram && is_inline_ram(a, 2)) {
            const uint8_t* p = mem.ram + (a & 0xFFFFFF);
            word = static_cast<uint16_t>(p[0] | (p[1] << 8));
        } else {
            word = mem.read16(a);
        }
        if (word != row.expected_code[i]) return false;
    }
    return true;
}

}  // namespace

void register_translated(const TranslatedFunction* rows, size_t count) {
    Registry& reg = registry();
    reg.clear_cache();
    for (size_t i = 0; i < count; ++i) {
        TranslatedFunction row = rows[i];
        row.start &= kPhysMask;
        row.end &= kPhysMask;
        reg.rows.push_back(row);
        if (row.expected_code) reg.checked_starts.push_back(row.start);
    }
    std::stable_sort(reg.rows.begin(), reg.rows.end(),
                     [](const TranslatedFunction& a, const TranslatedFunction& b) {
                         if (a.start != b.start) return a.start < b.start;
                         return a.expected_code != nullptr && b.expected_code == nullptr;
                     });
    std::sort(reg.checked_starts.begin(), reg.checked_starts.end());
}

bool is_interpreter_owned(uint32_t addr) {
    const Registry& reg = registry();
    const uint32_t a = addr & kPhysMask;
    if (reg.interp_lo != reg.interp_hi && reg.interp_lo <= a && a < reg.interp_hi) return true;
    const auto& fns = reg.interp_functions;
    if (fns.empty()) return false;
    // The range with the greatest start not above a.
    auto it = std::upper_bound(fns.begin(), fns.end(), a,
                               [](uint32_t v, const std::pair<uint32_t, uint32_t>& r) {
                                   return v < r.first;
                               });
    if (it == fns.begin()) return false;
    --it;
    // Among equal starts the list is sorted by end; the last one is consulted.
    return a < it->second;
}

namespace registry_detail {

// Zero-initialised before any static initialiser runs, and kept apart from
// the registry so a cache hit costs no guard check or indirection.
CacheSlot lookup_cache[kCacheSlots];
BodySlot body_cache[kCacheSlots];

EntryFn lookup_miss(uint32_t addr, Memory* mem, CacheSlot& slot) {
    const uint32_t a = addr & kPhysMask;
    if (is_interpreter_owned(a)) return nullptr;
    Registry& reg = registry();
    auto it = std::lower_bound(reg.rows.begin(), reg.rows.end(), a,
                               [](const TranslatedFunction& r, uint32_t v) { return r.start < v; });
    for (; it != reg.rows.end() && it->start == a; ++it) {
        if (!it->expected_code) {
            if (!std::binary_search(reg.checked_starts.begin(), reg.checked_starts.end(), a))
                slot = CacheSlot{a, it->entry};
            return it->entry;
        }
        if (mem && code_matches(*it, addr, *mem)) return it->entry;
    }
    return nullptr;
}

}  // namespace registry_detail

namespace {

// The containing-row search; `lasting` tells whether guest memory took no
// part in the answer (no checked row containing the address was examined).
const TranslatedFunction* containing_row(uint32_t pc, Memory* mem, bool& lasting) {
    const Registry& reg = registry();
    const uint32_t a = pc & kPhysMask;
    lasting = true;
    if (reg.rows.empty()) return nullptr;
    auto it = std::upper_bound(reg.rows.begin(), reg.rows.end(), a,
                               [](uint32_t v, const TranslatedFunction& r) { return v < r.start; });
    if (it == reg.rows.begin()) return nullptr;
    size_t index = static_cast<size_t>(it - reg.rows.begin());
    for (size_t walked = 0; index > 0 && walked < kContainingWalk; ++walked) {
        const TranslatedFunction& row = reg.rows[--index];
        if (row.end == 0 || row.start > a || a >= row.end) continue;
        if (!row.expected_code) return &row;
        lasting = false;
        if (mem && code_matches(row, row.start, *mem)) return &row;
    }
    return nullptr;
}

}  // namespace

const TranslatedFunction* find_containing_function(uint32_t pc, Memory* mem) {
    bool lasting;
    return containing_row(pc, mem, lasting);
}

const TranslatedFunction* find_containing_for_dispatch(uint32_t pc, Memory& mem) {
    const uint32_t a = pc & kPhysMask;
    bool lasting;
    const TranslatedFunction* row = containing_row(pc, &mem, lasting);
    if (!row || !row->resume || !lasting) return row;
    // No row may start at a: a row found there by lookup (or a checked one
    // that could match later) would take the dispatch first.
    const Registry& reg = registry();
    const auto at = std::lower_bound(reg.rows.begin(), reg.rows.end(), a,
                                     [](const TranslatedFunction& r, uint32_t v) { return r.start < v; });
    if (at == reg.rows.end() || at->start != a) {
        BodySlot& slot = body_cache[(a >> 1) & 0xFFF];
        // Filling an empty slot takes no answer away.
        if (slot.body && (slot.address != a || slot.body != row->resume)) registry().forget_answers();
        slot = BodySlot{a, row->resume};
    }
    return row;
}

bool answer_jump_slot(void** slot, uint32_t target, ResumeFn body, void* asking, void* answered) {
    if (cached_resume_body(target) != body) return false;
    registry().answered_slots.emplace_back(slot, asking);
    *slot = answered;
    return true;
}

void set_interp_range(uint32_t lo, uint32_t hi) {
    Registry& reg = registry();
    reg.interp_lo = lo & kPhysMask;
    reg.interp_hi = hi & kPhysMask;
    reg.clear_cache();
}

void set_interp_functions(std::span<const std::pair<uint32_t, uint32_t>> ranges) {
    Registry& reg = registry();
    reg.interp_functions.clear();
    for (const auto& [s, e] : ranges) {
        if (s < e) reg.interp_functions.emplace_back(s & kPhysMask, e & kPhysMask);
    }
    std::sort(reg.interp_functions.begin(), reg.interp_functions.end());
    reg.clear_cache();
}

std::span<const TranslatedFunction> registered_functions() { return registry().rows; }

}  // namespace korvo
