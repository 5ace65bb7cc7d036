/*
 * Escapes control bytes in a name so that it stays on one log line; a newline becomes the four
 * characters \x0a.
 */
#include "engine/gdrom/printable_name.h"

#include <cstdio>

namespace korvo::gdrom {

std::string printable_name(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    for (const char c : name) {
        // Where char is signed, bytes from 0x80 up would otherwise compare below 0x20.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
            out += escaped;
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace korvo::gdrom
