/*
 * Formats the captured serial text, with a heading chosen by whether bytes were dropped.
 */
#include "host/serial_capture.h"

#include <cstdio>

namespace korvo::host {

std::string SerialCapture::output() const {
    if (text.empty()) return {};
    char heading[96];
    if (dropped == 0) {
        std::snprintf(heading, sizeof heading, "serial output (%zu bytes):\n", text.size());
    } else {
        // With 1,048,576 bytes kept and 10 dropped this reads "first 1048576 of 1048586 bytes, 10
        // dropped".
        std::snprintf(heading, sizeof heading, "serial output (first %zu of %llu bytes, %llu dropped):\n", text.size(),
                      static_cast<unsigned long long>(text.size() + dropped),
                      static_cast<unsigned long long>(dropped));
    }
    return heading + text + "\n";
}

}  // namespace korvo::host
