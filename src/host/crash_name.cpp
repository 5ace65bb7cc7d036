/*
 * Builds a crash dump's path; the folder must be empty or already end in a separator.
 */
#include <cstdio>

#include "host/crash_filter.h"

namespace korvo::host {

std::string crash_dump_name(const std::string& dump_folder, uint64_t seconds) {
    char name[40];
    std::snprintf(name, sizeof name, "crash-%llu.dmp", static_cast<unsigned long long>(seconds));
    return dump_folder + name;
}

}  // namespace korvo::host
