// Under LeakSanitizer: the Vulkan driver, the validation layer and the X
// libraries that SDL and the loader open keep some allocations until the
// process ends. They are kept loaded here, so that their leaks can be told
// apart by library name at exit, and only those names are suppressed.
#include <dlfcn.h>

#include <initializer_list>

namespace {

struct KeepLoaded {
    KeepLoaded() {
        for (const char* name : {"/usr/lib/x86_64-linux-gnu/libvulkan_lvp.so", "libVkLayer_khronos_validation.so",
                                 "libX11.so.6", "libX11-xcb.so.1", "libxcb.so.1", "libvulkan.so.1"}) {
            dlopen(name, RTLD_NOW | RTLD_GLOBAL);
        }
    }
};
const KeepLoaded keep_loaded;

}  // namespace

extern "C" const char* __lsan_default_suppressions() {
    return "leak:libvulkan_lvp.so\n"
           "leak:libLLVM\n"
           "leak:libVkLayer_khronos_validation.so\n"
           "leak:libvulkan.so\n"
           "leak:libX11.so\n"
           "leak:libxcb.so\n"
           // SDL's zenity dialog never frees the record of the thread that
           // waits for zenity.
           "leak:SDL_Zenity_ShowFileDialogWithProperties\n";
}
