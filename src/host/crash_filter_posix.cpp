// The crash filter on POSIX systems: fatal signals are caught on a stack of
// their own, the line is written with write(2) (nothing in the handler may
// allocate or take a lock the crashing thread might hold), a dump of our own
// format is written, and the signal's default action then ends the process.
//
// Dump format ("KORVO-CRASH1", little-endian): the magic, u32 signal, u32
// code, u64 fault address, u64 instruction address, u64 thread id, u32
// register count, that many u64 registers (the platform's general registers
// in its order), then u64 stack bytes and the bytes from the stack pointer up.

#include <dlfcn.h>
#include <signal.h>
#include <sys/syscall.h>
#include <time.h>
#include <ucontext.h>
#include <unistd.h>
#include <fcntl.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>

#include "host/crash_filter.h"

namespace korvo::host {
namespace {

// write(2) as the kernel gives it: a checking build's interceptor would
// refuse to pass the raw stack (its guard zones) and report that instead.
ssize_t raw_write(int fd, const void* data, size_t size) { return syscall(SYS_write, fd, data, size); }

constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGTRAP, SIGABRT};
constexpr size_t kStackDumpBytes = 16384;
constexpr size_t kAltStackBytes = 65536;

std::atomic<bool> reported{false};
char dump_folder_text[1024];  // copied at install time; the handler cannot allocate

// Text built in a fixed buffer without stdio.
class Line {
public:
    void text(const char* s) {
        while (*s != '\0' && used_ < sizeof buffer_) buffer_[used_++] = *s++;
    }
    void hex(uint64_t v, int min_digits, bool upper) {
        char digits[16];
        int n = 0;
        const char* set = upper ? "0123456789ABCDEF" : "0123456789abcdef";
        do {
            digits[n++] = set[v & 0xF];
            v >>= 4;
        } while (v != 0);
        while (n < min_digits) digits[n++] = '0';
        while (n > 0 && used_ < sizeof buffer_) buffer_[used_++] = digits[--n];
    }
    void decimal(uint64_t v) {
        char digits[20];
        int n = 0;
        do {
            digits[n++] = static_cast<char>('0' + v % 10);
            v /= 10;
        } while (v != 0);
        while (n > 0 && used_ < sizeof buffer_) buffer_[used_++] = digits[--n];
    }
    const char* c_str() {
        buffer_[used_ < sizeof buffer_ ? used_ : sizeof buffer_ - 1] = '\0';
        return buffer_;
    }
    void write_to(int fd) const {
        size_t done = 0;
        while (done < used_) {
            const ssize_t n = raw_write(fd, buffer_ + done, used_ - done);
            if (n <= 0) return;
            done += static_cast<size_t>(n);
        }
    }

private:
    char buffer_[1536];
    size_t used_ = 0;
};

// The exception codes the report uses for each signal.
uint32_t exception_code(int sig) {
    switch (sig) {
        case SIGSEGV: return 0xC0000005;  // access violation
        case SIGBUS: return 0xC0000006;   // in-page error
        case SIGILL: return 0xC000001D;   // illegal instruction
        case SIGFPE: return 0xC0000094;   // integer divide by zero
        case SIGTRAP: return 0x80000003;  // breakpoint
        default: return 0x40000015;       // fatal application exit
    }
}

void write_all(int fd, const void* data, size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = raw_write(fd, p, size);
        if (n <= 0) return;  // EFAULT past the stack's end stops here too
        p += n;
        size -= static_cast<size_t>(n);
    }
}

void write_dump(int fd, int sig, uint32_t code, const siginfo_t* info, const ucontext_t* uc, uint64_t pc,
                uint64_t thread) {
    const char magic[12] = {'K', 'O', 'R', 'V', 'O', '-', 'C', 'R', 'A', 'S', 'H', '1'};
    write_all(fd, magic, sizeof magic);
    const uint32_t signal_number = static_cast<uint32_t>(sig);
    const uint64_t fault = reinterpret_cast<uintptr_t>(info->si_addr);
    write_all(fd, &signal_number, 4);
    write_all(fd, &code, 4);
    write_all(fd, &fault, 8);
    write_all(fd, &pc, 8);
    write_all(fd, &thread, 8);
#if defined(__x86_64__)
    const uint32_t count = NGREG;
    write_all(fd, &count, 4);
    write_all(fd, uc->uc_mcontext.gregs, sizeof(uc->uc_mcontext.gregs));
    const uint64_t sp = static_cast<uint64_t>(uc->uc_mcontext.gregs[REG_RSP]);
#else
    (void)uc;
    const uint32_t count = 0;
    write_all(fd, &count, 4);
    const uint64_t sp = 0;
#endif
    const uint64_t stack_bytes = sp != 0 ? kStackDumpBytes : 0;
    write_all(fd, &stack_bytes, 8);
    if (stack_bytes != 0) write_all(fd, reinterpret_cast<const void*>(sp), stack_bytes);
}

