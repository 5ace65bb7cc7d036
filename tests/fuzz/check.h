// The fuzz targets' assertion: a broken rule ends the run as a crash, with
// the rule's line named, so libFuzzer keeps the input. (The builtins stand in
// for std::source_location, which clang 14 lacks.)
#pragma once

#include <cstdio>
#include <cstdlib>

namespace korvo::fuzz {

inline void check(bool ok, const char* file = __builtin_FILE(), int line = __builtin_LINE()) {
    if (ok) return;
    std::fprintf(stderr, "fuzz check failed at %s:%d\n", file, line);
    std::abort();
}

}  // namespace korvo::fuzz
