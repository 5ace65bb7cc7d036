#pragma once
// Guest registers held in host locals while a block runs: loaded from the
// context on first use, written back at the block's end and before anything
// can observe them. The cycle count and the RAM pointers are locals of the
// whole function (declarations()): a value that every block holds for a
// short while keeps host registers free, where locals that live through the
// whole function would be spilled.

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
    // Stores every written local into the context, and the local cycle count.
    void flush();
    // The same without the cycle count: at the end of a block.
    void store_registers();
    // The statements flush() would print, on one line, without printing them
    // or changing what is known: for a path taken only sometimes.
    std::string spill_text() const;
    // After a call that may change the context: the locals must be reloaded.
    void forget();
    // The same for one register that a runtime call changed in the context.
    void forget(unsigned reg);
    // The function-wide locals, declared at the start of a function.
    static std::string declarations();
    // The statement that reloads the cycle count after a runtime call.
    static std::string reload_cycles();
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
