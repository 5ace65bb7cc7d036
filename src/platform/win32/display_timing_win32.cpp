// The compositor's timing through DwmGetCompositionTimingInfo, looked up in
// dwmapi.dll once per process (the library stays loaded).
#include <windows.h>
#include <dwmapi.h>

#include <mutex>

#include "platform/display_timing.h"

namespace korvo::platform {

namespace {

using TimingInfoFn = HRESULT(WINAPI*)(HWND, DWM_TIMING_INFO*);

struct Compositor {
    TimingInfoFn timing_info = nullptr;
    double counter_hz = 0;
};

// The lambda runs once, on the first call, and C++ makes other threads wait for it. A failed
// lookup is kept too: timing_info stays null and later calls do not try again.
const Compositor& compositor() {
    static const Compositor found = [] {
        Compositor c;
        if (HMODULE dwm = LoadLibraryW(L"dwmapi.dll")) {
            c.timing_info = reinterpret_cast<TimingInfoFn>(
                reinterpret_cast<void*>(GetProcAddress(dwm, "DwmGetCompositionTimingInfo")));
        }
        LARGE_INTEGER frequency{};
        if (QueryPerformanceFrequency(&frequency)) c.counter_hz = static_cast<double>(frequency.QuadPart);
        return c;
    }();
    return found;
}

}  // namespace

bool compositor_timing(int64_t& vblank_ns, int64_t& period_ns) {
    const Compositor& c = compositor();
    // A zero counter_hz would divide by zero below.
    if (!c.timing_info || c.counter_hz <= 0) return false;
    DWM_TIMING_INFO info{};
    info.cbSize = 292;  // the packed size the compositor expects
    if (c.timing_info(nullptr, &info) < 0) return false;
    // The outputs are written only past this last check, so false leaves them untouched.
    if (info.qpcRefreshPeriod == 0 || info.qpcVBlank == 0) return false;
    // The product is formed in double because ticks times 1e9 can exceed int64_t. At 10,000,000
    // counts per second, a period of 166,667 ticks gives 16,666,700 ns.
    vblank_ns = static_cast<int64_t>(static_cast<double>(info.qpcVBlank) * 1e9 / c.counter_hz);
    period_ns = static_cast<int64_t>(static_cast<double>(info.qpcRefreshPeriod) * 1e9 / c.counter_hz);
    return true;
}

}  // namespace korvo::platform
