// The window's controls into the emulated controllers once a frame, pads
// plugged in and out on ports B to D, and the bindings file.

#include <SDL3/SDL_filesystem.h>
#include <SDL3/SDL_stdinc.h>

#include <cstdio>
#include <memory>

#include "engine/maple/bus.h"
#include "engine/maple/controller.h"
#include "engine/maple/vibration_pack.h"
#include "host/game_thread.h"
#include "host/live.h"
#include "platform/bindings.h"
#include "platform/player_file.h"
#include "platform/precise_wait.h"

namespace korvo::host {
namespace {

using render::vk::Control;

struct ButtonBit {
    Control control;
    uint16_t bit;
};
constexpr ButtonBit kButtons[] = {
    {Control::b, 0x0002},         {Control::a, 0x0004},         {Control::start, 0x0008},
    {Control::dpad_up, 0x0010},   {Control::dpad_down, 0x0020}, {Control::dpad_left, 0x0040},
    {Control::dpad_right, 0x0080}, {Control::y, 0x0200},        {Control::x, 0x0400},
};

}  // namespace

void Live::read_controller(maple::ControllerState& out, unsigned port) {
    const render::vk::InputDevices& input = window.input;
    const auto value = [&](Control c) { return input.control_value(port, static_cast<unsigned>(c)); };
    uint16_t pressed = 0;
    for (const ButtonBit& button : kButtons) {
        if (input.pressed(port, static_cast<unsigned>(button.control))) pressed |= button.bit;
    }
    out.buttons = static_cast<uint16_t>(~pressed);
    out.right_trigger = static_cast<uint8_t>(maple::trigger_byte(value(Control::rtrigger)));
    out.left_trigger = static_cast<uint8_t>(maple::trigger_byte(value(Control::ltrigger)));
    out.stick_x = static_cast<uint8_t>(maple::stick_axis_byte(value(Control::stick_left), value(Control::stick_right)));
    out.stick_y = static_cast<uint8_t>(maple::stick_axis_byte(value(Control::stick_up), value(Control::stick_down)));
}

void FrameEnd::input_glue() {
    live.events_polled = true;
    live.events_ok = live.window.poll_input();
    if (!live.events_ok) throw StopRun{"the window was closed"};
    if (!script_active) live.read_controller(port_a.state, 0);

    const size_t pads = live.window.input.gamepads.size();
    const size_t wanted = pads == 0 ? 1 : (pads > 4 ? 4 : pads);
    for (unsigned port = 1; port < 4; ++port) {
        const bool want = wanted > port;
        if (want == (attached[port] != nullptr)) continue;
        const char letter = static_cast<char>('A' + port);
        if (!want) {
            attached[port] = nullptr;
            bus.attach(port, nullptr);
            bus.attach_sub_unit(port, 1, nullptr);
            std::printf("maple: controller %s on port %c\n", "removed", letter);
        } else {
            auto pad = std::make_unique<maple::Controller>();
            attached[port] = pad.get();
            bus.attach(port, std::move(pad));
            auto pack = std::make_unique<maple::VibrationPack>();
            const auto* target = &vibration;
            pack->vibrate = [target, port](float strength, uint32_t duration_ms) {
                if (*target) (*target)(port, strength, duration_ms);
            };
            bus.attach_sub_unit(port, 1, std::move(pack));
            std::printf("maple: controller %s on port %c\n", "connected", letter);
        }
    }
    for (unsigned port = 1; port < 4; ++port) {
        if (attached[port] != nullptr) live.read_controller(attached[port]->state, port);
    }
    live.resume_time = platform::steady_now_ns();
}

void Live::save_bindings() {
    bindings_screen.open_flag = false;
    window.input.cancel_capture();
    wait_menu_release = true;
    if (!bindings_dirty) return;
    bindings_dirty = false;
    if (bindings_path.empty()) {
        std::printf("bindings changed for this run only: no file to save them in\n");
        return;
    }
    // Saved through a temporary file renamed over the old one, so a failed
    // write leaves the previous bindings file whole.
    if (render::vk::write_bindings_file(bindings_path, bindings_screen.profile)) {
        std::printf("bindings saved to %s\n", bindings_path.c_str());
    } else {
        std::fprintf(stderr, "cannot write the bindings to %s\n", bindings_path.c_str());
    }
}

void Live::load_bindings() {
    render::vk::BindingProfile profile = render::vk::default_bindings();
    if (!bindings_path.empty()) {
        // A missing file means the defaults; one that is there but cannot be
        // read (a folder, a pipe, a device, far too large) means them too,
        // and says so.
        const platform::PlayerFile file = platform::read_player_file(bindings_path, platform::kTextFileCap);
        if (file) {
            std::string errors;
            profile = render::vk::parse_bindings(file.bytes, &errors);
            if (!errors.empty()) std::fprintf(stderr, "%s:\n%s", bindings_path.c_str(), errors.c_str());
            std::printf("bindings: %s\n", bindings_path.c_str());
        } else if (file.unreadable()) {
            std::fprintf(stderr, "%s; the default bindings are used\n", file.message.c_str());
        }
    }
    window.input.apply_bindings(profile);
}

std::string default_bindings_path() {
    // Without SDL's preference folder there is no place of ours for the
    // file: "" tells the callers so (no bindings file, no pipeline cache,
    // crash dumps in the working folder).
    char* folder = SDL_GetPrefPath("korvo", "korvo");
    if (folder == nullptr) return "";
    std::string path = std::string(folder) + "bindings.txt";
    SDL_free(folder);
    return path;
}

}  // namespace korvo::host
