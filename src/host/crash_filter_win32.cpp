// The crash filter on Windows: an unhandled-exception filter that names the
// module of the faulting address and writes a minidump through dbghelp,
// loaded only when a crash happens.

#include <windows.h>

#include <atomic>
#include <cstdio>
#include <ctime>
#include <string>

#include "host/crash_filter.h"

namespace korvo::host {
namespace {

std::atomic<bool> reported{false};
// A pointer has no destructor to run at exit, so a late crash still finds the folder; null until
// install_crash_filter has run.
std::string* dump_folder_text = nullptr;

struct DumpExceptionInfo {  // MINIDUMP_EXCEPTION_INFORMATION
    DWORD thread_id;
    EXCEPTION_POINTERS* pointers;
    BOOL client_pointers;
};
using MiniDumpWriteDumpFn = BOOL(WINAPI*)(HANDLE, DWORD, HANDLE, DWORD, DumpExceptionInfo*, void*, void*);
constexpr DWORD kDumpType = 0x1040;  // indirectly referenced memory, thread information

LONG WINAPI crash_filter(EXCEPTION_POINTERS* pointers) {
    // The exchange lets one crash through; a second thread's, or one raised inside this filter,
    // goes on to the system's default handling.
    if (reported.exchange(true)) return EXCEPTION_CONTINUE_SEARCH;
    const EXCEPTION_RECORD* record = pointers->ExceptionRecord;
    char module_path[MAX_PATH + 1] = "?";
    unsigned long long offset = 0;
    HMODULE module = nullptr;
    // FROM_ADDRESS makes the second argument an address inside the module instead of a name, and
    // UNCHANGED_REFCOUNT means no handle has to be released. An address in no module, such as a
    // jump through a bad pointer, fails here.
    if (GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           static_cast<LPCSTR>(record->ExceptionAddress), &module) &&
        GetModuleFileNameA(module, module_path, MAX_PATH) != 0) {
        // An HMODULE is the module's load address, so the difference stays the same wherever the
        // module was loaded: 0x7ff612341234 in a module at 0x7ff612340000 gives 0x1234.
        offset = reinterpret_cast<uintptr_t>(record->ExceptionAddress) - reinterpret_cast<uintptr_t>(module);
    } else {
        module_path[0] = '?';
        module_path[1] = '\0';
    }
    std::fprintf(stderr, "\ncrash: exception 0x%08lX at %p (%s + 0x%llx) on thread %lu",
                 static_cast<unsigned long>(record->ExceptionCode), record->ExceptionAddress, module_path, offset,
                 static_cast<unsigned long>(GetCurrentThreadId()));
    // For an access violation the system passes the kind of access, 1 being a write, and then the
    // address. The count is tested because raise_test_fault raises this code with no parameters,
    // and its line ends after the thread id.
    if (record->ExceptionCode == EXCEPTION_ACCESS_VIOLATION && record->NumberParameters >= 2) {
        std::fprintf(stderr, ", %s of %p", record->ExceptionInformation[0] == 1 ? "write" : "read",
                     reinterpret_cast<void*>(record->ExceptionInformation[1]));
    }
    std::fprintf(stderr, "\n");

    const std::string name =
        crash_dump_name(dump_folder_text ? *dump_folder_text : std::string(), static_cast<uint64_t>(std::time(nullptr)));
    // The crash line is already out by now, so a failure to load the library or find the function
    // costs only the dump.
    HMODULE dbghelp = LoadLibraryA("dbghelp.dll");
    auto write_dump = dbghelp ? reinterpret_cast<MiniDumpWriteDumpFn>(
                                    reinterpret_cast<void*>(GetProcAddress(dbghelp, "MiniDumpWriteDump")))
                              : nullptr;
    HANDLE file = CreateFileA(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (write_dump != nullptr && file != INVALID_HANDLE_VALUE) {
        DumpExceptionInfo info{GetCurrentThreadId(), pointers, FALSE};
        if (write_dump(GetCurrentProcess(), GetCurrentProcessId(), file, kDumpType, &info, nullptr, nullptr)) {
            std::fprintf(stderr, "crash: minidump written to %s\n", name.c_str());
        }
    }
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    // The return value below ends the process without a return from main, so buffered output is
    // pushed out first.
    std::fflush(stderr);
    std::fflush(stdout);
    return EXCEPTION_EXECUTE_HANDLER;
}

}  // namespace

void install_crash_filter(const std::string& dump_folder) {
    // Set before the filter goes in, since a crash on another thread may call it at once.
    dump_folder_text = new std::string(dump_folder);  // lives until the process ends
    SetUnhandledExceptionFilter(crash_filter);
}

// The filter serves the whole process and is reached from threads that never call this.
void prepare_thread_for_crash_reports() {}

void raise_test_fault() {
    RaiseException(EXCEPTION_ACCESS_VIOLATION, 0, 0, nullptr);
    // RaiseException can return when a debugger continues the run, and a [[noreturn]] function
    // must not.
    ExitProcess(1);
}

}  // namespace korvo::host
