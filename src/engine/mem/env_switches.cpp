/*
 * Reads environment switches: one helper tests a value's first character, another a variable's
 * mere existence.
 */
#include "engine/mem/env_switches.h"

#include <cstdlib>

namespace korvo::mem {

bool env_switch_on(const char* value) {
    return value != nullptr && value[0] != '\0' && value[0] != '0';
}

bool g1_stub_enabled() {
    return std::getenv("KORVO_NO_G1_STUB") == nullptr;
}

}  // namespace korvo::mem
