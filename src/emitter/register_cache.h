#pragma once
// Guest registers held in host locals while a block runs: loaded from the
// context on first use, written back before anything can observe them.

#include <array>
#include <cstdint>
#include <string>

namespace korvo::emitter {

enum CachedRegister : uint8_t {
    kRegT = 16,
    kRegMach,
    kRegMacl,
    kRegGbr,
    kRegPr,
    kCachedRegisterCount,
};

class RegisterCache {
public:
    explicit RegisterCache(std::string& out) : out_(out) {}

    // The local holding the register, loading it first when needed.
    std::string get(unsigned reg);
    // Assigns expr, which must already name every local it reads.
    void set(unsigned reg, const std::string& expr);
    // The local, loaded and marked as written (for reference arguments).
    std::string modify(unsigned reg);
    // Stores every written local into the context.
    void flush();
    // After a call that may change the context: the locals must be reloaded.
    void forget();
    // The same for one register that a runtime call changed in the context.
    void forget(unsigned reg);
    bool is_dirty(unsigned reg) const { return state_[reg] == kDirty; }

    void line(const std::string& text);

private:
    enum State : uint8_t { kUndeclared, kStale, kClean, kDirty };
    std::string& out_;
    std::array<State, kCachedRegisterCount> state_{};
};

std::string local_name(unsigned reg);
std::string context_field(unsigned reg);

}  // namespace korvo::emitter
