#pragma once
// The cycle count of a translated function, kept as a countdown to the next
// event: a block's count is one subtraction, and the check after a backward
// branch tests its sign, with no load of next_event and no compare.
//
// next_event only moves in check_events, calls, runtime calls that write SR
// or run exception handlers, and the BIOS's calls; translated code takes the
// count back from the context after each of them (assigning ctx.cycles),
// which reads next_event again. Memory calls leave it alone.

#include <algorithm>
#include <cstdint>

#include "engine/context.h"

namespace korvo::generated {

class CycleCount {
public:
    explicit CycleCount(const sh4::Context& ctx) : ctx_(ctx) { load(ctx.cycles); }
    CycleCount(const CycleCount&) = delete;
    CycleCount& operator=(const CycleCount&) = delete;

    // The count as the context holds it, after anything that may have moved
    // next_event.
    CycleCount& operator=(uint64_t cycles) {
        load(cycles);
        return *this;
    }
    CycleCount& operator+=(uint32_t n) {
        left_ -= n;
        return *this;
    }
    operator uint64_t() const { return end_ - static_cast<uint64_t>(left_); }

    // cycles >= next_event.
    bool due() const { return left_ <= 0; }

private:
    // A distance beyond any run's length: it keeps left_ a signed count
    // however far next_event lies (kNoEvent included), and no function adds
    // so many cycles before it next reads the context.
    static constexpr uint64_t kFar = uint64_t{1} << 62;

    void load(uint64_t cycles) {
        const uint64_t next = ctx_.next_event;
        const uint64_t left = next > cycles ? std::min(next - cycles, kFar) : 0;
        left_ = static_cast<int64_t>(left);
        end_ = cycles + left;
    }

    const sh4::Context& ctx_;
    int64_t left_;  // cycles until next_event; due at 0 or below
    uint64_t end_;  // the count at which left_ reaches 0
};

}  // namespace korvo::generated
