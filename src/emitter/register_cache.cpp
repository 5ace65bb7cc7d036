#include "emitter/register_cache.h"

namespace korvo::emitter {

std::string local_name(unsigned reg) {
    switch (reg) {
    case kRegT: return "t";
    case kRegMach: return "mach";
    case kRegMacl: return "macl";
    case kRegGbr: return "gbr";
    case kRegPr: return "pr";
    default: return "r" + std::to_string(reg);
    }
}

std::string context_field(unsigned reg) {
    return reg < 16 ? "r[" + std::to_string(reg) + "]" : local_name(reg);
}

void RegisterCache::line(const std::string& text) {
    out_ += "        ";
    out_ += text;
    out_ += '\n';
}

std::string RegisterCache::get(unsigned reg) {
    const std::string name = local_name(reg);
    if (state_[reg] == kUndeclared) {
        line("uint32_t " + name + " = ctx." + context_field(reg) + ";");
        state_[reg] = kClean;
    } else if (state_[reg] == kStale) {
        line(name + " = ctx." + context_field(reg) + ";");
        state_[reg] = kClean;
    }
    return name;
}

void RegisterCache::set(unsigned reg, const std::string& expr) {
    const std::string name = local_name(reg);
    line((state_[reg] == kUndeclared ? "uint32_t " : "") + name + " = " + expr + ";");
    state_[reg] = kDirty;
}

std::string RegisterCache::modify(unsigned reg) {
    const std::string name = get(reg);
    state_[reg] = kDirty;
    return name;
}

void RegisterCache::store_registers() {
    for (unsigned reg = 0; reg < kCachedRegisterCount; ++reg) {
        if (state_[reg] != kDirty) continue;
        line("ctx." + context_field(reg) + " = " + local_name(reg) + ";");
        state_[reg] = kClean;
    }
}

void RegisterCache::flush() {
    store_registers();
    line("ctx.cycles = cycles;");
}

std::string RegisterCache::spill_text() const {
    std::string text;
    for (unsigned reg = 0; reg < kCachedRegisterCount; ++reg) {
        if (state_[reg] == kDirty) text += "ctx." + context_field(reg) + " = " + local_name(reg) + "; ";
    }
    return text + "ctx.cycles = cycles; ";
}

void RegisterCache::forget() {
    for (State& s : state_) {
        if (s != kUndeclared) s = kStale;
    }
    line(reload_cycles());
}

void RegisterCache::forget(unsigned reg) {
    if (state_[reg] != kUndeclared) state_[reg] = kStale;
}

std::string RegisterCache::reload_cycles() { return "cycles = ctx.cycles;"; }

std::string RegisterCache::declarations() {
    return "    [[maybe_unused]] uint64_t cycles = ctx.cycles;\n"
           "    [[maybe_unused]] const uint8_t* const ram = mem.ram;\n"
           "    [[maybe_unused]] uint8_t* const ram_w = mem.fast_write ? mem.ram : nullptr;\n";
}

}  // namespace korvo::emitter
