/*
 * Reports no compositor timing and leaves both output arguments untouched.
 */
#include "platform/display_timing.h"

namespace korvo::platform {

bool compositor_timing(int64_t&, int64_t&) {
    return false;
}

}  // namespace korvo::platform
