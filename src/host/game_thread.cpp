#include "host/game_thread.h"

#include <chrono>
#include <cstdio>
#include <exception>
#include <system_error>
#include <thread>

#include "engine/runtime.h"
#include "engine/sh4/interpreter.h"
#include "engine/system.h"
#include "host/crash_filter.h"
#include "host/game_config.h"
#include "host/profiler.h"
#include "host/thread_cpu.h"

namespace korvo::host {
namespace {

// Read after the game thread was joined, or on the thread that ran the body.
std::atomic<uint64_t> measured_amount{0};
std::atomic<ThreadCpu::Unit> measured_unit{ThreadCpu::Unit::kNone};

void run_interpreted(RunContext& c) {
    System& sys = c.system;
    sys.interpret_handlers = true;
    sh4::InterpOptions options;
    options.call_native = false;
    options.native_lo = System::kBiosEntryLo;
    options.native_hi = System::kBiosEntryHi;
    options.catch_non_local = false;
    options.max_instructions = 0;
    sys.ctx.pc = c.config.entry;
    for (;;) {
        try {
            // Stopped at the return: the context holds the returning instruction.
            if (sh4::interpret(sys.ctx, sys.memory, c.return_address, options, nullptr) == sh4::kInterpReachedStop) {
                sys.ctx.pc = c.return_address;
            }
            return;
        } catch (const sh4::NonLocalReturn& jump) {
            if (jump.target == 0) return;
            sys.ctx.pc = jump.target;
        }
    }
}

// Stops the profiler and takes the thread's measure on every way out.
struct RunEnd {
    bool profiling;
    ~RunEnd() {
        const ThreadCpu use = measure_thread_cpu();
        measured_amount.store(use.amount);
        measured_unit.store(use.unit);
        if (profiling) stop_profiler();
    }
};

}  // namespace

void game_thread_main(RunContext& c) {
    const bool profiling = !c.profile_path.empty();
    if (profiling) start_profiler(c.profile_path, c.profile_interval);
    RunEnd end{profiling};
    try {
        if (c.interpret) {
            run_interpreted(c);
        } else {
            run_guest(c.system.ctx, c.system.memory, c.config.entry);
            // The context keeps the last pc translated code stored (a call
            // or a time check); the guest stopped where the entry returned to.
            c.system.ctx.pc = c.return_address;
        }
    } catch (const StopRun& stop) {
        c.reason = stop.reason;
    } catch (const std::exception& e) {
        c.reason = kReasonFault;
        std::fprintf(stderr, "fault: %s (hooks at fault: %p, system: %p)\n", e.what(),
                     static_cast<void*>(get_hooks()), static_cast<void*>(&c.system));
        c.exit_code = 1;
    }
}

ThreadCpu game_thread_cpu() { return {measured_unit.load(), measured_amount.load()}; }

bool run_on_game_thread(RunContext& context, void (*pump)(void*), void* pump_data, std::string& error) {
    std::atomic<bool> done{false};
    std::thread thread;
    try {
        thread = std::thread([&context, &done] {
            prepare_thread_for_crash_reports();
            game_thread_main(context);
            done.store(true);
        });
    } catch (const std::system_error& e) {
        error = e.what();
        return false;
    }
    while (!done.load()) {
        if (pump != nullptr) {
            pump(pump_data);
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    thread.join();
    return true;
}

}  // namespace korvo::host
