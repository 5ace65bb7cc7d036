/*
 * Runs a guest program from its entry point, interpreted or translated, and answers its system
 * calls on the host. The constructor loads the image and symbols, and run() then builds a new CPU
 * state, installs the hooks and executes on a thread with a large stack. The guest's exit call
 * travels as a C++ exception from the trap hook through the guest's frames back to run(), which
 * records the status. RAM, output and the count of untranslated calls carry over between runs;
 * reset() restores only the image and the zeroed area.
 */
#include "guest_runner.h"

#if defined(__linux__)
#include <pthread.h>
#endif

#include <cstdio>
#include <cstring>
#include <exception>
#include <fstream>
#include <iterator>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <type_traits>

#include "engine/runtime.h"
#include "engine/sh4/cpu_state.h"
#include "engine/sh4/interpreter.h"

namespace korvo::test {
namespace {

constexpr uint32_t kLinuxFpscr = 0x00080000;  // what a Linux process starts with: PR set
constexpr uint32_t kSyscallTrap = 0x13;
constexpr uint32_t kSysExit = 1;
constexpr uint32_t kSysWrite = 4;
constexpr uint32_t kSysExitGroup = 252;
constexpr uint32_t kStdout = 1;

class SyscallHooks final : public sh4::Hooks {
public:
    explicit SyscallHooks(RealcodeGuest& guest) : guest_(guest) {}

    void check_events(sh4::Context& ctx, Memory&) override {
        // No timed event is ever due here, so the next one is put out of reach.
        ctx.next_event = std::numeric_limits<uint64_t>::max();
    }
    // Takes the call number from R3 and arguments from R4 on, with the result in R0. A write
    // reports its full length, so the guest's output loop finishes after one call. Exit must not
    // return, hence the throw.
    void trapa(sh4::Context& ctx, Memory& mem, uint32_t imm) override {
        if (imm != kSyscallTrap) throw std::runtime_error("unexpected TRAPA #" + std::to_string(imm));
        switch (ctx.r[3]) {
        case kSysWrite:
            if (ctx.r[4] != kStdout) throw std::runtime_error("write to descriptor " + std::to_string(ctx.r[4]));
            for (uint32_t i = 0; i < ctx.r[6]; ++i) guest_.output += static_cast<char>(mem.read8(ctx.r[5] + i));
            ctx.r[0] = ctx.r[6];
            return;
        case kSysExit:
        case kSysExitGroup:
            throw GuestExit{ctx.r[4]};
        default:
            throw std::runtime_error("unexpected system call " + std::to_string(ctx.r[3]));
        }
    }
    void rte(sh4::Context&, Memory&) override { throw std::runtime_error("RTE outside a handler"); }
    // PR holds the return address of the call, so interpretation stops where the caller continues.
    void call_untranslated(sh4::Context& ctx, Memory& mem, uint32_t target) override {
        ++guest_.untranslated_calls;
        ctx.pc = target;
        sh4::InterpOptions options;
        options.call_native = true;
        sh4::interpret(ctx, mem, ctx.pr, options, nullptr);
    }
    void resume_untranslated(sh4::Context&, Memory&, uint32_t pc) override {
        char text[64];
        std::snprintf(text, sizeof text, "resume outside translated code at 0x%08x", pc);
        throw std::runtime_error(text);
    }
    bool in_interrupt() override { return false; }

private:
    RealcodeGuest& guest_;
};

#if defined(__linux__)
// Guest calls are host calls, so the guest's deepest call chain becomes host
// stack; under the sanitizers the large generated functions have frames far
// bigger than the default 8 MB allows. Runs `work` on a thread with a big
// stack (only the pages it touches are used).
template <typename Work>
void run_on_big_stack(Work&& work) {
    constexpr size_t kStackBytes = size_t{1} << 30;
    struct Job {
        std::remove_reference_t<Work>* work;
        std::exception_ptr error;
    } job{&work, nullptr};
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, kStackBytes);
    pthread_t thread;
    auto body = [](void* arg) -> void* {
        // An exception leaving a thread's start function would end the process, so it is stored in
        // the job and rethrown after the join. The job lives in the caller's frame, which the join
        // keeps alive.
        Job& j = *static_cast<Job*>(arg);
        try {
            (*j.work)();
        } catch (...) {
            j.error = std::current_exception();
        }
        return nullptr;
    };
    if (pthread_create(&thread, &attr, body, &job) != 0) {
        pthread_attr_destroy(&attr);
        // Without a new thread the work runs on the caller's own stack, and its exceptions
        // propagate directly.
        work();
        return;
    }
    pthread_attr_destroy(&attr);
    pthread_join(thread, nullptr);
    if (job.error) std::rethrow_exception(job.error);
}
#else
template <typename Work>
void run_on_big_stack(Work&& work) {
    work();
}
#endif

std::vector<uint8_t> read_file(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) throw std::runtime_error("cannot read " + path);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

}  // namespace

