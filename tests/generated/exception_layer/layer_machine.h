#pragma once
// The console with the PowerVR core, the DMA controller and the system block
// mapped as the host maps them, the layer program loaded at 0x8C1C0000, and
// a log of every store and every access to those devices. The same
// scenario runs on one machine translated and on another interpreted, and
// the two are compared.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/holly/sysblock.h"
#include "engine/pvr/core.h"
#include "engine/sh4/dmac.h"
#include "engine/system.h"
#include "guest_harness.h"

namespace korvo::test {

// Addresses in the layer program (programs/layer_program.s).
namespace layer {
constexpr uint32_t kLoad = 0x8C1C0000;
constexpr uint32_t kStart = 0x0C1C0000;
constexpr uint32_t kFeedTa = 0x0C1C0100;
constexpr uint32_t kHollyInterrupt = 0x8C1C0200;
constexpr uint32_t kRecordHandler = 0x8C1C0300;
constexpr uint32_t kNestedOuter = 0x8C1C0380;
constexpr uint32_t kNestedInner = 0x8C1C03C0;
constexpr uint32_t kChunks = 0x8C1C1000;
constexpr uint32_t kResults = 0x8C1C2000;
constexpr uint32_t kEndCalls = 0x8C1C2050;
constexpr uint32_t kEndStarted = 0x8C1C2054;
constexpr uint32_t kResultWord = 0x8C1C2070;
constexpr uint32_t kRecord = 0x8C1C2080;
constexpr uint32_t kNestLog = 0x8C1C20C0;
constexpr uint32_t kModeWord = 0x8C1D3E78;
constexpr uint32_t kStackTopWord = 0x8C1D4A3C;
constexpr uint32_t kExceptionStackTop = 0x8C1F0000;  // the program's stack-top word

// The exception layer.
constexpr uint32_t kInstaller = 0x0C1CB9A4;
constexpr uint32_t kGeneralTemplate = 0x0C1CBB4E;
constexpr uint32_t kInterruptTemplate = 0x0C1CBB82;
constexpr uint32_t kDispatcherA = 0x8C1CBBAC;
constexpr uint32_t kDispatcherB = 0x8C1CBCF8;
constexpr uint32_t kDefaultHandler = 0x8C1CBE8C;
constexpr uint32_t kEmptyRoutine = 0x0C1CBF50;
constexpr uint32_t kGeneralHandlerWord = 0x8C1CBB74;
constexpr uint32_t kInterruptHandlerWord = 0x8C1CBBA8;
constexpr uint32_t kTaskStackWord = 0x8C1CBE78;
constexpr uint32_t kExceptionStackWord = 0x8C1CBE7C;
constexpr uint32_t kCurrentCode = 0x8C1CBE80;
constexpr uint32_t kNesting = 0x8C1CBE84;

// The TA DMA driver.
constexpr uint32_t kInit = 0x0C1C2CA0;
constexpr uint32_t kReset = 0x0C1C2D02;
constexpr uint32_t kSubmit = 0x0C1C2DC0;
constexpr uint32_t kEnd = 0x0C1C2FE0;
constexpr uint32_t kTicket = 0x0C1C3118;
constexpr uint32_t kRings = 0x8C3A3E38;
constexpr uint32_t kWriteIndex0 = 0x8C3A4038;
constexpr uint32_t kWriteIndex1 = 0x8C3A403C;
constexpr uint32_t kTicketCounter = 0x8C3A4040;
constexpr uint32_t kReadIndex0 = 0x8C3A4044;
constexpr uint32_t kReadIndex1 = 0x8C3A4048;
constexpr uint32_t kCurrentIndex = 0x8C3A404C;
constexpr uint32_t kCurrentRing = 0x8C3A4050;

constexpr uint32_t kVbr = 0x8C000000;
constexpr uint32_t kTaskStack = 0x8C00F000;
constexpr uint32_t kInterruptedPc = 0x0C1C0800;  // where deliveries say they came from
}  // namespace layer

struct DeviceAccess {
    bool write;
    uint32_t addr;
    uint32_t value;
    bool operator==(const DeviceAccess&) const = default;
};

struct Store {
    uint32_t addr;
    uint64_t value;
    uint32_t size;
    bool operator==(const Store&) const = default;
};

// Forwards to a device and notes each register access.
class RecordingDevice final : public mem::MmioHandler {
public:
    RecordingDevice(mem::MmioHandler& inner, std::vector<DeviceAccess>& log) : inner_(inner), log_(log) {}
    uint32_t read(uint32_t addr, uint32_t size) override;
    void write(uint32_t addr, uint32_t value, uint32_t size) override;
    void write_block32(uint32_t addr, const uint32_t* words) override { inner_.write_block32(addr, words); }

private:
    mem::MmioHandler& inner_;
    std::vector<DeviceAccess>& log_;
};

class LayerMachine {
public:
    // Loads the program; the context is at its start state: VBR 0x8C000000,
    // SR 0x400000F0, FPSCR 0x00040001, R15 the task stack, PR the return
    // the calls stop at.
    LayerMachine(Runner runner, bool log_writes = true);
    ~LayerMachine();
    LayerMachine(const LayerMachine&) = delete;
    LayerMachine& operator=(const LayerMachine&) = delete;

    // Runs the routine at addr until it returns. A run that ends by an
    // exception leaves its text in `error`.
    void call(uint32_t addr);
    // Delivers an interrupt with this INTEVT code from kInterruptedPc.
    void interrupt(uint32_t code);
    // Takes TRAPA #imm from kInterruptedPc.
    void trapa(uint32_t imm);
    // Cycles the last call, interrupt or trapa took.
    uint64_t last_cycles() const { return last_cycles_; }

    uint32_t word(uint32_t addr) const;
    void set_word(uint32_t addr, uint32_t value);
    // The slot of an exception code in the handler table.
    static uint32_t slot(uint32_t code);

    GuestOutcome outcome() const;

    System sys;
    pvr::Core core{sys.scheduler, sys.holly_intc, sys.spg, sys.memory};
    sh4::Dmac dmac{sys.memory};
    holly::SysBlock sysblock{dmac, sys.holly_intc, sys.memory, core};
    std::vector<DeviceAccess> devices;
    std::vector<Store> stores;
    std::string error;
    const Runner runner;

private:
    template <typename Run>
    void measure(Run run);

    RecordingDevice core_log_{core, devices};
    RecordingDevice dmac_log_{dmac, devices};
    RecordingDevice sysblock_log_{sysblock, devices};
    uint64_t last_cycles_ = 0;
};

// Empty when the two machines agree on registers (PC aside), cycles, RAM,
// the stores and the device accesses; otherwise the first differences.
std::string compare_machines(const LayerMachine& a, const LayerMachine& b);

}  // namespace korvo::test
