/*
 * Puts a one-row table into the registry; its function reads the code word from guest RAM and SPC
 * from the context, then leaves by throwing them as text.
 */
#include "generated/exception_exit.h"

#include <cstdio>
#include <stdexcept>

#include "engine/registry.h"

namespace korvo::generated {
namespace {

[[noreturn]] void exception_exit(sh4::Context& ctx, Memory& mem) {
    // With eight hex digits in both numbers the text is 47 characters plus the terminator, so 64
    // holds it whole.
    char text[64];
    std::snprintf(text, sizeof text, "unhandled exception 0x%03x at pc 0x%08x", mem.read32(kCurrentCodeWord),
                  ctx.spc);
    throw std::runtime_error(text);
}

constexpr TranslatedFunction kExitRow = {kExceptionExit, exception_exit, nullptr, 0, 0, nullptr};

}  // namespace

void register_exception_exit() {
    static const bool registered = [] {
        register_translated(&kExitRow, 1);
        return true;
    }();
    (void)registered;
}

}  // namespace korvo::generated
