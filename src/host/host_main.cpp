/*
 * Runs one translated game from its command line to an exit code. host_main builds the parts as
 * locals in dependency order: options, configuration, disc and boot image, the console, its
 * devices, the window, sound and diagnostics. Later parts refer to earlier ones, and callbacks
 * such as on_render and on_vblank are wrapped by later sections. The guest then runs, on its own
 * thread in a window run unless the environment forbids it, and reaches the devices through the
 * mapped handlers. Afterwards the callbacks are cut, the extensions stopped, and reports and dumps
 * written from the state left behind.
 */
#include "host/host_main.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/aica/aica.h"
#include "engine/aica/rtc.h"
#include "engine/gdrom/disc.h"
#include "engine/gdrom/mod_disc.h"
#include "engine/hle/bios.h"
#include "generated/exception_exit.h"
#include "engine/holly/g2dma.h"
#include "engine/holly/sysblock.h"
#include "engine/maple/bus.h"
#include "engine/maple/controller.h"
#include "engine/maple/memory_card.h"
#include "engine/maple/vibration_pack.h"
#include "engine/mem/flash.h"
#include "engine/mem/register_file.h"
#include "engine/pvr/core.h"
#include "engine/registry.h"
#include "engine/sh4/dmac.h"
#include "engine/sh4/interpreter.h"
#include "engine/system.h"
#include "host/boot_file.h"
#include "host/crash_filter.h"
#include "host/extension.h"
#include "host/game_config.h"
#include "host/game_thread.h"
#include "host/options.h"
#include "host/output_file.h"
#include "host/replay_check.h"
#include "host/run_hooks.h"
#include "host/sample_sink.h"
#include "host/serial_capture.h"
#include "host/stop_report.h"
#include "host/suggest_config.h"
#include "host/wav_writer.h"
#include "host/live.h"
#include "platform/audio_out.h"
#include "platform/precise_wait.h"

