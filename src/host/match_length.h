#pragma once
// How far two byte runs agree, compared eight bytes at a time: the image
// searches of the end-of-run report extend matches over whole functions.

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace korvo::host {

// The number of leading bytes that `a` and `b` share, at most `limit`.
inline size_t match_length(const uint8_t* a, const uint8_t* b, size_t limit) {
    size_t n = 0;
    for (; n + 8 <= limit; n += 8) {
        uint64_t x, y;
        std::memcpy(&x, a + n, 8);
        std::memcpy(&y, b + n, 8);
        if (x != y) break;
    }
    while (n < limit && a[n] == b[n]) ++n;
    return n;
}

}  // namespace korvo::host
