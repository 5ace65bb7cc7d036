#pragma once
// Runs the SH-4 build of the real-code program on a bare memory map, in the
// interpreter or translated, answering its two Linux system calls (write and
// exit, TRAPA #0x13 with the call number in R3) through the runtime's hooks.
// Test and benchmark code only.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/context.h"
#include "engine/mem/dc_memory.h"

namespace korvo::test {

struct GuestExit {
    uint32_t status;
};

class RealcodeGuest {
public:
    static constexpr uint32_t kLoad = 0x0C010000;
    static constexpr uint32_t kStack = 0x0CFFFF00;   // top of main RAM, above the program's heap
    static constexpr uint32_t kReturn = 0x0C00FFF0;  // where a called routine returns to

    // binary: the flat image; symbols: its nm listing.
    RealcodeGuest(const std::string& binary, const std::string& symbols);

    // Loads the image afresh and clears its zeroed area.
    void reset();
    // Starts at entry with the state a Linux process starts with and runs
    // until it exits or returns to kReturn; exceptions other than the
    // program's exit propagate.
    void run(uint32_t entry, bool translated);
    // The same with another FPSCR to start with (a rounding mode, say).
    void run(uint32_t entry, bool translated, uint32_t fpscr);
    // Calls `rounds` on one thread with a big stack, where every run() it
    // makes runs in place. Guest calls are host calls, so each run() would
    // otherwise start a thread of its own; a benchmark's rounds then begin
    // on a core whose caches have never seen the guest, which a port, with
    // its one long-lived guest thread, never does.
    void on_guest_thread(const std::function<void()>& rounds);

    uint32_t symbol(const std::string& name) const;

    sh4::Context ctx{};
    mem::DcMemory mem;
    std::string output;
    bool exited = false;
    uint32_t exit_status = 0;
    uint64_t untranslated_calls = 0;

private:
    bool on_guest_thread_ = false;
    std::vector<uint8_t> image_;
    std::vector<std::pair<std::string, uint32_t>> symbols_;
};

}  // namespace korvo::test
