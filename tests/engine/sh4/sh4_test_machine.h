#pragma once
// A guest memory over a plain buffer and a context, for interpreter tests.
// The memory counts the calls that reach its operations, so tests can tell
// the inline paths from the slow ones.

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "engine/context.h"
#include "engine/memory.h"
#include "engine/runtime.h"
#include "engine/sh4/cpu_state.h"
#include "engine/sh4/interpreter.h"

namespace korvo::sh4::test {

class BufferMemory final : public Memory {
public:
    BufferMemory() : bytes_(0x1000000 + 8, 0) {
        ram = bytes_.data();
        fast_write = true;
    }
    uint8_t read8(uint32_t a) override { ++slow_reads; return static_cast<uint8_t>(load(a, 1)); }
    uint16_t read16(uint32_t a) override { ++slow_reads; return static_cast<uint16_t>(load(a, 2)); }
    uint32_t read32(uint32_t a) override { ++slow_reads; return static_cast<uint32_t>(load(a, 4)); }
    uint64_t read64(uint32_t a) override { ++slow_reads; return load(a, 8); }
    void write8(uint32_t a, uint8_t v) override { ++slow_writes; store(a, v, 1); }
    void write16(uint32_t a, uint16_t v) override { ++slow_writes; store(a, v, 2); }
    void write32(uint32_t a, uint32_t v) override { ++slow_writes; store(a, v, 4); }
    void write64(uint32_t a, uint64_t v) override { ++slow_writes; store(a, v, 8); }
    void sq_write32(uint32_t a, uint32_t v) override { queue[(a >> 2) & 15] = v; }
    void sq_flush(uint32_t a) override { flushes.push_back(a); }

    // Guest RAM is the 16 MB buffer wherever the address points (tests use area 3).
    void put16(uint32_t a, uint16_t v) { std::memcpy(&bytes_[a & 0xFFFFFF], &v, 2); }
    void put32(uint32_t a, uint32_t v) { std::memcpy(&bytes_[a & 0xFFFFFF], &v, 4); }
    uint8_t get8(uint32_t a) const { return bytes_[a & 0xFFFFFF]; }
    uint16_t get16(uint32_t a) const { uint16_t v; std::memcpy(&v, &bytes_[a & 0xFFFFFF], 2); return v; }
    uint32_t get32(uint32_t a) const { uint32_t v; std::memcpy(&v, &bytes_[a & 0xFFFFFF], 4); return v; }

    int slow_reads = 0;
    int slow_writes = 0;
    uint32_t queue[16] = {};
    std::vector<uint32_t> flushes;

private:
    uint64_t load(uint32_t a, size_t size) const {
        uint64_t v = 0;
        std::memcpy(&v, &bytes_[a & 0xFFFFFF], size);
        return v;
    }
    void store(uint32_t a, uint64_t v, size_t size) {
        // The tail bytes past 16 MB stand for the wrap to offset 0.
        std::memcpy(&bytes_[a & 0xFFFFFF], &v, size);
    }
    std::vector<uint8_t> bytes_;
};

constexpr uint32_t kCode = 0x8C010000;

// Context in its reset state, code loaded at kCode.
struct Machine {
    Machine() {
        ctx.sr = 0x700000F0;
        write_fpscr(ctx, 0x00040001);
        ctx.next_event = kNoEvent;
        ctx.pc = kCode;
    }
    void load(uint32_t addr, std::initializer_list<uint16_t> words) {
        for (uint16_t word : words) {
            mem.put16(addr, word);
            addr += 2;
        }
    }
    void load(std::initializer_list<uint16_t> words) { load(kCode, words); }
    // A runaway test program ends at a generous instruction limit.
    int run(uint32_t stop_pc, InterpOptions options = {}) {
        if (options.max_instructions == 0) options.max_instructions = 1000000;
        return interpret(ctx, mem, stop_pc, options, &stats);
    }

    Context ctx{};
    BufferMemory mem;
    InterpStats stats;
};

// Installs hooks for one test and removes them again.
class ScopedHooks {
public:
    explicit ScopedHooks(Hooks* hooks) { set_hooks(hooks); }
    ~ScopedHooks() { set_hooks(nullptr); }
    ScopedHooks(const ScopedHooks&) = delete;
    ScopedHooks& operator=(const ScopedHooks&) = delete;
};

// Hooks that record what the interpreter asks of the console.
class RecordingHooks : public Hooks {
public:
    void check_events(Context& ctx, Memory&) override {
        event_pcs.push_back(ctx.pc);
        event_cycles.push_back(ctx.cycles);
        ctx.next_event = next_event_after_check;
    }
    void trapa(Context& ctx, Memory&, uint32_t imm) override {
        trapas.push_back(imm);
        trapa_pcs.push_back(ctx.pc);
    }
    void rte(Context& ctx, Memory&) override {
        ctx.pc = ctx.spc;
        write_sr(ctx, ctx.ssr);
    }
    void call_untranslated(Context&, Memory&, uint32_t) override {}
    void resume_untranslated(Context&, Memory&, uint32_t) override {}
    bool in_interrupt() override { return inside_handler; }

    std::vector<uint32_t> event_pcs;
    std::vector<uint64_t> event_cycles;
    std::vector<uint32_t> trapas;
    std::vector<uint32_t> trapa_pcs;
    uint64_t next_event_after_check = kNoEvent;
    bool inside_handler = false;
};

}  // namespace korvo::sh4::test
