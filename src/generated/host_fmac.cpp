#include "generated/host_fmac.h"

namespace korvo::generated {
namespace {

bool detect_fma() {
#if defined(__x86_64__)
    // Static initialisers may run before the library's own CPU probe.
    __builtin_cpu_init();
    return __builtin_cpu_supports("fma");
#else
    return false;
#endif
}

}  // namespace

const bool host_has_fma = detect_fma();

}  // namespace korvo::generated
