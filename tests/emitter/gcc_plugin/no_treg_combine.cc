// A GCC plugin for Debian 12's sh4-linux-gnu-gcc (12.2): it switches off the
// SH back end's T-bit combine passes, which in that release delete compares
// whose T result a later conditional branch still reads (for example the
// test of (x >> 10) == 0, or of a pointer returned by a call), so branches
// test a stale T. Without those passes the code is only a little larger.

#include <cstring>

#include "gcc-plugin.h"
#include "plugin-version.h"
#include "tree-pass.h"

int plugin_is_GPL_compatible;

namespace {

void override_gate(void* gate_status, void*) {
    if (current_pass && current_pass->name &&
        std::strncmp(current_pass->name, "sh_treg_combine", 15) == 0) {
        *static_cast<bool*>(gate_status) = false;
    }
}

}  // namespace

int plugin_init(plugin_name_args* info, plugin_gcc_version*) {
    register_callback(info->base_name, PLUGIN_OVERRIDE_GATE, override_gate, nullptr);
    return 0;
}