namespace korvo::host {
namespace {

using ull = unsigned long long;

// Offsets into main RAM of the stretch that is saved after the BIOS boot, for suggest_relocations
// at the end of the run.
constexpr uint32_t kBootSnapshotStart = 0x8000;
constexpr uint32_t kBootSnapshotEnd = 0x10000;
// Scheduler cycles between two steps of the guest's clock: one second at the SH-4's 200 MHz.
constexpr uint64_t kRtcPeriod = 200'000'000;
// Length of the write log when the options give no count.
constexpr uint32_t kDefaultLogStores = 1'000'000;
constexpr const char* kReasonFirstTa = "first TA FIFO data";

// "set": present with any value, the empty one included.
bool env_set(const char* name) { return std::getenv(name) != nullptr; }
// "on": non-empty and not beginning with '0'.
bool env_on(const char* name) {
    const char* v = std::getenv(name);
    // Only the first character matters, so "no" and "false" also mean on.
    return v != nullptr && v[0] != '\0' && v[0] != '0';
}

// Items "start[:end]" separated by commas, up to the first that is not a number.
std::vector<std::pair<uint32_t, uint32_t>> read_ranges(const char* text) {
    // "0x100:0x200,16" gives {0x100, 0x200} and {16, 16}: an item without an end repeats its
    // start. Empty text gives an empty list.
    std::vector<std::pair<uint32_t, uint32_t>> ranges;
    const char* p = text;
    while (*p != '\0') {
        char* end = nullptr;
        const unsigned long long start = std::strtoull(p, &end, 0);
        if (end == p) break;
        unsigned long long stop = start;
        p = end;
        if (*p == ':') {
            stop = std::strtoull(p + 1, &end, 0);
            p = end;
        }
        // Both values are cut to 32 bits. Whatever follows them up to the next comma is skipped,
        // so "5x,6" gives 5 and 6.
        ranges.emplace_back(static_cast<uint32_t>(start), static_cast<uint32_t>(stop));
        while (*p != '\0' && *p != ',') ++p;
        if (*p == ',') ++p;
    }
    return ranges;
}

// Takes the starts alone, so "5:9" stands for address 5.
std::vector<uint32_t> read_address_list(const char* text) {
    std::vector<uint32_t> list;
    for (const auto& range : read_ranges(text)) list.push_back(range.first);
    return list;
}

// Registers a device over [start, end) in the physical or the P4 list.
struct Region {
    uint32_t start, end;
    // Not owned, so the device must outlive the guest's run. host_main leaves a region with a null
    // handler unmapped.
    mem::MmioHandler* handler;
    bool p4;
};

void map(mem::DcMemory& memory, const Region& r) {
    if (r.p4) {
        memory.map_p4(r.start, r.end, r.handler);
    } else {
        memory.map_mmio(r.start, r.end, r.handler);
    }
}

// Stops everything that could still run once the run is over: the report
// reads device state as the run left it, and no catch-up may run pending
// events (hooks after the extensions stopped, the watchdog writing into a
// closed file, completions writing RAM under the image comparison).
void freeze(System& sys, pvr::Core& core, aica::Aica& aica) {
    // Called after the game thread was joined or failed to start, or after the guest ran on this
    // thread: nothing here locks against a guest that is still running.
    sys.memory.before_mmio = nullptr;
    sys.memory.on_unmapped = nullptr;
    sys.memory.on_write_log = nullptr;
    sys.memory.on_watch = nullptr;
    sys.memory.write_trace = false;
    sys.spg.on_vblank = nullptr;
    core.on_render = nullptr;
    core.on_first_ta_data = nullptr;
    aica.sample_sink = nullptr;
}

void print_dump_listing(System& sys, const std::string& argument) {
    uint32_t address = 0, length = 0;
    read_dump_range(argument.c_str(), address, length);
    // The counter has 64 bits because a 32-bit one would wrap from 0xFFFFFFF0 to 0 when the length
    // is close to 4 GB, and the loop would not end.
    for (uint64_t line = 0; line < length; line += 16) {
        std::printf("%08x:", static_cast<uint32_t>(address + line));
        for (uint32_t word = 0; word < 16; word += 4) {
            // line is a multiple of 16 and word is below 16, so the OR adds them. A length of 20
            // prints four words and then one more: 16 is below 20, but 16 | 4 is not.
            if ((line | word) >= length) continue;
            const uint32_t at = static_cast<uint32_t>(address + line + word);
            uint32_t value;
            // Plain RAM is copied directly, with the mask turning an address in any mirror into an
            // offset into the 16 MB. Other addresses go through read32, like a guest's read.
            if (sys.memory.ram != nullptr && is_inline_ram(at, 4)) {
                std::memcpy(&value, sys.memory.ram + (at & 0xFFFFFF), 4);
            } else {
                value = sys.memory.read32(at);
            }
            std::printf(" %08x", value);
        }
        std::printf("\n");
    }
}

void print_replay(const ReplayCheck& replay) {
    // The four reasons add up to the skipped total. Calls entered in another floating-point mode
    // are listed separately and are not part of it.
    const uint64_t skipped = replay.skipped_device_writes + replay.skipped_interrupts + replay.skipped_non_local +
                             replay.skipped_too_long;
    std::printf("replay: %llu calls compared, %llu skipped (device writes %llu, interrupts %llu, non-local returns "
                "%llu, too long %llu), %zu disagreements\n",
                static_cast<ull>(replay.compared), static_cast<ull>(skipped),
                static_cast<ull>(replay.skipped_device_writes), static_cast<ull>(replay.skipped_interrupts),
                static_cast<ull>(replay.skipped_non_local), static_cast<ull>(replay.skipped_too_long),
                replay.disagreements.size());
    std::printf("replay: %llu calls entered in a floating-point mode the emitter did not compile for, in %zu functions\n",
                static_cast<ull>(replay.wrong_fp_mode), replay.wrong_fp_mode_functions.size());
    for (const uint32_t fn : replay.wrong_fp_mode_functions) std::printf("  fn_%08x\n", fn);
    for (const auto& [fn, message] : replay.disagreements) std::printf("  fn_%08x: %s\n", fn, message.c_str());
}

// The memory card of --vmu; false (message printed) when the run cannot go on.
bool attach_card(maple::MemoryCard& card, const std::string& path, bool no_create) {
    switch (card.load(path)) {
        case maple::kCardLoaded:
            std::printf("memory card %s: %s\n", path.c_str(),
                        card.is_formatted() ? "formatted" : "present but not formatted");
            return true;
        case maple::kCardMissing:
            // A card is created only where no file exists; a file of the wrong size or one that
            // cannot be read is left alone and ends the run.
            if (no_create) {
                std::fprintf(stderr, "no memory card at %s (drop --no-create-vmu to make one)\n", path.c_str());
                return false;
            }
            // The new card is written out at once, so a path that cannot be written ends the run
            // before the guest starts, not when the game first saves.
            card.format();
            if (!card.save_as(path)) {
                std::fprintf(stderr, "cannot create a memory card at %s\n", path.c_str());
                return false;
            }
            std::printf("memory card %s: created, formatted and empty\n", path.c_str());
            return true;
        case maple::kCardWrongSize:
            std::fprintf(stderr,
                         "%s is not a memory card image: a card is exactly %zu bytes.\nRefusing to touch it. Point "
                         "--vmu at a card, or at a path that does not exist yet and one will be made.\n",
                         path.c_str(), static_cast<size_t>(maple::kCardBytes));
            return false;
        default:
            std::fprintf(stderr, "cannot read the memory card image %s\n", path.c_str());
            return false;
    }
}

// The display-sync margin and pad from the environment; false (message in
// `error`) for a value that is not a number of milliseconds.
bool read_sync_settings(DisplaySync& sync, std::string& error) {
    // A variable that is not set leaves the value sync already has. The first bad value ends the
    // loop, and a margin read before a bad pad stays stored.
    for (const char* name : {"KORVO_SYNC_MARGIN_MS", "KORVO_SYNC_PAD_MS"}) {
        const char* value = std::getenv(name);
        int64_t ns = 0;
        if (value == nullptr) continue;
        if (!read_sync_ms(value, ns)) {
            error = std::string(name) + " must be a number of milliseconds from 0 to 1000, not \"" + value + "\"";
            return false;
        }
        (std::strcmp(name, "KORVO_SYNC_MARGIN_MS") == 0 ? sync.margin_ns : sync.pad_ns) = ns;
    }
    return true;
}

// The main thread's share of a window run: moving SDL's events into the
// window's queue while the game thread runs.
void pump_window(void* window) { static_cast<render::vk::Window*>(window)->pump_events(5); }

}  // namespace

// Returns 0 after the help text or a normal run, 2 for bad options or a setup step that ends the
// run, and load_boot_file's own code when that fails. 1 means that the guest faulted, or that a
// run meant to stop at TA data saw none.
int host_main(int argc, char** argv) {
    // 1-3: unbuffered output, the crash filter and its self-test.
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    // The dump goes beside the bindings file, in SDL's preference folder;
    // without one (no separator: npos + 1 is 0) in the working folder.
    const std::string bindings_file = default_bindings_path();
    // For "/a/b/keys" the last separator is at index 4, so five characters are kept: "/a/b/". The
    // separator has to stay, because crash_dump_name appends the file name directly to its folder.
    install_crash_filter(bindings_file.substr(0, bindings_file.find_last_of("/\\") + 1));
    if (env_set("KORVO_CRASH_TEST")) raise_test_fault();

    // 4: extensions rewrite the arguments; the storage outlives main.
    static std::vector<std::string> argument_storage;
    // These pointers lead into the strings of argument_storage, so they are collected after the
    // last extension has changed the list. Adding or resizing an argument later could leave them
    // dangling.
    static std::vector<char*> argument_pointers;
    std::vector<Extension*>& exts = extensions();
    if (!exts.empty()) {
        argument_storage.assign(argv, argv + argc);
        for (Extension* extension : exts) extension->prepare_arguments(argument_storage);
        argument_pointers.clear();
        for (std::string& arg : argument_storage) argument_pointers.push_back(arg.data());
        // C programs expect argv[argc] to be null. The terminator is not counted, since argc comes
        // from the list of strings.
        argument_pointers.push_back(nullptr);
        argc = static_cast<int>(argument_storage.size());
        argv = argument_pointers.data();
    }
    // The argument list can be empty, in which case there is no argv[0] to read.
    const char* program = argc > 0 ? argv[0] : "korvo";

    // 5-7: options.
    Options o;
    // Stored before parse_options, which receives o with this value already in it. "vulkan" gives
    // 1, "dxgi" gives 2 and any other text 0.
    if (const char* path = std::getenv("KORVO_PRESENT_PATH")) {
        o.present_path = std::strcmp(path, "vulkan") == 0 ? 1 : std::strcmp(path, "dxgi") == 0 ? 2 : 0;
    }
    switch (parse_options(argc, argv, exts, o, stdout, stderr)) {
        case ParseOutcome::kHelp: return 0;
        case ParseOutcome::kFail: return 2;
        case ParseOutcome::kRun: break;
    }

    // 8-11: configuration, disc, boot file, mods.
    GameConfig config;
    std::string error;
    if (!load_game_config(o.config, config, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 2;
    }
    // Replaces the image named in the configuration. Unlike that one it is not joined to the
    // configuration's folder, so a relative path starts at the working folder.
    if (!o.disc.empty()) config.disc_image = o.disc;
    std::unique_ptr<gdrom::Disc> disc;
    if (config.disc_image) {
        disc = gdrom::open_disc(config.disc_image->string(), error);
        if (!disc) {
            std::fprintf(stderr, "disc: %s\n", error.c_str());
            return 2;
        }
    }
    std::vector<uint8_t> image;
    if (const int code = load_boot_file(config, disc.get(), image, stderr); code != kBootLoaded) return code;
    // Copying it would run past the end of RAM.
    if (!boot_image_fits(config.load_address, image.size())) {
        // The room left is the RAM size less the load address's offset: for 0x8C010000 the offset
        // is 0x10000, which leaves 16711680 of the 16777216 bytes.
        std::fprintf(stderr, "the boot file is %zu bytes, but RAM holds only %u bytes from its load address 0x%08x\n",
                     image.size(), mem::kMainRamSize - (config.load_address & (mem::kMainRamSize - 1)),
                     config.load_address);
        return 2;
    }
    if (!o.mods.empty()) {
        if (!disc) {
            std::fprintf(stderr, "--mod needs a disc image (--disc or [disc] image)\n");
            return 2;
        }
        std::string log;
        // The new disc takes ownership of the one opened above. This has to happen before the BIOS
        // is given its pointer to the disc.
        disc = gdrom::build_mod_disc(std::move(disc), o.mods, log);
        if (!log.empty()) std::printf("%s%s", log.c_str(), log.back() == '\n' ? "" : "\n");
    }

    // 12-17: the console, the BIOS and the boot image.
    System sys;
    hle::Bios bios(sys);
    // A plain pointer, null without a disc. The disc is declared before the BIOS and is therefore
    // destroyed after it.
    bios.disc = disc.get();
    if (!o.flash.empty()) {
        if (!load_flash_file(o.flash, bios.flash, error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return 2;
        }
        std::printf("flash: loaded %s\n", o.flash.c_str());
    }
    bios.language = 1;
    bios.region = region_code(config.region);
    bios.broadcast = bios.region == 2 ? 1 : 0;
    sys.install();
    bios.boot(config.entry);
    // The game's default exception handler passes what it cannot handle to
    // 0xAC000010, where the boot state leaves no code: a host row there ends
    // the run naming the exception and where it happened.
    generated::register_exception_exit();
    // After the boot pr holds the address the entry function will return to. It is saved now
    // because the guest changes pr with its first call; the run stops at this address.
    const uint32_t return_address = sys.ctx.pr;
    // A copy taken before the boot file goes in, since that file and the guest itself may both
    // overwrite this stretch.
    const std::vector<uint8_t> boot_snapshot(sys.memory.main_ram + kBootSnapshotStart,
                                             sys.memory.main_ram + kBootSnapshotEnd);
    if (!image.empty()) {  // an empty boot file has no data pointer to copy from
        // The mask drops the mirror bits, so 0x8C010000 becomes offset 0x10000. boot_image_fits
        // has already made sure that the copy ends inside RAM.
        std::memcpy(sys.memory.main_ram + (config.load_address & 0xFFFFFF), image.data(), image.size());
    }

    // 18: the devices and their regions.
    pvr::Core core(sys.scheduler, sys.holly_intc, sys.spg, sys.memory);
    // The memory map is handed plain pointers to these devices, so they are locals of host_main
    // and stay alive until the reports are written.
    sh4::Dmac dmac(sys.memory);
    holly::SysBlock sysblock(dmac, sys.holly_intc, sys.memory, core);
    holly::G2Dma g2dma(sys.scheduler, sys.holly_intc, sys.memory);
    // The second argument is a size in bytes and has to agree with the region table below: 8 * 4
    // is 0x20, the distance from 0x005F6940 to 0x005F6960.
    mem::RegisterFile holly_6940(0x005F6940, 8 * 4);
    mem::RegisterFile g1_stub(0x005F7400, 64 * 4);
    mem::RegisterFile holly_7c00(0x005F7C00, 64 * 4);
    mem::NullRegion cache_arrays;
    mem::RegisterFile bus_state(0xFF800000, 20 * 4);
    mem::RegisterFile user_break(0xFF200000, 9 * 4);
    mem::RegisterFile clock_pulse(0xFFC00000, 4 * 4);
    mem::RegisterFile sh4_rtc(0xFFC80000, 16 * 4);
    SerialCapture serial;
    const Region regions[] = {
        {pvr::Core::kRegBase, pvr::Core::kRegEnd, &core, false},
        {pvr::Core::kAreaBase, pvr::Core::kAreaEnd, &core, false},
        {sh4::Dmac::kBase, sh4::Dmac::kEnd, &dmac, true},
        {holly::SysBlock::kBase, holly::SysBlock::kEnd, &sysblock, false},
        {0x005F6940, 0x005F6960, &holly_6940, false},
        {0x005F7400, 0x005F7500, env_set("KORVO_NO_G1_STUB") ? nullptr : &g1_stub, false},
        {holly::G2Dma::kBase, holly::G2Dma::kEnd, &g2dma, false},
        {0x005F7C00, 0x005F7D00, &holly_7c00, false},
        {0xF0000000, 0xF8000000, &cache_arrays, true},
        {0xFF800000, 0xFF800050, &bus_state, true},
        {0xFF200000, 0xFF200024, &user_break, true},
        {0xFFC00000, 0xFFC00010, &clock_pulse, true},
        {0xFFC80000, 0xFFC80040, &sh4_rtc, true},
        {SerialCapture::kBase, SerialCapture::kEnd, &serial, true},
    };
    for (const Region& region : regions) {
        // KORVO_NO_G1_STUB puts a null handler in the table, which keeps that range unmapped.
        if (region.handler != nullptr) map(sys.memory, region);
    }
    bool ta_seen = false;
    if (o.stop_on_ta) {
        // The exception unwinds the guest up to game_thread_main, which records the reason. The
        // flag is set before the throw, because the exit code at the end depends on it.
        core.on_first_ta_data = [&ta_seen] {
            ta_seen = true;
            throw StopRun{kReasonFirstTa};
        };
    }
    // Without a file to write, the dump has nothing to do.
    TaDump ta_dump{sys, core, o.dump_ta, o.dump_ta_frame, o.dump_ta_at_frame, o.dump_ta_count, o.dump_vram};
    // With a window, the section below moves this callback into its own and calls it before
    // drawing, so dumping and rendering work together.
    if (!o.dump_ta.empty()) core.on_render = [&ta_dump](std::span<const uint32_t> words) { ta_dump(words); };

    // 19: Maple.
    maple::Bus maple_bus(sys.scheduler, sys.holly_intc, sys.memory);
    auto controller_owner = std::make_unique<maple::Controller>();
    // The bus takes ownership of the controller further down. Moving the unique_ptr does not move
    // the object, so this reference stays valid for the frame hook and the report.
    maple::Controller& controller = *controller_owner;
    maple::MemoryCard* card = nullptr;
    if (!o.vmu.empty()) {
        auto card_owner = std::make_unique<maple::MemoryCard>();
        if (!attach_card(*card_owner, o.vmu, o.no_create_vmu)) return 2;
        // Kept for the stop report; it stays null when no card was asked for.
        card = card_owner.get();
        maple_bus.attach_sub_unit(0, 0, std::move(card_owner));
    }
    maple_bus.attach(0, std::move(controller_owner));
    // Empty until the window section fills it, so vibration without a window is dropped. The pack
    // captures this variable by reference and therefore sees the later assignment.
    std::function<void(uint32_t port, float strength, uint32_t duration_ms)> vibration_target;
    auto pack = std::make_unique<maple::VibrationPack>();
    pack->vibrate = [&vibration_target](float strength, uint32_t duration_ms) {
        if (vibration_target) vibration_target(0, strength, duration_ms);
    };
    maple_bus.attach_sub_unit(0, 1, std::move(pack));
    sys.memory.map_mmio(0x005F6C00, 0x005F6D00, &maple_bus);

    // 20: the press script and the per-frame hook.
    const std::vector<PressStep> press = parse_press(o.press, stderr);
    FrameHook frame_hook{sys, exts, press, controller, maple_bus};
    // The lambda refers to this one hook; storing the hook itself in the callback would make a
    // copy with a state of its own.
    sys.spg.on_vblank = [&frame_hook] { frame_hook(); };

    // 21: the window.
    std::unique_ptr<Live> live;
    if (o.window) {
        live = std::make_unique<Live>(sys.memory, core);
        Live& l = *live;
        l.framebuffer_writeback = o.framebuffer_writeback;
        l.interpolate = o.interpolate || o.interpolate_auto;
        // With both options given, plain interpolation wins: interpolate becomes true and
        // interpolate_auto false.
        l.interpolate_auto = o.interpolate_auto && !o.interpolate;
        l.throttle = !o.unthrottled;
        l.sync.enabled = o.sync_display;
        if (!read_sync_settings(l.sync, error)) {
            std::fprintf(stderr, "window: %s\n", error.c_str());
            return 2;
        }
        // The picture is presented from the rendered image itself unless framebuffer write-back or
        // KORVO_NO_DIRECT_PRESENT asks for the read-back target. Like the other settings in this
        // block, it is chosen before l.open.
        const bool direct = !o.framebuffer_writeback && !env_on("KORVO_NO_DIRECT_PRESENT");
        l.target.mode = direct ? render::vk::OffscreenTarget::kSampled : render::vk::OffscreenTarget::kReadback;
        // The in-between picture is drawn from its image like the direct
        // picture, so it must be left ready for sampling too.
        l.blend_target.mode = l.target.mode;
        l.show_fps = o.fps;
        l.screenshot_presented = o.screenshot_presented;
        l.window.present_mode = static_cast<render::vk::PresentMode>(o.present_mode);
        l.window.present_path = static_cast<render::vk::PresentPath>(o.present_path);
        l.screenshot_frames = o.screenshot_at;
        l.capture_frame = o.capture_at;
        const std::string title = config.title.empty() ? "Korvo Recomp" : config.title + " - Korvo Recomp";
        if (!l.open(o.scale, o.validation, title, o.render_aspect, o.fullscreen)) {
            std::fprintf(stderr, "window: %s\n", l.error.c_str());
            return 2;
        }
        // Hides the vibration pack of the same name, which was moved into the bus and is null by
        // now.
        render::TexturePack& pack = l.renderer.textures.pack;
        if (!o.texture_pack.empty()) {
            const auto indexing = std::chrono::steady_clock::now();
            // A pack that cannot be opened, or a dump that cannot be started, costs a message but
            // does not end the run.
            if (pack.open(o.texture_pack, error)) {
                std::printf("texture pack: %s, %zu textures (indexed in %.1f ms)\n", o.texture_pack.c_str(),
                            pack.files(),
                            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - indexing)
                                .count());
            } else {
                std::fprintf(stderr, "texture pack: %s\n", error.c_str());
            }
        }
        if (!o.dump_textures.empty()) {
            if (pack.start_dump(o.dump_textures, error)) {
                std::printf("texture dump: writing new textures to %s\n", o.dump_textures.c_str());
            } else {
                std::fprintf(stderr, "texture dump: %s\n", error.c_str());
            }
        }
        l.bindings_path = o.bindings_given ? o.bindings : default_bindings_path();
        l.load_bindings();
        // The option is a percentage: 50 gives a scale of 0.5.
        l.window.rumble_scale = static_cast<float>(o.rumble) / 100.0f;
        for (Extension* extension : exts) {
            if (extension->wants_overlay()) l.overlays.push_back(extension);
        }
        if (!l.overlays.empty()) {
            // With an overlay Escape opens its menu, as the message below tells the player, so the
            // key must not end the run.
            l.window.input.escape_quits = false;
            l.window.event_filter = [&l](const SDL_Event& event) {
                // Extensions are asked in list order. The first to return true takes the event,
                // and those after it do not see it.
                for (Extension* extension : l.overlays) {
                    if (extension->handle_event(&event)) return true;
                }
                return false;
            };
        }
        if (o.rumble != 100) std::printf("rumble: %d%%\n", o.rumble);
        // From here on vibration reaches the window. The captured reference is good until live is
        // reset, by which time the guest has stopped.
        vibration_target = [&l](uint32_t port, float strength, uint32_t duration_ms) {
            l.window.rumble(port, strength, duration_ms);
        };
        std::printf("%s\n", l.overlays.empty()
                                ? "F1 (or a pad's select button) opens the controller bindings"
                                : "Escape or a pad's select button opens the menu (an overlay may take F1: vantrel's "
                                  "HUD editor)");
        // The right-hand side is built before the assignment, so chained already holds the old
        // callback, empty without a TA dump, when the new one takes its place. The old one runs
        // first and outside the measured time, which keeps render_ns to the drawing itself.
        core.on_render = [chained = std::move(core.on_render), &l](std::span<const uint32_t> words) {
            if (chained) chained(words);
            const int64_t started = platform::steady_now_ns();
            l.render_frame(words);
            l.render_ns += static_cast<uint64_t>(platform::steady_now_ns() - started);
        };
        // The frame hook installed earlier is moved into FrameEnd before FrameEnd replaces it, the
        // same pattern as for on_render. Without a window the plain hook stays in place.
        sys.spg.on_vblank = FrameEnd{std::move(sys.spg.on_vblank), l, sys, frame_hook.script_active, controller,
                                     maple_bus, vibration_target, o.unthrottled};
    }

    // 22-23: the sound chip, its sample sink and the audio output.
    aica::Aica aica(sys.scheduler, sys.holly_intc, sys.memory);
    sys.memory.map_mmio(0x00700000, 0x00708000, &aica);
    // The mixer and the sink read these two locals through pointers. fill_host_hooks receives them
    // as well, for the hooks that change volume and clipping while the game runs.
    bool soft_clip = o.soft_clip;
    int32_t volume = o.volume;
    aica.mixer.soft_clip = &soft_clip;
    auto sink = std::make_unique<HostSampleSink>();
    sink->arm_pc = &aica.arm.pc;
    sink->volume_percent = &volume;
    sink->record = !o.wav.empty();
    platform::AudioOut audio;
    bool audio_open = false;
    // A window brings sound by default, the audio option asks for it without one, and no_audio
    // overrides both. If the device does not open, push stays unset and the run goes on.
    if ((o.window || o.audio) && !o.no_audio) {
        audio_open = audio.open(44100);
        if (audio_open) {
            std::printf("audio: playing through the default device\n");
            sink->push = [&audio](int16_t left, int16_t right) { audio.push(left, right); };
        } else {
            std::fprintf(stderr, "audio: %s\n", audio.error.c_str());
        }
    }
    // The hooks are there for overlays, so without one the table stays empty.
    if (live && !live->overlays.empty()) fill_host_hooks(*live, volume, soft_clip);
    // Captures a plain pointer because std::function needs a closure that can be copied, which one
    // holding the unique_ptr could not be. freeze clears this callback before the sink goes away.
    aica.sample_sink = [s = sink.get()](int16_t left, int16_t right) { (*s)(left, right); };

    // 24: the real-time clock.
    aica::Rtc rtc;
    rtc.seconds = rtc_start_seconds(o.rtc_seed, static_cast<uint64_t>(std::time(nullptr)));
    sys.memory.map_mmio(0x00710000, 0x00710100, &rtc);
    // Each tick schedules the next, so the clock follows guest cycles and not host time. The
    // closure reads rtc_event by reference: it has no value yet while the closure is built, but it
    // does before the first tick, which is scheduled afterwards.
    const uint32_t rtc_event = sys.scheduler.add("rtc", [&](uint64_t, uint64_t) {
        ++rtc.seconds;
        sys.scheduler.schedule(rtc_event, kRtcPeriod);
    });
    sys.scheduler.schedule(rtc_event, kRtcPeriod);

    // 25-30: diagnostics.
    const uint64_t line_period = sys.spg.cycles_per_line != 0 ? sys.spg.cycles_per_line : 1;
    // Shared state: the unmapped-access callback receives this flag and the watchdog holds its
    // address.
    bool unmapped_reported = false;
    const bool stop_on_unmapped = env_set("KORVO_STOP_ON_UNMAPPED");
    if (stop_on_unmapped) {
        sys.memory.on_unmapped = [&](uint32_t addr, uint32_t size, bool is_write) {
            stop_at_unmapped(sys, unmapped_reported, addr, size, is_write);
        };
    }
    OutputFile write_hash;
    if (!o.write_hash.empty()) {
        if (!write_hash.open(o.write_hash, true)) {
            say_cannot_write(stderr, o.write_hash);
            return 2;
        }
        sys.memory.write_trace = true;
        sys.memory.mask_segment = o.mask_segment;
        write_hash.printf("# frame cycles hash writes\n");
    }
    OutputFile write_log;
    if (!o.write_log.empty()) {
        if (!write_log.open(o.write_log, true)) {
            say_cannot_write(stderr, o.write_log);
            return 2;
        }
        // The write hash uses the same switch and mask, so either option turns tracing on and both
        // can run together.
        sys.memory.write_trace = true;
        sys.memory.mask_segment = o.mask_segment;
        const uint64_t count = o.write_log_count != 0 ? o.write_log_count : kDefaultLogStores;
        sys.memory.log_first = o.write_log_first;
        // The sum saturates: if it comes out below its first term it has wrapped round, and the
        // largest 64-bit value is used instead. First 10 and count 5 give an end of 15.
        sys.memory.log_end = o.write_log_first + count < o.write_log_first ? ~uint64_t{0} : o.write_log_first + count;
        sys.memory.on_write_log = [&](uint64_t index, uint32_t addr, uint64_t value, uint32_t size) {
            write_log.printf("%llu %08x %u %016llx pc %08x pr %08x\n", static_cast<ull>(index), addr, size,
                             static_cast<ull>(value), sys.ctx.pc, sys.ctx.pr);
        };
    }
    Watchdog watchdog{sys, line_period, o.max_frames, o.max_seconds, stop_on_unmapped, &unmapped_reported,
                      o.write_hash.empty() ? nullptr : &write_hash};
    // Captured by reference, because the event's id is stored in the watchdog only after add
    // returns; a copy made for the closure would lack it.
    watchdog.event = sys.scheduler.add("watchdog", [&watchdog](uint64_t now, uint64_t) { watchdog(now); });
    sys.scheduler.schedule(watchdog.event, line_period);
    CpuSamples samples;
    if (!o.sample_file.empty() && !samples.open_file(o.sample_file)) say_cannot_write(stderr, o.sample_file);
    uint32_t sampler_event = 0;
    if (o.sample != 0) {
        sampler_event = sys.scheduler.add("sampler", [&](uint64_t now, uint64_t) {
            const sh4::Context& c = sys.ctx;
            // The context keeps the T flag apart from sr, so the sample merges it back into bit 0:
            // sr 0x700000F0 with t 1 is recorded as 0x700000F1.
            samples.add({now, c.pc, c.r[15], c.r[10], (c.sr & ~1u) | (c.t & 1u), c.pr});
            sys.scheduler.schedule(sampler_event, o.sample);
        });
        sys.scheduler.schedule(sampler_event, o.sample);
    }

    // 31-33: interpreter switches, watched writes, the replay state.
    if (const char* range = std::getenv("KORVO_INTERP_RANGE"); range != nullptr && std::strchr(range, ':')) {
        // The text has the form "start:end", with the end read from just past the colon. Without a
        // colon the variable is ignored.
        set_interp_range(read_u32(range), read_u32(std::strchr(range, ':') + 1));
    }
    if (const char* funcs = std::getenv("KORVO_INTERP_FUNCS")) {
        const auto ranges = read_ranges(funcs);
        set_interp_functions(ranges);
        std::printf("interpreting %zu named functions\n", ranges.size());
    }
    if (const char* watch = std::getenv("KORVO_WATCH_WRITE")) {
        // The mask removes the mirror bits: "0x8C001000:0x10" gives watch_lo 0x0C001000 and
        // watch_hi 0x0C001010. Without a colon the length is 4 bytes.
        const uint32_t address = read_u32(watch) & 0x1FFFFFFF;
        const char* colon = std::strchr(watch, ':');
        const uint32_t length = colon != nullptr ? read_u32(colon + 1) : 4;
        sys.memory.watch_lo = address;
        sys.memory.watch_hi = address + length;
        sys.memory.on_watch = [&sys](uint32_t addr, uint32_t value, uint32_t size) {
            std::fprintf(stderr, "watch: write%u 0x%08x = 0x%08x at pc 0x%08x pr 0x%08x r15 0x%08x frame %llu\n",
                         size * 8, addr, value, sys.ctx.pc, sys.ctx.pr, sys.ctx.r[15],
                         static_cast<ull>(sys.spg.frames));
        };
    }
    ReplayCheck replay;
    const bool replaying = o.replay || o.replay_self_check || !o.replay_only.empty();
    if (replaying) {
        // An empty list stands for all functions, as the message below shows.
        replay.only = read_address_list(o.replay_only.c_str());
        replay.self_check = o.replay_self_check;
        // The checker is registered by address while replay is a local, so each way out of
        // host_main from here on has to unregister it. A new early return must do the same.
        sh4::set_replay_checker(&replay);
        std::printf("replay: comparing %s against %s\n", replay.only.empty() ? "every function" : "the named functions",
                    o.replay_self_check ? "the translated code again (self-check)" : "the interpreter");
    }

    // 34-36: the entry, the fast path, profiling.
    const TranslatedFunction* entry_row = find_containing_function(config.entry, nullptr);
    // This also applies to an interpreted run: the entry must have translated code even when the
    // interpreter is going to execute it.
    if (lookup_translated(config.entry, nullptr) == nullptr) {
        std::fprintf(stderr, "no translated function at entry 0x%08x\n", config.entry);
        if (replaying) sh4::set_replay_checker(nullptr);
        return 2;
    }
    sys.memory.update_fast_path();
    sys.scheduler.profiling = env_on("KORVO_PROFILE");

    // 37-38: start, run, stop.
    for (Extension* extension : exts) extension->start(sys);
    const auto started = std::chrono::steady_clock::now();
    // Holds unless the run ends otherwise. RunContext refers to reason and exit_code, so what
    // game_thread_main stores in them shows up here.
    const char* reason = kReasonReturned;
    int exit_code = 0;
    RunContext run{o.profile, o.profile_interval, o.interpret, sys, config, entry_row, reason, exit_code,
                   return_address};
    // A window run keeps the main thread for the window's events; the window
    // hands its event pump to run_on_game_thread when it exists.
    if (o.window && !env_on("KORVO_SINGLE_THREAD")) {
        std::string why;
        if (live) live->window.threaded = true;
        // Comes back true only after the game thread has been joined, so the code below can read
        // what the guest left without locking.
        const bool started_thread = live ? run_on_game_thread(run, pump_window, &live->window, why)
                                         : run_on_game_thread(run, nullptr, nullptr, why);
        if (live) live->window.threaded = false;
        if (!started_thread) {
            std::fprintf(stderr, "cannot start the game thread: %s\n", why.c_str());
            // The extensions were already started, so they are stopped here although the guest
            // never ran. The checker and the hooks are taken out before the locals go out of
            // scope.
            freeze(sys, core, aica);
            for (Extension* extension : exts) extension->stop(sys, kReasonFault);
            if (replaying) sh4::set_replay_checker(nullptr);
            set_hooks(nullptr);
            return 2;
        }
    } else {
        game_thread_main(run);
    }
    freeze(sys, core, aica);
    for (Extension* extension : exts) extension->stop(sys, reason);
    // Read after the extensions have stopped, so the time they take to stop is included.
    const double wall_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

    // 39: the end-of-run output.
    if (sys.scheduler.profiling) {
        print_host_profile(stdout, sys, wall_seconds, live ? live->render_ns : 0, live ? live->renders : 0);
    }
    if (replaying) {
        sh4::set_replay_checker(nullptr);
        print_replay(replay);
    }
    if (audio_open) {
        audio.flush();
        std::printf("audio: %llu samples played in %llu blocks, %llu dropped, %llu underruns, %u still queued, "
                    "playback ratio %.4f\n",
                    static_cast<ull>(audio.frames), static_cast<ull>(audio.blocks), static_cast<ull>(audio.dropped),
                    static_cast<ull>(audio.underruns), audio.queued_frames(), static_cast<double>(audio.ratio));
    }
    if (write_hash.is_open()) {
        // The last line carries the totals at the end of the run, in the columns of the header:
        // frames, cycles, hash and number of writes.
        write_hash.printf("%llu %llu %016llx %llu\n", static_cast<ull>(sys.spg.frames), static_cast<ull>(sys.ctx.cycles),
                          static_cast<ull>(sys.memory.write_hash), static_cast<ull>(sys.memory.write_count));
        if (write_hash.finish()) {
            std::printf("wrote %s: %llu writes hashed\n", o.write_hash.c_str(), static_cast<ull>(sys.memory.write_count));
        } else {
            say_cannot_write(stderr, o.write_hash);
        }
    }
    if (write_log.is_open()) {
        if (write_log.finish()) {
            std::printf("wrote %s\n", o.write_log.c_str());
        } else {
            say_cannot_write(stderr, o.write_log);
        }
    }
    if (live) {
        live->print_report(stdout);
        // The hooks act on the window and on main's volume: nothing may
        // reach them once those are gone.
        host_hooks() = HostHooks{};
        // Whatever is read from the window, such as render_ns for the profile and the window's own
        // report, has to come before this.
        live.reset();
    }
    if (!o.dump_vram.empty() && write_vram_dump(sys, core, o.dump_vram, stderr)) {
        std::printf("wrote %s: %u bytes of video memory\n", o.dump_vram.c_str(), mem::kVramSize);
    }
    if (!o.dump_aram.empty()) write_whole_file(o.dump_aram, sys.memory.wave_ram, mem::kWaveRamSize, stderr, true);
    std::fputs(sink->histogram.line().c_str(), stdout);
    if (!o.wav.empty()) {
        const WavResult wav = write_wav(o.wav.c_str(), sink->capture.samples(), stdout, stderr);
        if (wav == WavResult::kNotOpened) say_cannot_write(stderr, o.wav);
    }

    std::string report;
    // Built as text first, because the same report goes to standard output here and to the report
    // file near the end.
    print_stop_report(report, {sys, bios, core, reason, wall_seconds, image, config.link_address, maple_bus, controller,
                               card, aica, g2dma, sysblock, dmac, game_thread_cpu()});
    std::fwrite(report.data(), 1, report.size(), stdout);

    // Works on RAM as the guest left it, together with the loaded image and the snapshot from
    // before the run, so it has to come after the guest has stopped.
    const std::string relocations = suggest_relocations(sys.memory.main_ram, image, config.link_address,
                                                        config.load_address & 0xFFFFFF, boot_snapshot,
                                                        config.relocations);
    const std::string functions = suggest_functions(sys.untranslated, config.link_address, image.size(), config.extra);
    write_suggestions(relocations, functions, o.suggest_config, program, reason, stdout, stderr);

    if (!o.dump_flash.empty()) write_whole_file(o.dump_flash, sys.memory.flash, mem::kFlashSize, stderr, true);
    if (!o.dump.empty()) print_dump_listing(sys, o.dump);
    const std::string serial_output = serial.output();
    // Written by length, because the guest's output may contain null characters, at which a string
    // function would stop.
    std::fwrite(serial_output.data(), 1, serial_output.size(), stdout);
    if (samples.has_file()) {
        if (!samples.finish_file()) say_cannot_write(stderr, o.sample_file);
    } else {
        samples.print(stdout);
    }
    if (!o.report.empty()) {
        OutputFile file;
        if (!file.open(o.report, true)) {
            say_cannot_write(stderr, o.report);
        } else {
            file.write(report);
            if (!file.finish()) say_cannot_write(stderr, o.report);
        }
    }
    // A fault has already set the code to 1. This makes a run that ended without the awaited TA
    // data fail as well, so a calling script can tell from the exit code.
    if (exit_code == 0 && o.stop_on_ta && !ta_seen) exit_code = 1;
    // Taken out while the console still exists; the locals are destroyed as host_main returns.
    set_hooks(nullptr);
    return exit_code;
}

}  // namespace korvo::host
