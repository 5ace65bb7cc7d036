/*
 * Provides the parts of the sampling profiler that do not depend on how a stack is captured. The
 * sampler gets its interval and the text of each stack frame here, and hands over its totals once
 * sampling has ended.
 */
#include <cstdio>
#include <cstring>

#include "host/output_file.h"
#include "host/profiler.h"

namespace korvo::host {

uint32_t profile_interval(uint32_t requested) {
    // Requests below 100, zero included, become 100; there is no upper limit.
    return requested > kMinProfileIntervalUs ? requested : kMinProfileIntervalUs;
}

std::string profile_frame(const char* module_path, uint64_t offset_or_address) {
    char number[24];
    std::snprintf(number, sizeof number, "+%llx", static_cast<unsigned long long>(offset_or_address));
    if (module_path == nullptr) return std::string("?") + number;
    const char* name = module_path;
    for (const char* p = module_path; *p != '\0'; ++p) {
        // The name restarts after each separator of either kind, so "/usr/lib/libm.so" at offset
        // 0x1234 gives "libm.so+1234".
        if (*p == '/' || *p == '\\') name = p + 1;
    }
    return std::string(name, std::min<size_t>(std::strlen(name), 259)) + number;
}

void write_profile(const ProfileResult& r) {
    OutputFile file;
    bool written = false;
    if (file.open(r.path, true)) {
        file.printf("# vantrel host profile: %llu samples over %.2f s, interval %u us, %llu failed\n",
                    static_cast<unsigned long long>(r.samples), r.seconds, r.interval_us,
                    static_cast<unsigned long long>(r.failed));
        for (const auto& [text, count] : r.histogram) {
            // The lines follow the map's order, which is unspecified, so they are not sorted by
            // count.
            file.printf("%llu %s\n", static_cast<unsigned long long>(count), text.c_str());
        }
        written = file.finish();
    }
    if (!written) {
        // A failed open and a failed finish both end here, as written turns true only through
        // finish.
        std::fprintf(stderr, "profile: cannot write %s (%llu samples lost)\n", r.path.c_str(),
                     static_cast<unsigned long long>(r.samples));
    } else {
        std::printf("profile: %llu samples (%.0f per second, %llu failed) written to %s\n",
                    static_cast<unsigned long long>(r.samples),
                    r.seconds > 0.0 ? static_cast<double>(r.samples) / r.seconds : 0.0,
                    static_cast<unsigned long long>(r.failed), r.path.c_str());
    }
}

}  // namespace korvo::host
