#include "engine/runtime.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "engine/registry.h"
#include "engine/sh4/host_fp.h"

namespace korvo {
namespace {

sh4::Hooks* g_hooks = nullptr;

bool trace_nonlocal() {
    static const bool enabled = std::getenv("KORVO_TRACE_NONLOCAL") != nullptr;
    return enabled;
}

// Opened once; stays open for the rest of the process.
std::FILE* return_trace_file() {
    static std::FILE* const file = [] {
        const char* path = std::getenv("KORVO_TRACE_RETURNS");
        return path ? std::fopen(path, "w") : nullptr;
    }();
    return file;
}

std::string hex32(uint32_t value) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%08x", value);
    return buf;
}

}  // namespace

void set_hooks(sh4::Hooks* hooks) { g_hooks = hooks; }
sh4::Hooks* get_hooks() { return g_hooks; }

namespace {

// A target where no row starts: the body of a row that contains it, the
// console's hooks, or an error. Kept out of line so that the common case
// below ends in a jump to the translated entry and adds no host frame.
[[gnu::noinline]] void dispatch_without_row(sh4::Context& ctx, Memory& mem, uint32_t target) {
    // A jump table's targets come back again and again: the search's answer
    // is kept where guest memory and the interpreter's share cannot change it.
    if (ResumeFn body = cached_resume_body(target)) {
        ctx.pc = target;
        body(ctx, mem, target);
        return;
    }
    if (!is_interpreter_owned(target)) {
        const TranslatedFunction* row = find_containing_for_dispatch(target, mem);
        if (row && row->resume) {
            ctx.pc = target;
            row->resume(ctx, mem, target);
            return;
        }
    }
    if (g_hooks) {
        g_hooks->call_untranslated(ctx, mem, target);
        return;
    }
    throw std::runtime_error("untranslated call target " + hex32(target) + " from pc " +
                             hex32(ctx.pc));
}

// Everything but a hit in the lookup cache, out of line so that a hit
// saves and restores no registers.
[[gnu::noinline]] void dispatch_after_miss(sh4::Context& ctx, Memory& mem, uint32_t target) {
    registry_detail::CacheSlot& slot = registry_detail::lookup_cache[(target >> 1) & 0xFFF];
    if (EntryFn entry = registry_detail::lookup_miss(target, &mem, slot)) return entry(ctx, mem);
    dispatch_without_row(ctx, mem, target);
}

}  // namespace

// lookup_translated, with its miss taken out of line.
void dispatch_guest(sh4::Context& ctx, Memory& mem, uint32_t target) {
    if (EntryFn entry = cached_entry(target)) [[likely]] return entry(ctx, mem);
    dispatch_after_miss(ctx, mem, target);
}

void check_events(sh4::Context& ctx, Memory& mem) {
    if (g_hooks) {
        g_hooks->check_events(ctx, mem);
        return;
    }
    ctx.next_event = sh4::kNoEvent;
}

void non_local_return(sh4::Context& ctx, Memory&, uint32_t target) {
    if (trace_nonlocal()) {
        std::fprintf(stderr, "nonlocal: rts from pc 0x%08x to 0x%08x (r15 0x%08x)\n", ctx.pc,
                     target, ctx.r[15]);
    }
    ctx.pc = target;
    throw sh4::NonLocalReturn{target};
}

void resume_guest(sh4::Context& ctx, Memory& mem, uint32_t pc) {
    if (trace_nonlocal()) {
        const TranslatedFunction* row = find_containing_function(pc, &mem);
        const char* where = !row ? "untranslated"
                            : row->start == (pc & kPhysMask) ? "entry"
                                                             : "inside";
        std::fprintf(stderr, "resume: 0x%08x -> %s 0x%08x (pr 0x%08x r15 0x%08x)\n", pc, where,
                     row ? row->start : 0, ctx.pr, ctx.r[15]);
    }
    ctx.pc = pc;
    if (is_interpreter_owned(pc)) {
        resume_elsewhere(ctx, mem, pc);
        return;
    }
    if (const TranslatedFunction* row = find_containing_function(pc, &mem)) {
        if (row->start == (pc & kPhysMask)) {
            row->entry(ctx, mem);
            return;
        }
        if (row->resume) {
            row->resume(ctx, mem, pc);
            return;
        }
    }
    resume_elsewhere(ctx, mem, pc);
}

void resume_elsewhere(sh4::Context& ctx, Memory& mem, uint32_t pc) {
    if (g_hooks) {
        g_hooks->resume_untranslated(ctx, mem, pc);
        return;
    }
    throw std::runtime_error("cannot resume translated code at " + hex32(pc));
}

void run_guest(sh4::Context& ctx, Memory& mem, uint32_t entry) {
    const sh4::GuestFpScope guest_mode(ctx);
    const uint32_t pr0 = ctx.pr;
    uint32_t next;
    try {
        dispatch_guest(ctx, mem, entry);
        return;
    } catch (const sh4::NonLocalReturn& nlr) {
        next = nlr.target;
    }
    for (;;) {
        if (next == pr0) return;
        try {
            resume_guest(ctx, mem, next);
        } catch (const sh4::NonLocalReturn& nlr) {
            next = nlr.target;
            continue;
        }
        if (ctx.pr == pr0) return;
        // The resumed code returned to a host caller that is gone: continue at
        // the guest's own return address.
        next = ctx.pr;
        if (trace_nonlocal()) {
            std::fprintf(stderr,
                         "run_guest: resumed code returned (pc 0x%08x), continuing at pr 0x%08x\n",
                         ctx.pc, ctx.pr);
        }
    }
}

void raise_trapa(sh4::Context& ctx, Memory& mem, uint32_t imm) {
    if (g_hooks) {
        g_hooks->trapa(ctx, mem, imm);
        return;
    }
    throw std::runtime_error("TRAPA #" + std::to_string(imm) + " at " + hex32(ctx.pc) +
                             " (no exception model in the bare harness)");
}

bool execute_rte(sh4::Context& ctx, Memory& mem) {
    if (g_hooks) {
        const bool in_handler = g_hooks->in_interrupt();
        g_hooks->rte(ctx, mem);
        return in_handler;
    }
    const uint32_t changed = ctx.sr ^ ctx.ssr;
    if (changed & sh4::kSrRb) {
        for (int i = 0; i < 8; ++i) std::swap(ctx.r[i], ctx.r_bank[i]);
    }
    if (changed & (sh4::kSrBl | sh4::kSrImask)) ctx.next_event = 0;
    ctx.sr = ctx.ssr & sh4::kSrMask;
    ctx.t = ctx.ssr & 1;
    ctx.pc = ctx.spc;
    return false;
}

void throw_unimplemented(sh4::Context& ctx, uint16_t opcode, uint32_t pc) {
    char text[96];
    std::snprintf(text, sizeof text, "unimplemented instruction 0x%04x at 0x%08x", opcode, pc);
    ctx.pc = pc;
    throw std::runtime_error(text);
}

void trace_return(sh4::Context& ctx, Memory&, uint32_t pc) {
    std::FILE* file = return_trace_file();
    if (!file) return;
    std::fprintf(file, "%08x", pc);
    for (uint32_t reg : ctx.r) std::fprintf(file, " %08x", reg);
    std::fprintf(file, " %08x %08x\n", ctx.pr, sh4::full_sr(ctx));
}

}  // namespace korvo