RealcodeGuest::RealcodeGuest(const std::string& binary, const std::string& symbols)
    : image_(read_file(binary)) {
    const std::vector<uint8_t> listing = read_file(symbols);
    std::istringstream lines(std::string(listing.begin(), listing.end()));
    std::string address, type, name;
    // Fields are split on whitespace, so each entry needs all three: "0c010000 T _start" becomes
    // _start at 0x0C010000.
    while (lines >> address >> type >> name) {
        symbols_.emplace_back(name, static_cast<uint32_t>(std::stoul(address, nullptr, 16)));
    }
    // Comes after the symbols are read, because reset() looks up the bounds of the zeroed area.
    reset();
}

// The first entry wins if a name occurs twice.
uint32_t RealcodeGuest::symbol(const std::string& name) const {
    for (const auto& [n, address] : symbols_) {
        if (n == name) return address;
    }
    throw std::runtime_error("no symbol " + name);
}

void RealcodeGuest::reset() {
    const uint32_t bss = symbol("__bss_start"), bss_end = symbol("__bss_end");
    // The mask turns a guest address into an offset in main RAM: 0x0C010000 becomes 0x10000.
    std::memcpy(mem.main_ram + (kLoad & 0xFFFFFF), image_.data(), image_.size());
    std::memset(mem.main_ram + (bss & 0xFFFFFF), 0, bss_end - bss);
    mem.update_fast_path();
}

void RealcodeGuest::run(uint32_t entry, bool translated) { run(entry, translated, kLinuxFpscr); }

void RealcodeGuest::run(uint32_t entry, bool translated, uint32_t fpscr) {
    // The hooks live in this frame, so every way out below must uninstall them first.
    SyscallHooks hooks(*this);
    set_hooks(&hooks);
    ctx = sh4::Context{};
    ctx.sr = 0x400000F0;
    sh4::write_fpscr(ctx, fpscr);
    ctx.r[15] = kStack;
    // A routine that returns from the entry lands on kReturn, the interpreter's stop address.
    ctx.pr = kReturn;
    ctx.pc = entry;
    ctx.next_event = std::numeric_limits<uint64_t>::max();
    exited = false;
    const auto body = [&] {
        if (translated) {
            run_guest(ctx, mem, entry);
        } else {
            sh4::interpret(ctx, mem, kReturn, sh4::InterpOptions{}, nullptr);
        }
    };
    try {
        if (on_guest_thread_) {
            body();
        } else {
            run_on_big_stack(body);
        }
    } catch (const GuestExit& exit) {
        exited = true;
        exit_status = exit.status;
    } catch (...) {
        set_hooks(nullptr);
        throw;
    }
    set_hooks(nullptr);
}

void RealcodeGuest::on_guest_thread(const std::function<void()>& rounds) {
    // Set before the thread starts and cleared after it is joined, so the plain bool needs no
    // lock.
    on_guest_thread_ = true;
    try {
        run_on_big_stack(rounds);
    } catch (...) {
        on_guest_thread_ = false;
        throw;
    }
    on_guest_thread_ = false;
}

}  // namespace korvo::test