void crash_handler(int sig, siginfo_t* info, void* context) {
    if (reported.exchange(true)) {
        // Another thread is reporting, or the report itself crashed.
        signal(sig, SIG_DFL);
        raise(sig);
        return;
    }
    const ucontext_t* uc = static_cast<const ucontext_t*>(context);
    uint64_t pc = reinterpret_cast<uintptr_t>(info->si_addr);
    bool write_fault = false;
#if defined(__x86_64__)
    pc = static_cast<uint64_t>(uc->uc_mcontext.gregs[REG_RIP]);
    write_fault = (uc->uc_mcontext.gregs[REG_ERR] & 2) != 0;  // page-fault error code: write
#endif
    const uint32_t code = exception_code(sig);
    const uint64_t thread = static_cast<uint64_t>(syscall(SYS_gettid));

    Dl_info module{};
    const bool found = dladdr(reinterpret_cast<void*>(pc), &module) != 0 && module.dli_fname != nullptr;
    Line line;
    line.text("\ncrash: exception 0x");
    line.hex(code, 8, true);
    line.text(" at 0x");
    line.hex(pc, 1, false);
    line.text(" (");
    line.text(found ? module.dli_fname : "?");
    line.text(" + 0x");
    line.hex(found ? pc - reinterpret_cast<uintptr_t>(module.dli_fbase) : 0, 1, false);
    line.text(") on thread ");
    line.decimal(thread);
    if (sig == SIGSEGV || sig == SIGBUS) {
        line.text(write_fault ? ", write of 0x" : ", read of 0x");
        line.hex(reinterpret_cast<uintptr_t>(info->si_addr), 1, false);
    }
    line.text("\n");
    line.write_to(STDERR_FILENO);

    // The dump's name: the folder, "crash-", the time, ".dmp".
    Line name;
    name.text(dump_folder_text);
    name.text("crash-");
    name.decimal(static_cast<uint64_t>(time(nullptr)));
    name.text(".dmp");
    const char* path = name.c_str();
    const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd >= 0) {
        write_dump(fd, sig, code, info, uc, pc, thread);
        close(fd);
        Line done;
        done.text("crash: minidump written to ");
        done.text(path);
        done.text("\n");
        done.write_to(STDERR_FILENO);
    }
    // The default action ends the process with the signal.
    signal(sig, SIG_DFL);
    raise(sig);
}

}  // namespace

void prepare_thread_for_crash_reports() {
    stack_t current{};
    if (sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE) == 0) return;
    // Kept for the thread's life; a thread that ends leaves it behind, which
    // is acceptable for the few threads this program starts.
    stack_t alt{};
    alt.ss_sp = std::malloc(kAltStackBytes);
    if (alt.ss_sp == nullptr) return;
    alt.ss_size = kAltStackBytes;
    sigaltstack(&alt, nullptr);
}

void install_crash_filter(const std::string& dump_folder) {
    const size_t n = std::min(dump_folder.size(), sizeof dump_folder_text - 1);
    std::memcpy(dump_folder_text, dump_folder.data(), n);
    dump_folder_text[n] = '\0';
    prepare_thread_for_crash_reports();
    struct sigaction action{};
    action.sa_sigaction = crash_handler;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (const int sig : kFatalSignals) sigaction(sig, &action, nullptr);
}

void raise_test_fault() {
    // An address the compiler cannot see, in the first page, which nothing maps.
    volatile uintptr_t address = 0x10;
    *reinterpret_cast<volatile uint32_t*>(address) = 0xDEAD;
    std::abort();  // not reached: the write faults
}

}  // namespace korvo::host
