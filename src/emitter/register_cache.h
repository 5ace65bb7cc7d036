#pragma once
// Guest registers held in host locals of the whole function. A register is
// either held only by the context, or by its local too (clean: both agree;
// dirty: the context is behind). Locals are written back only where
// something outside the function can look at the context: calls, returns,
// runtime calls and the slow paths of memory accesses; a call leaves every
// register in the context alone. Because nothing takes the locals' address,
// the host compiler keeps them in host registers across blocks and loops,
// where context fields would be reloaded after every guest store (a RAM
// store through a byte pointer may alias the context).

#include <array>
#include <bitset>
#include <cstdint>
#include <string>
#include <vector>

namespace korvo::emitter {

enum CachedRegister : uint8_t {
    kRegT = 16,
    kRegMach,
    kRegMacl,
    kRegGbr,
    kRegPr,
    kRegFr0,                // FR0..FR15 of the bank in use, in float locals
    kRegFpul = kRegFr0 + 16,
    kCachedRegisterCount,
};

enum class Held : uint8_t { kContext, kClean, kDirty };
using RegisterState = std::array<Held, kCachedRegisterCount>;
using RegisterSet = std::bitset<kCachedRegisterCount>;

// What a stretch of code does to the locals, in order: enough to replay its
// effect on any starting state and to know which values it reads.
struct RegisterEvent {
    enum Kind : uint8_t { kRead, kWrite, kForget, kForgetAll, kStoreAll } kind;
    uint8_t reg;
};

class RegisterCache {
public:
    RegisterCache(std::string& out, const RegisterState& in, std::vector<RegisterEvent>* events = nullptr)
        : out_(out), state_(in), events_(events) {}

    // The local holding the register, loading it first when needed.
    std::string get(unsigned reg);
    // Assigns expr, which must already name every local it reads.
    void set(unsigned reg, const std::string& expr);
    // The local, loaded and marked as written (for reference arguments).
    std::string modify(unsigned reg);
    // Stores every dirty local into the context, and the local cycle count.
    void flush();
    // The statements flush() would print, on one line, without printing them
    // or changing what is known: for a path taken only sometimes.
    std::string spill_text() const;
    // Before a memory access at the local `addr` (tested with the function's
    // `mask`): stores the dirty registers on the path where the access is
    // not served from RAM in line, since the memory call may look at them;
    // that path then goes on with `then` ("goto label;"), if given.
    void spill_unless_inline(const char* mask, const std::string& addr, unsigned size,
                             const std::string& then = {});
    // The same where `condition` fails, for a test already made.
    void spill_unless(const std::string& condition, const std::string& then = {});
    // After a call that may change the context: the locals must be reloaded.
    void forget();
    // The same for one register that a runtime call changed in the context.
    void forget(unsigned reg);
    // How many times all the locals were forgotten: code derived from them
    // (a stack frame's test) must be made again after each.
    unsigned forgets() const { return forgets_; }
    // Stores the register if dirty and lets the context alone hold it: for
    // code that works on the context's copy directly.
    void to_context(unsigned reg);
    bool is_dirty(unsigned reg) const { return state_[reg] == Held::kDirty; }
    const RegisterState& state() const { return state_; }

    void line(const std::string& text);

    // The function-wide locals, declared at the start of a function.
    static std::string declarations();
    // The statement that reloads the cycle count after a runtime call.
    static std::string reload_cycles();
    // The loads that take code in state `from` to a place that expects `to`.
    static std::string loads(const RegisterState& from, const RegisterState& to);
    // Stores of every register `state` has dirty.
    static std::string stores(const RegisterState& state);

private:
    void record(RegisterEvent::Kind kind, unsigned reg = 0) {
        if (events_) events_->push_back({kind, static_cast<uint8_t>(reg)});
    }

    std::string& out_;
    RegisterState state_;
    std::vector<RegisterEvent>* events_;
    unsigned forgets_ = 0;
};

// Replays events on a state: what the code leaves behind.
RegisterState replay(RegisterState state, const std::vector<RegisterEvent>& events);
// Registers the events read before writing or forgetting them, and those
// they write or forget.
void uses_and_defs(const std::vector<RegisterEvent>& events, RegisterSet& uses, RegisterSet& defs);
// The state where paths meet: dirty wins (a path that only has the value in
// the context loads it), a clean value is kept only when it is read later.
void merge_into(RegisterState& into, const RegisterState& from, const RegisterSet& live);

std::string local_name(unsigned reg);
std::string context_field(unsigned reg);

}  // namespace korvo::emitter
