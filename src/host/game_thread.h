#pragma once
// The run itself: the body that enters the guest and records how the run
// ended, the exception the host's hooks end a run with, and the choice of
// thread it runs on.

#include <atomic>
#include <cstdint>
#include <string>

#include "engine/registry.h"
#include "host/thread_cpu.h"

namespace korvo {
class System;
}

namespace korvo::host {

struct GameConfig;

// Thrown by the host's hooks on the guest's thread to end the run; the
// reason is a static text.
struct StopRun {
    const char* reason;
};

constexpr const char* kReasonReturned = "returned from the entry function";
constexpr const char* kReasonFault = "fault";

struct RunContext {
    const std::string& profile_path;
    const uint32_t& profile_interval;
    const bool& interpret;
    System& system;
    const GameConfig& config;
    const TranslatedFunction* entry_row;
    const char*& reason;
    int& exit_code;
    // Where the entry function returns to (the interpreter stops there).
    uint32_t return_address = 0;
};

// Runs the guest to the end of the run on the calling thread.
void game_thread_main(RunContext& context);

// The host CPU use of the thread that last ran game_thread_main, as its
// platform measures it; kNone before a run.
ThreadCpu game_thread_cpu();

// Runs game_thread_main on a new thread and waits for it, calling `pump`
// between waits (a window's event pump); false with the platform's reason
// when the thread could not be started.
bool run_on_game_thread(RunContext& context, void (*pump)(void*), void* pump_data, std::string& error);

}  // namespace korvo::host
