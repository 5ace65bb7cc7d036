#include <cstdio>
#include <cstring>

#include "host/profiler.h"

namespace korvo::host {

uint32_t profile_interval(uint32_t requested) {
    return requested > kMinProfileIntervalUs ? requested : kMinProfileIntervalUs;
}

std::string profile_frame(const char* module_path, uint64_t offset_or_address) {
    char number[24];
    std::snprintf(number, sizeof number, "+%llx", static_cast<unsigned long long>(offset_or_address));
    if (module_path == nullptr) return std::string("?") + number;
    const char* name = module_path;
    for (const char* p = module_path; *p != '\0'; ++p) {
        if (*p == '/' || *p == '\\') name = p + 1;
    }
    return std::string(name, std::min<size_t>(std::strlen(name), 259)) + number;
}

}  // namespace korvo::host
