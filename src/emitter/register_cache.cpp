/*
 * Prints the C++ text that keeps guest registers in host locals, and tracks for each whether only
 * the context holds its value (kContext), the local holds the same (kClean) or the local is newer
 * (kDirty). Loads are printed at the first read that needs them, stores when flush or to_context
 * asks. The steps are also recorded as events, from which replay and uses_and_defs work out their
 * effect without printing; merge_into, loads and stores fit states together where paths meet.
 */
#include "emitter/register_cache.h"

namespace korvo::emitter {

std::string local_name(unsigned reg) {
    switch (reg) {
    case kRegT: return "t";
    case kRegMach: return "mach";
    case kRegMacl: return "macl";
    case kRegGbr: return "gbr";
    case kRegPr: return "pr";
    case kRegFpul: return "fpul";
    default: return reg >= kRegFr0 ? "fr" + std::to_string(reg - kRegFr0) : "r" + std::to_string(reg);
    }
}

std::string context_field(unsigned reg) {
    if (reg < 16) return "r[" + std::to_string(reg) + "]";
    if (reg >= kRegFr0 && reg < kRegFpul) return "fr[" + std::to_string(reg - kRegFr0) + "]";
    return local_name(reg);
}

namespace {

// FR0-FR15 live in float locals, so that arithmetic chains stay in the
// host's floating-point registers; the context holds their bits.
bool is_float(unsigned reg) { return reg >= kRegFr0 && reg < kRegFpul; }

std::string load_text(unsigned reg) {
    const std::string field = "ctx." + context_field(reg);
    return local_name(reg) + " = " + (is_float(reg) ? "sh4::as_float(" + field + ")" : field) + ";";
}
std::string store_text(unsigned reg) {
    const std::string name = local_name(reg);
    return "ctx." + context_field(reg) + " = " + (is_float(reg) ? "sh4::as_bits(" + name + ")" : name) + ";";
}

}  // namespace

void RegisterCache::line(const std::string& text) {
    out_ += "        ";
    out_ += text;
    out_ += '\n';
}

std::string RegisterCache::get(unsigned reg) {
    record(RegisterEvent::kRead, reg);
    if (state_[reg] == Held::kContext) {
        line(load_text(reg));
        state_[reg] = Held::kClean;
    }
    return local_name(reg);
}

// The old value is not loaded, being replaced whole. Registers that expr uses must have been
// fetched with get before, so that their loads stand above this line.
void RegisterCache::set(unsigned reg, const std::string& expr) {
    record(RegisterEvent::kWrite, reg);
    line(local_name(reg) + " = " + expr + ";");
    state_[reg] = Held::kDirty;
}

// The register is marked dirty before the caller prints its change, so the change must come before
// the next flush: a flush in between would store the old value and mark the local clean.
std::string RegisterCache::modify(unsigned reg) {
    const std::string name = get(reg);
    record(RegisterEvent::kWrite, reg);
    state_[reg] = Held::kDirty;
    return name;
}

void RegisterCache::flush() {
    record(RegisterEvent::kStoreAll);
    for (unsigned reg = 0; reg < kCachedRegisterCount; ++reg) {
        if (state_[reg] != Held::kDirty) continue;
        line(store_text(reg));
        state_[reg] = Held::kClean;
    }
    line("ctx.cycles = cycles;");
}

// Meant for a branch that not every run takes: state_ stays as it is, because on the other path
// nothing was stored.
std::string RegisterCache::spill_text() const { return stores(state_) + "ctx.cycles = cycles; "; }

void RegisterCache::spill_unless_inline(const char* mask, const std::string& addr, unsigned size,
                                        const std::string& then) {
    spill_unless("ram_inline(" + std::string(mask) + ", " + addr + ", " + std::to_string(size) + ")", then);
}

// The ! goes directly before condition, so a compound one has to come in parentheses.
void RegisterCache::spill_unless(const std::string& condition, const std::string& then) {
    line("if (!" + condition + ") [[unlikely]] { " + spill_text() + (then.empty() ? "" : then + " ") + "}");
}

// Dirty locals are dropped without a store, so values that must survive need a flush first.
void RegisterCache::forget() {
    record(RegisterEvent::kForgetAll);
    ++forgets_;
    state_.fill(Held::kContext);
    line(reload_cycles());
}

void RegisterCache::forget(unsigned reg) {
    record(RegisterEvent::kForget, reg);
    state_[reg] = Held::kContext;
}

void RegisterCache::to_context(unsigned reg) {
    if (state_[reg] == Held::kDirty) line(store_text(reg));
    forget(reg);
}

std::string RegisterCache::reload_cycles() { return "cycles = ctx.cycles;"; }

std::string RegisterCache::declarations() {
    std::string words = "    [[maybe_unused]] uint32_t ", floats = "    [[maybe_unused]] float ";
    for (unsigned reg = 0; reg < kCachedRegisterCount; ++reg) {
        std::string& text = is_float(reg) ? floats : words;
        if (text.back() != ' ') text += ", ";
        text += local_name(reg) + " = 0";
    }
    return words + ";\n" + floats + ";\n" +
           "    [[maybe_unused]] uint64_t cycles = ctx.cycles;\n"
           "    [[maybe_unused]] uint8_t* const ram = mem.ram;\n"
           "    [[maybe_unused]] const uint64_t read_mask = ram_mask(ram);\n"
           "    [[maybe_unused]] const uint64_t write_mask = ram_mask(ram, mem.fast_write);\n";
}

std::string RegisterCache::loads(const RegisterState& from, const RegisterState& to) {
    std::string text;
    for (unsigned reg = 0; reg < kCachedRegisterCount; ++reg) {
        // A target state of kDirty needs the load too: the local may be stored later and must hold
        // the real value by then.
        if (from[reg] == Held::kContext && to[reg] != Held::kContext) text += load_text(reg) + " ";
    }
    return text;
}

std::string RegisterCache::stores(const RegisterState& state) {
    std::string text;
    for (unsigned reg = 0; reg < kCachedRegisterCount; ++reg) {
        if (state[reg] == Held::kDirty) text += store_text(reg) + " ";
    }
    return text;
}

// Follows the same transitions as the methods of RegisterCache and has to change with them.
RegisterState replay(RegisterState state, const std::vector<RegisterEvent>& events) {
    for (const RegisterEvent& e : events) {
        switch (e.kind) {
        case RegisterEvent::kRead:
            if (state[e.reg] == Held::kContext) state[e.reg] = Held::kClean;
            break;
        case RegisterEvent::kWrite: state[e.reg] = Held::kDirty; break;
        case RegisterEvent::kForget: state[e.reg] = Held::kContext; break;
        case RegisterEvent::kForgetAll: state.fill(Held::kContext); break;
        case RegisterEvent::kStoreAll:
            for (Held& h : state) {
                if (h == Held::kDirty) h = Held::kClean;
            }
            break;
        }
    }
    return state;
}

// A register is in uses when it is read before the events write or forget it: read r1, write r1,
// write r2, read r2 gives uses r1 and defs r1 and r2.
void uses_and_defs(const std::vector<RegisterEvent>& events, RegisterSet& uses, RegisterSet& defs) {
    uses.reset();
    defs.reset();
    for (const RegisterEvent& e : events) {
        switch (e.kind) {
        case RegisterEvent::kRead:
            if (!defs[e.reg]) uses.set(e.reg);
            break;
        case RegisterEvent::kWrite:
        case RegisterEvent::kForget: defs.set(e.reg); break;
        case RegisterEvent::kForgetAll: defs.set(); break;
        // Storing reads dirty locals but counts as no use; merge_into makes up for it by keeping
        // dirty registers whether live or not.
        case RegisterEvent::kStoreAll: break;
        }
    }
}

void merge_into(RegisterState& into, const RegisterState& from, const RegisterSet& live) {
    for (unsigned reg = 0; reg < kCachedRegisterCount; ++reg) {
        // On one path the local holds the only current value, so dropping it would lose that
        // value. If the other path has it in the context alone, loads prints the load it needs.
        if (into[reg] == Held::kDirty || from[reg] == Held::kDirty) {
            into[reg] = Held::kDirty;
        } else if ((into[reg] == Held::kClean || from[reg] == Held::kClean) && live[reg]) {
            into[reg] = Held::kClean;
        } else {
            // What is left is in the context on both paths, so a clean register that is not live
            // is let go rather than loaded for nothing.
            into[reg] = Held::kContext;
        }
    }
}

}  // namespace korvo::emitter
