/*
 * Builds the host's argument list from the command line, the environment and the saved settings.
 * prepare_arguments loads the settings store first, then may hand it to the launcher, then writes
 * early --set and aspect options into it, and only then reads it to append host options. That
 * order lets each later source override the earlier one. Most appended options are guarded by
 * has(), so the player's own option wins. The frontend's own options stay in the list, and
 * parse_frontend_option consumes them when the host parses it.
 */
#include "frontend/arguments.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <system_error>

#include "frontend/aspect.h"
#include "frontend/mod_folders.h"
#include "frontend/port_descriptor.h"
#include "frontend/settings.h"
#include "platform/safe_save.h"

namespace vantrel::frontend {
namespace {

namespace fs = std::filesystem;

// Settings that the options built below read, so a --set of them must count
// before the options are built.
constexpr const char* kEarlyKeys[] = {"mods",          "clip", "scale",        "aspect",  "rumble", "volume",
                                      "fullscreen",    "texture_pack", "dump_textures", "fps", "frame_timing",
                                      "latency"};

// Holds one %s, which write_frontend_usage finds by searching. The text never goes through printf
// as a format, and a second %s placed earlier would receive the settings path instead.
constexpr const char* kUsage =
    "\nvantrel:\n"
    "  --aspect W:H           4:3 (original), 16:9, 21:9 or 32:9: a wider view, not\n"
    "                         a stretch (ports with widescreen support), fixed for\n"
    "                         this run (clamped to the port's maximum); `expanded`\n"
    "                         follows the window\n"
    "  --widescreen / --no-widescreen  shorthand for --aspect 16:9 / 4:3\n"
    "  --fit MODE             letterbox, crop or stretch (default crop: no bars)\n"
    "  --set KEY=VALUE        override one setting for this run\n"
    "  --save-settings        keep this run's overrides\n"
    "  --settings FILE        settings file (default: %s)\n"
    "  --launcher             open the launcher window first (the default\n"
    "                         when started with no arguments)\n"
    "  --no-launcher          skip it (also VANTREL_NO_LAUNCHER=1)\n"
    "  --launcher-screenshot FILE.png  write the frontend's screens as PNGs, exit\n"
    "  --launcher-screen NAME launcher, or settings/TAB (general, controls,\n"
    "                         graphics, sound, mods)\n"
    "  In a window, Escape or a pad's Select/Back opens the settings panel over\n"
    "  the running game; VANTREL_NO_OVERLAY=1 turns that off.\n"
    "  --launcher-size WxH    launcher window size (default 1280x720)\n"
    "  Settings rumble=0..100, volume=0..100 and mods=a,b add --rumble,\n"
    "  --volume and --mod\n"
    "  <settings dir>/mods/<name> (first wins).\n"
    "  Settings texture_pack=DIR|off and dump_textures=true add --texture-pack\n"
    "  and --dump-textures (default pack: <settings dir>/textures if present).\n"
    "  Started with no arguments, the launcher opens; Start Game plays in a\n"
    "  window with the saved settings (disc, scale, memory card).\n";

// Compares whole elements from index 1, past the program name. The min keeps the start iterator
// valid when the list is empty.
bool has(const std::vector<std::string>& args, const std::string& name) {
  return std::find(args.begin() + std::min<size_t>(1, args.size()), args.end(), name) != args.end();
}

bool path_exists(const fs::path& path) {
  std::error_code ec;
  return fs::exists(path, ec);  // a path that cannot be checked counts as missing
}

bool is_folder(const fs::path& path) {
  std::error_code ec;
  return fs::is_directory(path, ec);
}

// Looks at the first character alone: unset, empty and "0" are off, while "1" and even "false" are
// on.
bool set_on(const char* env) { return env && env[0] != '\0' && env[0] != '0'; }

// Splits "KEY=VALUE" at its first "=" and stores it; a key or value the
// settings file could not hold as one entry is refused with a message.
void set_from_option(Settings& settings, const std::string& assignment) {
  // The caller must pass text with an "=" in it. Without one, eq + 1 wraps to 0 and key and value
  // would both be the whole text. Further "=" signs stay in the value: "a=b=c" stores "b=c" under
  // "a".
  const size_t eq = assignment.find('=');
  const std::string key = assignment.substr(0, eq), value = assignment.substr(eq + 1);
  if (!settings.set(key, value)) {
    std::fprintf(stderr, "vantrel: --set %s: not a setting the settings file can hold; ignored\n", key.c_str());
  }
}

void remove_launcher_options(std::vector<std::string>& args) {
  // No increment here: after an erase the next element already sits at index i, and stepping on
  // would skip it.
  for (size_t i = 1; i < args.size();) {
    const std::string& a = args[i];
    if (a == "--launcher" || a == "--no-launcher") {
      args.erase(args.begin() + i);
    } else if (a == "--launcher-screenshot" || a == "--launcher-tab" || a == "--launcher-screen" ||
               a == "--launcher-size") {
      // Removes the option and its value. The min covers an option that stands last with no value,
      // where i + 2 would pass the end.
      args.erase(args.begin() + i, args.begin() + std::min(i + 2, args.size()));
    } else {
      ++i;
    }
  }
}

void append(std::vector<std::string>& args, const std::string& option, const std::string& value) {
  args.push_back(option);
  args.push_back(value);
}

std::string decimal(int32_t value) { return std::to_string(value); }

// The player's first bindings file: the port's default text as it stands.
void seed_bindings(const fs::path& path, const char* text) {
  // An existing file is never rewritten, so the player's edits survive later starts.
  if (path_exists(path)) return;
  std::error_code ec;
  fs::create_directories(path.parent_path(), ec);
  // A failed folder creation is not reported by itself; it shows up here as a failed save. The run
  // goes on in either case.
  if (!korvo::platform::save_file_safely(path, text)) {
    std::fprintf(stderr, "vantrel: cannot write the bindings file %s\n", path.string().c_str());
  }
}

// The bindings file the game will read: the one given, else the one
// seeded from the port's text beside the settings, else the host's own.
fs::path bindings_file(const std::vector<std::string>& args, const Settings& settings, const PortDescriptor* port,
                       const ArgumentContext& context) {
  // The launcher's controls editor gets this path before step 9 seeds the file, so the file may
  // not exist yet. The choice has to match what step 9 appends as --bindings, or the editor would
  // change a file the game does not read.
  if (const std::string given = option_value(args, "--bindings"); !given.empty()) return given;
  if (port && port->default_bindings) return settings.path().parent_path() / "bindings.txt";
  return context.host_bindings_path ? context.host_bindings_path() : fs::path();
}

// Fills both HUD lists, the port's from beside the game configuration and the player's from beside
// the settings file. A list that fails to load is reported and the run continues.
void load_overrides(PreparedArguments& out, const fs::path& settings_folder, bool has_settings_path) {
  HudEdits& hud = out.hud;
  hud.port_override_list.clear();
  hud.player_override_list.clear();
  if (!out.config_path.empty()) out.port_overrides_path = out.config_path.parent_path() / "hud_overrides.ini";
  // Without a settings path the folder is empty too, and the bare file name would then point into
  // the current folder.
  if (has_settings_path) hud.player_overrides_path = settings_folder / "hud_overrides.ini";
  std::string error;
  if (!out.port_overrides_path.empty() &&
      !hud::hud_overrides_load(hud.port_override_list, out.port_overrides_path, &error)) {
    std::fprintf(stderr, "vantrel: %s\n", error.c_str());
  }
  if (!hud.player_overrides_path.empty() &&
      !hud::hud_overrides_load(hud.player_override_list, hud.player_overrides_path, &error)) {
    std::fprintf(stderr, "vantrel: %s\n", error.c_str());
  }
  // Has to follow both loads, since the count check below reads the combined list.
  hud.rebuild();
  if (!hud.override_list.empty()) {
    std::printf("vantrel: HUD overrides: %zu from the port, %zu from the player\n", hud.port_override_list.size(),
                hud.player_override_list.size());
  }
}

}  // namespace

std::string option_value(const std::vector<std::string>& args, const std::string& name) {
  // Stops one short of the end, so an option standing last has no value and gives "", the same as
  // an absent one. has() still finds it.
  for (size_t i = 1; i + 1 < args.size(); ++i) {
    if (args[i] == name) return args[i + 1];
  }
  return "";
}

fs::path default_settings_folder(const std::string& id, const std::function<const char*(const char*)>& getenv) {
  const char* appdata = getenv("APPDATA");
  fs::path base;
  if (appdata && appdata[0] != '\0') {
    base = appdata;
  } else {
    std::error_code ec;
    // The error_code form does not throw when the current folder cannot be read; "." then stands
    // in for it.
    base = fs::current_path(ec);
    if (ec) base = ".";
  }
  return base / "vantrel" / id;
}

PreparedArguments prepare_arguments(std::vector<std::string>& args, const ArgumentContext& context) {
  const auto getenv = context.getenv ? context.getenv
                                     : std::function<const char*(const char*)>([](const char* n) { return std::getenv(n); });
  // The settings pointer must be set, as it is used unchecked. The port may be null.
  Settings& settings = *context.settings;
  const PortDescriptor* port = context.port;
  PreparedArguments out;

  // 1, 2. The port's id and what the player asked of the launcher.
  const std::string id = port && port->id ? port->id : "vantrel";
  // Taken before the list is edited, because step 5 can add --config and make a bare start look
  // like one with arguments. The result is used again in step 15, so a bare start with
  // VANTREL_NO_LAUNCHER=1 skips the launcher but still plays in a window.
  const bool launcher_road = args.size() <= 1 || has(args, "--launcher");
  const bool no_launcher = has(args, "--no-launcher") || set_on(getenv("VANTREL_NO_LAUNCHER"));
  const std::string screenshot = option_value(args, "--launcher-screenshot");
  std::string screen = option_value(args, "--launcher-screen");
  if (screen.empty()) screen = option_value(args, "--launcher-tab");
  const std::string size = option_value(args, "--launcher-size");
  // Erases the options just read, so these lookups have to come first.
  remove_launcher_options(args);

  // 4. The settings file.
  const fs::path default_folder = default_settings_folder(id, getenv);
  // --settings comes first, then VANTREL_SETTINGS, then settings.ini in the default folder.
  fs::path settings_file = option_value(args, "--settings");
  if (settings_file.empty()) {
    const char* env = getenv("VANTREL_SETTINGS");
    settings_file = env && env[0] != '\0' ? fs::path(env) : default_folder / "settings.ini";
  }
  if (std::string error; !settings.load(settings_file, &error)) {
    std::fprintf(stderr, "vantrel: %s; the settings start from the defaults\n", error.c_str());
  }

  // 5. The game configuration beside the program, in game/, or two folders up.
  if (!has(args, "--config")) {
    const std::string name = id + ".toml";
    // The first existing file wins. With the program in repo/build/bin, the last candidate is
    // repo/game/<id>.toml. If none exists, no --config is added and config_path stays empty.
    for (const fs::path& candidate : {context.exe_dir / name, context.exe_dir / "game" / name,
                                      context.exe_dir.parent_path().parent_path() / "game" / name}) {
      if (path_exists(candidate)) {
        append(args, "--config", candidate.string());
        break;
      }
    }
  }

  // 6. The launcher.
  if (context.run_launcher && (!screenshot.empty() || (launcher_road && !no_launcher))) {
    LauncherOptions options;
    // The launcher works on the same store, so what it changes there is seen by all the steps
    // below.
    options.settings = &settings;
    options.port = port;
    options.config_path = option_value(args, "--config");
    options.exe_dir = context.exe_dir;
    options.screenshot = screenshot;
    options.screen = screen;
    options.about = about_text();
    options.bindings_path = bindings_file(args, settings, port, context);
    // "1920x1080" gives 1920 by 1080. Without an "x" the defaults stay. atoi turns a missing
    // number into 0, which the clamp raises, so "800x" gives 800 by 360.
    if (const size_t x = size.find('x'); x != std::string::npos) {
      options.width = std::clamp(std::atoi(size.substr(0, x).c_str()), 640, 7680);
      options.height = std::clamp(std::atoi(size.substr(x + 1).c_str()), 360, 4320);
    }
    std::string error;
    const int result = context.run_launcher(options, &error);
    // A screenshot run ends here whatever the result, with exit code 1 if the launcher failed and
    // 0 otherwise. It also runs despite --no-launcher.
    if (!screenshot.empty()) {
      if (result == 2) std::fprintf(stderr, "launcher: %s\n", error.c_str());
      out.exit_code = result == 2 ? 1 : 0;
      return out;
    }
    // A failed launcher does not stop the player: control falls through and the game starts.
    if (result == 2) std::fprintf(stderr, "launcher: %s; starting the game directly\n", error.c_str());
    if (result == 1) {
      out.exit_code = 0;
      return out;
    }
  }

  // 7. --set of the settings the options below read.
  for (size_t i = 1; i + 1 < args.size(); ++i) {
    if (args[i] != "--set" || args[i + 1].find('=') == std::string::npos) continue;
    const std::string key = args[i + 1].substr(0, args[i + 1].find('='));
    // A value the file cannot hold is reported once, by parse_frontend_option.
    if (std::find(std::begin(kEarlyKeys), std::end(kEarlyKeys), key) != std::end(kEarlyKeys)) {
      settings.set(key, args[i + 1].substr(key.size() + 1));
    }
  }

  // 8. Aspect options.
  for (size_t i = 1; i < args.size(); ++i) {
    if (args[i] == "--no-widescreen") {
      settings.set("aspect", "4:3");
    } else if (args[i] == "--widescreen") {
      settings.set("aspect", "16:9");
    } else if (args[i] == "--aspect" && i + 1 < args.size()) {
      if (!settings.set("aspect", args[i + 1])) {
        std::fprintf(stderr, "vantrel: --aspect: not a setting the settings file can hold; ignored\n");
      }
      float w = 0, h = 0;
      // Cleared for each --aspect, so a later "expanded" cancels an earlier ratio. "21:9" gives
      // 2.333; "4:3" gives 1.3333, which is not above kWideThreshold, and leaves 0.
      out.fixed_aspect = 0;
      if (std::sscanf(args[i + 1].c_str(), "%f:%f", &w, &h) == 2 && w > 0 && h > 0 && w / h > kWideThreshold) {
        out.fixed_aspect = w / h;
      }
    }
  }

  // 9. Options from the settings, in the settings file's folder F.
  const fs::path folder = settings.path().parent_path();
  if (!has(args, "--texture-pack")) {
    std::string pack = settings.get("texture_pack", "");
    // The default folder is tried before the "off" words are cleared below. In the other order,
    // "off" would become empty and pick up the default pack.
    if (pack.empty() && is_folder(folder / "textures")) pack = (folder / "textures").string();
    if (pack == "false" || pack == "none" || pack == "off") pack.clear();
    if (!pack.empty()) append(args, "--texture-pack", pack);
  }
  if (!has(args, "--dump-textures") && settings.get_bool("dump_textures", false)) {
    append(args, "--dump-textures", (folder / "texture_dump").string());
  }
  for (const char* name : {"rumble", "volume"}) {
    const std::string option = std::string("--") + name;
    if (!has(args, option) && !settings.get(name, "").empty()) {
      // An unset value adds no option. A stored volume=150 becomes "--volume 100".
      append(args, option, decimal(std::clamp(settings.get_int(name, 100), 0, 100)));
    }
  }
  if (!has(args, "--soft-clip") && settings.get("clip", "hard") == "soft") args.push_back("--soft-clip");
  if (!has(args, "--bindings") && port && port->default_bindings) {
    const fs::path bindings = folder / "bindings.txt";
    seed_bindings(bindings, port->default_bindings);
    append(args, "--bindings", bindings.string());
  }
  if (!has(args, "--mod")) {
    // Only real folders directly inside the mods folder: a saved name must
    // not lead out of it, and a link would load a mod the tab cannot show.
    const fs::path mods = folder / "mods";
    std::set<std::string> given;
    // List order is kept because the first mod wins: "a,b,a" adds a, then b. A name that fails the
    // checks is reported and skipped, and the rest still load.
    for (const std::string& name : split_list(settings.get("mods", ""))) {
      // A repeat adds nothing: the tab shows each folder once, too.
      if (!given.insert(name).second) continue;
      // Appended, not joined: an absolute name must not replace the base.
      fs::path mod = mods;
      mod += fs::path::preferred_separator;
      mod += utf8_path(name);
      if (storable_mod_name(name) && is_mod_folder(mod)) {
        append(args, "--mod", mod.string());
      } else {
        std::fprintf(stderr, "vantrel: mod %s: no folder %s\n", name.c_str(), mod.string().c_str());
      }
    }
  }

  // 10. The aspect the run starts with.
  if (widescreen_enabled(port, settings)) {
    const float wanted = out.fixed_aspect > 0 ? out.fixed_aspect : kSixteenNinths;
    // The port is known to be non-null here, since widescreen_enabled returns false without one.
    // The maximum is tested first because std::clamp is undefined if its upper bound lies below
    // 4:3. With a maximum of 1.7778, a wanted 2.333 becomes 1.7778.
    out.picture_aspect = wanted > port->max_aspect ? port->max_aspect : std::max(wanted, kFourThirds);
    if (out.picture_aspect > kWideThreshold && port->render_aspect == 1 && !has(args, "--render-aspect")) {
      char text[32];
      std::snprintf(text, sizeof text, "%f", out.picture_aspect);
      append(args, "--render-aspect", text);
    }
  } else {
    out.picture_aspect = kFourThirds;
  }

  // 11. Window, pacing and presentation.
  if (!has(args, "--fullscreen") && settings.get_bool("fullscreen", false)) args.push_back("--fullscreen");
  // Either interpolation option from the player blocks both. An fps value other than "120" or
  // "auto" adds neither.
  if (port && port->interpolation == 1 && !has(args, "--interpolate") && !has(args, "--interpolate-auto")) {
    const std::string fps = settings.get("fps", "auto");
    if (fps == "120") args.push_back("--interpolate");
    if (fps == "auto") args.push_back("--interpolate-auto");
  }
  // Here any value but "exact" adds the option, while latency below needs exactly "low".
  if (!has(args, "--sync-display") && settings.get("frame_timing", "display") != "exact") {
    args.push_back("--sync-display");
  }
  if (!has(args, "--present-path") && settings.get("latency", "low") == "low") {
    append(args, "--present-path", "dxgi");
  }

  // 12, 13. Paths and the HUD overrides.
  out.config_path = option_value(args, "--config");
  load_overrides(out, folder, !settings.path().empty());

  // 14, 15. The disc, and on the launcher's road or in a window the window,
  // its scale and the memory card.
  if (const std::string disc = settings.get("disc", ""); !disc.empty() && !has(args, "--disc")) {
    append(args, "--disc", disc);
  }
  if (launcher_road || has(args, "--window")) {
    if (!has(args, "--window")) args.push_back("--window");
    if (!has(args, "--scale")) append(args, "--scale", decimal(std::clamp(settings.get_int("scale", 2), 1, 8)));
    if (!has(args, "--vmu")) {
      // The default card lies in the default folder, not beside the settings file, so a run with
      // another --settings file uses the same card.
      const std::string vmu = settings.get("vmu", (default_folder / "vmu_a1.bin").string());
      std::error_code ec;
      fs::create_directories(fs::path(vmu).parent_path(), ec);
      append(args, "--vmu", vmu);
    }
  }
  return out;
}

int parse_frontend_option(int index, int argc, char** argv, Settings& settings, bool& save_settings) {
  if (index < 0 || index >= argc || !argv[index]) return 0;
  const std::string option = argv[index];
  const bool has_value = index + 1 < argc && argv[index + 1];
  // prepare_arguments has already applied these, as it has --aspect and --settings below; they are
  // only counted as taken.
  if (option == "--widescreen" || option == "--no-widescreen") return 1;
  if (option == "--save-settings") {
    save_settings = true;
    return 1;
  }
  // A value option standing last is answered with 0, as if it were not the frontend's.
  if (!has_value) return 0;
  const std::string value = argv[index + 1];
  if (option == "--aspect" || option == "--settings") return 2;
  if (option == "--fit") {
    if (!settings.set("fit", value)) {
      std::fprintf(stderr, "vantrel: --fit: not a setting the settings file can hold; ignored\n");
    }
    return 2;
  }
  if (option == "--set") {
    // Text without "=" changes nothing, but both arguments still count as taken.
    if (value.find('=') != std::string::npos) set_from_option(settings, value);
    return 2;
  }
  return 0;
}

void write_frontend_usage(std::ostream& out, const fs::path& settings_file) {
  const std::string text = kUsage;
  const size_t slot = text.find("%s");
  // The path is joined in as plain text, so a percent sign in it prints as it stands.
  out << text.substr(0, slot) << settings_file.string() << text.substr(slot + 2);
}

}  // namespace vantrel::frontend
