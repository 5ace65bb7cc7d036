#pragma once
// The desktop compositor's last vertical-blank time and refresh period, in
// steady-clock nanoseconds; false where there is no compositor timing (every
// host but Windows with dwmapi).

#include <cstdint>

namespace korvo::platform {

bool compositor_timing(int64_t& vblank_ns, int64_t& period_ns);

}  // namespace korvo::platform
