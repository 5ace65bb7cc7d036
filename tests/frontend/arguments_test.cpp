// Settings to options: start situations and the argument lists they give.

#include "frontend/arguments.h"
#include "frontend/executable_dir.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "frontend/port_descriptor.h"
#include "frontend/settings.h"
#include "temp_folder.h"

namespace vantrel::frontend {
namespace {

namespace fs = std::filesystem;
using korvo::test::TempFolder;
using korvo::test::write_text;
using Args = std::vector<std::string>;

// Accepts the aspect it is asked for, so the results below depend on the options and the port's
// limit alone.
float no_change(korvo::System&, float aspect) { return aspect; }

PortDescriptor test_port() {
  PortDescriptor port{};
  port.id = "skimrace";
  port.title = "Skimrace";
  port.set_aspect = no_change;
  port.render_aspect = 1;
  // About 3.555556, the limit that the 64:9 case of AspectOptions runs into.
  port.max_aspect = 32.0f / 9.0f;
  // The text a missing bindings file is created from. A port without one has null here, and the
  // host's own file is then used.
  port.default_bindings = "version = 1\n[keyboard]\na = key:Space\n";
  return port;
}

// A start in a temporary folder. A test arranges folders, environment and settings text, calls run
// with an argument list that is changed in place, and then looks at that list, the result, the
// captured output and the options the launcher was given.
struct Start : testing::Test {
  // Has to stay the first member: the paths below are initialised from it, and members are
  // initialised in the order of their declaration.
  TempFolder dir;
  fs::path exe_dir = dir / "build" / "bin";
  fs::path appdata = dir / "appdata";
  fs::path folder = appdata / "vantrel" / "skimrace";  // the default settings folder
  // The environment the code under test sees. The real one is not consulted, and APPDATA leads the
  // default settings folder into the temporary one.
  std::map<std::string, std::string> env{{"APPDATA", appdata.string()}};
  PortDescriptor port = test_port();
  Settings settings;
  std::vector<LauncherOptions> launched;
  // What the test's launcher returns. In a plain start 0 goes on to the game, 1 ends the program
  // with exit code 0, and 2 means the launcher failed, with the reason in its error text.
  int launcher_result = 0;
  bool with_launcher = true;
  fs::path host_bindings;  // empty: the host has no file of its own
  std::string out, err;

  // The settings folder is left out on purpose, so that tests can see it being made.
  void SetUp() override { fs::create_directories(exe_dir); }

  // Must come before run, which is where the file is read. A second call replaces the text.
  void settings_file(const std::string& text) {
    fs::create_directories(folder);
    write_text(folder / "settings.ini", text);
  }

  // The same Settings object serves all runs of a test, so a loop over cases also shows whether
  // one start leaves something behind for the next.
  PreparedArguments run(Args& args) {
    ArgumentContext context;
    context.settings = &settings;
    context.port = &port;
    context.exe_dir = exe_dir;
    context.getenv = [this](const char* name) -> const char* {
      auto it = env.find(name);
      // Null for a name that is not in the map, as getenv does, which keeps an unset variable
      // apart from an empty one.
      return it == env.end() ? nullptr : it->second.c_str();
    };
    // Left empty when there is no host file; the code must cope with a missing function as well as
    // with a path.
    if (!host_bindings.empty()) context.host_bindings_path = [this] { return host_bindings; };
    // Without this function the context looks like that of a program built without a launcher.
    if (with_launcher) {
      context.run_launcher = [this](const LauncherOptions& options, std::string* error) {
        // The error text is set whatever the result is, so a message printed after a launcher that
        // did not fail would show up in err.
        launched.push_back(options);
        *error = "boom";
        return launcher_result;
      };
    }
    // Captures only around the call, so that out and err hold its own messages and can be compared
    // whole.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    PreparedArguments prepared = prepare_arguments(args, context);
    out = testing::internal::GetCapturedStdout();
    err = testing::internal::GetCapturedStderr();
    return prepared;
  }

  // The options a start with an empty settings file appends on the
  // launcher's road, after `before`.
  Args defaults_on_the_launchers_road(const Args& before = {"korvo"}) const {
    // Tests compare complete lists, so the order here must follow the order in which the options
    // are appended. 1.777778 is 16:9 written with six decimals.
    Args want = before;
    for (const std::string& a :
         {std::string("--bindings"), (folder / "bindings.txt").string(), std::string("--render-aspect"),
          std::string("1.777778"), std::string("--sync-display"), std::string("--present-path"), std::string("dxgi"),
          std::string("--window"), std::string("--scale"), std::string("2"), std::string("--vmu"),
          (folder / "vmu_a1.bin").string()}) {
      want.push_back(a);
    }
    return want;
  }
};

TEST_F(Start, WithoutArgumentsTheLauncherOpensUnlessTurnedOff) {
  // Of the values tried, unset, empty and 0 leave the launcher on, while 1 and yes turn it off.
  const struct {
    const char* no_launcher;  // VANTREL_NO_LAUNCHER, null: unset
    bool launcher;
  } cases[] = {{nullptr, true}, {"1", false}, {"0", true}, {"", true}, {"yes", false}};
  for (const auto& c : cases) {
    // The fixture lives through the whole loop, so the launches of the case before have to be
    // dropped.
    launched.clear();
    if (c.no_launcher) {
      env["VANTREL_NO_LAUNCHER"] = c.no_launcher;
    } else {
      // An empty value would not do here, because it is a case of its own.
      env.erase("VANTREL_NO_LAUNCHER");
    }
    Args args{"korvo"};
    PreparedArguments prepared = run(args);
    EXPECT_EQ(launched.size(), c.launcher ? 1u : 0u) << (c.no_launcher ? c.no_launcher : "unset");
    // The launcher only stands before the game: passing through it or skipping it must give the
    // same options.
    EXPECT_EQ(args, defaults_on_the_launchers_road()) << (c.no_launcher ? c.no_launcher : "unset");
    EXPECT_FALSE(prepared.exit_code.has_value());
    EXPECT_FLOAT_EQ(prepared.picture_aspect, 16.0f / 9.0f);
  }
  EXPECT_TRUE(fs::exists(folder / "bindings.txt")) << "seeded from the port's text";
  EXPECT_TRUE(fs::is_directory(folder)) << "the memory card's folder is made";
}

TEST_F(Start, TheLaunchersAnswers) {
  // A failed launcher does not keep the player from the game, so result 2 prints the reason and
  // goes on. When a screenshot was asked for, the picture was the purpose of the start: failure
  // then ends with exit code 1 and success with 0, and the launcher opens even after
  // --no-launcher. The last case shows --launcher opening it although another option is given.
  const struct {
    Args args;
    int result;
    std::optional<int> exit_code;
    std::string err;
  } cases[] = {
      {{"korvo"}, 1, 0, ""},
      {{"korvo"}, 2, std::nullopt, "launcher: boom; starting the game directly\n"},
      {{"korvo", "--no-launcher", "--launcher-screenshot", "s.png"}, 0, 0, ""},
      {{"korvo", "--launcher-screenshot", "s.png"}, 2, 1, "launcher: boom\n"},
      {{"korvo", "--window", "--launcher"}, 0, std::nullopt, ""},
  };
  for (const auto& c : cases) {
    launched.clear();
    launcher_result = c.result;
    Args args = c.args;
    PreparedArguments prepared = run(args);
    EXPECT_EQ(launched.size(), 1u) << c.args.size();
    EXPECT_EQ(prepared.exit_code, c.exit_code) << c.result;
    EXPECT_EQ(err, c.err);
  }
  // No launcher in the program: the start goes on as if it was turned off.
  with_launcher = false;
  launched.clear();
  Args args{"korvo"};
  EXPECT_FALSE(run(args).exit_code.has_value());
  EXPECT_EQ(args, defaults_on_the_launchers_road());
}

TEST_F(Start, LauncherOptionsAreTakenOutAndHandedOver) {
  // Sizes are held between 640x360 and 7680x4320, each side on its own. A text without an x, such
  // as 1600, gives the default of 1280x720.
  const struct {
    const char* size;
    int32_t width, height;
  } cases[] = {{"100x100", 640, 360}, {"9000x9000", 7680, 4320}, {"1600", 1280, 720}, {"1920x1080", 1920, 1080}};
  for (const auto& c : cases) {
    launched.clear();
    // Gives both --launcher and --no-launcher: the screenshot makes the launcher open in any case,
    // and both have to disappear from the list.
    Args args{"korvo", "--launcher-size", c.size, "--launcher-tab", "sound", "--launcher", "--no-launcher",
              "--launcher-screenshot", "a.png"};
    run(args);
    ASSERT_EQ(launched.size(), 1u);
    EXPECT_EQ(launched[0].width, c.width) << c.size;
    EXPECT_EQ(launched[0].height, c.height) << c.size;
    EXPECT_EQ(launched[0].screen, "sound");
    EXPECT_EQ(launched[0].screenshot, "a.png");
    EXPECT_EQ(launched[0].exe_dir, exe_dir);
    // A screenshot start ends before the settings are turned into options, so nothing but the
    // program's name is left.
    EXPECT_EQ(args, Args{"korvo"});
  }
  Args args{"korvo", "--launcher", "--launcher-screen", "settings/mods", "--launcher-tab", "sound"};
  run(args);
  // The screen named by --launcher-screen holds although --launcher-tab comes after it. The list
  // of launches was not cleared, hence back().
  EXPECT_EQ(launched.back().screen, "settings/mods");
}

// The controls editor in the launcher edits the file the game will read.
TEST_F(Start, TheLauncherIsGivenTheBindingsFileTheGameReads) {
  const fs::path host_file = dir / "share" / "korvo" / "bindings.txt";
  const fs::path chosen_settings = dir / "mine" / "settings.ini";
  // The order of choice is: a --bindings argument just as typed, then bindings.txt beside the
  // settings file in use if the port has default text, then the host's own file, then nothing. In
  // the second case port text and host file are both there, and the port's comes first.
  const struct {
    const char* name;
    Args args;
    bool port_text;  // the port has default bindings
    bool host_file;  // the host has a file of its own
    fs::path want;
  } cases[] = {
      {"given", {"korvo", "--launcher", "--bindings", "my.txt"}, true, true, "my.txt"},
      {"the port's, beside the settings", {"korvo"}, true, true, folder / "bindings.txt"},
      {"the port's, beside chosen settings",
       {"korvo", "--launcher", "--settings", chosen_settings.string()},
       true,
       false,
       chosen_settings.parent_path() / "bindings.txt"},
      {"the host's", {"korvo"}, false, true, host_file},
      {"none", {"korvo"}, false, false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    launched.clear();
    // Null is how a port says that it has no bindings of its own.
    port.default_bindings = c.port_text ? "version = 1\n" : nullptr;
    host_bindings = c.host_file ? host_file : fs::path();
    Args args = c.args;
    run(args);
    ASSERT_EQ(launched.size(), 1u);
    EXPECT_EQ(launched[0].bindings_path, c.want);
    // With port text the path also travels to the host as an option. It has to be the one the
    // launcher got, or the player would edit one file and play with another.
    if (c.port_text) {
      EXPECT_EQ(fs::path(option_value(args, "--bindings")), c.want) << "what the host is handed";
    }
  }
}

TEST_F(Start, SettingsOutOfRange) {
  // Numbers are brought into range and not refused: scale goes to 1 to 8, rumble and volume to 0
  // to 100. Text that is no number falls back to the default, as rumble = abc gives 100, and
  // hexadecimal is read, so 0x50 is 80. A setting at its default may add no option, as the case
  // with empty text shows for rumble and volume.
  const struct {
    std::string settings;
    Args extra;  // given on the command line
    Args want;   // the options among those appended that the case is about
    Args absent;
  } cases[] = {
      {"scale = 0\n", {}, {"--scale", "1"}, {}},
      {"scale = 12\n", {}, {"--scale", "8"}, {}},
      {"scale = 3\n", {"--scale", "4"}, {}, {}},
      {"rumble = -5\n", {}, {"--rumble", "0"}, {}},
      {"rumble = abc\n", {}, {"--rumble", "100"}, {}},
      {"", {}, {}, {"--rumble", "--volume"}},
      {"volume = 0x50\n", {}, {"--volume", "80"}, {}},
      {"volume = 500\n", {}, {"--volume", "100"}, {}},
      {"clip = soft\n", {}, {"--soft-clip"}, {}},
      {"fullscreen = true\n", {}, {"--fullscreen"}, {}},
      {"latency = standard\n", {}, {}, {"--present-path"}},
      {"frame_timing = exact\n", {}, {}, {"--sync-display"}},
      {"disc = d.gdi\n", {}, {"--disc", "d.gdi"}, {}},
      {"vmu = " + (dir / "cards" / "b.bin").string() + "\n", {}, {"--vmu", (dir / "cards" / "b.bin").string()}, {}},
      {"aspect = original\n", {}, {}, {"--render-aspect"}},
      {"dump_textures = yes\n", {}, {"--dump-textures", (folder / "texture_dump").string()}, {}},
      {"texture_pack = off\n", {}, {}, {"--texture-pack"}},
      {"texture_pack = packs/hd\n", {}, {"--texture-pack", "packs/hd"}, {}},
  };
  for (const auto& c : cases) {
    settings_file(c.settings);
    Args args{"korvo", "--window"};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    // What lies behind this index was appended by the start. Options the player typed are kept in
    // front and must not be mistaken for it.
    const size_t given = args.size();
    run(args);
    const Args appended(args.begin() + given, args.end());
    if (!c.want.empty()) {
      // Looks for the option and its value next to each other; finding both somewhere in the list
      // would not show that they belong together.
      auto it = std::search(appended.begin(), appended.end(), c.want.begin(), c.want.end());
      EXPECT_NE(it, appended.end()) << c.settings << " wants " << c.want[0];
    }
    for (const std::string& option : c.absent) {
      EXPECT_EQ(std::find(appended.begin(), appended.end(), option), appended.end()) << c.settings << " " << option;
    }
    // The command line wins: with scale = 3 in the file and --scale 4 typed, no second --scale may
    // follow. A new case with extra options of another kind would need its own count here.
    if (!c.extra.empty()) {
      EXPECT_EQ(std::count(args.begin(), args.end(), "--scale"), 1) << c.settings;
    }
  }
  // The card file named in the vmu case lies in a folder that did not exist. The start makes that
  // folder, so that the card can be saved later.
  EXPECT_TRUE(fs::is_directory(dir / "cards"));
}

TEST_F(Start, ModsFromTheirFolders) {
  // Blanks and tabs around a name are dropped and the empty entry is skipped without a message.
  // Only c, which has no folder, is reported, and the other mods still load.
  settings_file("mods =  a , ,b\t,c\n");
  fs::create_directories(folder / "mods" / "a");
  fs::create_directories(folder / "mods" / "b");
  Args args{"korvo"};
  run(args);
  const Args want{"--mod", (folder / "mods" / "a").string(), "--mod", (folder / "mods" / "b").string()};
  EXPECT_NE(std::search(args.begin(), args.end(), want.begin(), want.end()), args.end());
  EXPECT_EQ(err, "vantrel: mod c: no folder " + (folder / "mods" / "c").string() + "\n");
  // The settings file still names a and b. A --mod on the command line replaces that list and is
  // not added to it.
  args = {"korvo", "--mod", "mine"};
  run(args);
  EXPECT_EQ(std::count(args.begin(), args.end(), "--mod"), 1) << "the player's --mod wins";
}

TEST_F(Start, ModsAreRealFoldersDirectlyInTheModsFolder) {
  // An entry must be the plain name of a real folder directly below this one. The list tries a
  // link, a path upward, an absolute path, a name with a colon and the two dot names; each is
  // refused and reported.
  const fs::path mods = folder / "mods";
  fs::create_directories(mods / "b");
  fs::create_directories(mods / "Caf\xC3\xA9");
  fs::create_directories(dir / "elsewhere");
  // The target exists and is a folder, so the link is refused for being a link and not because
  // nothing is there.
  fs::create_directory_symlink(dir / "elsewhere", mods / "linked");
  fs::create_directories(mods / "a:b");  // a folder Linux allows, a name the list cannot name everywhere
  // b is listed twice. It must be handed over once, and the repetition gives no message.
  settings_file("mods = linked,Caf\xC3\xA9,b,../elsewhere," + (dir / "elsewhere").string() + ",a:b,.,..,b\n");
  Args args{"korvo"};
  run(args);
  const Args mods_given(std::find(args.begin(), args.end(), "--mod"), args.end());
  const Args want{"--mod", (mods / "Caf\xC3\xA9").string(), "--mod", (mods / "b").string()};
  // Options unrelated to mods may follow, so only the first four elements are compared. The
  // minimum keeps the end inside the list when fewer were appended.
  EXPECT_EQ(Args(mods_given.begin(), mods_given.begin() + std::min<size_t>(4, mods_given.size())), want);
  // Shows that no refused or repeated entry got through behind those four elements.
  EXPECT_EQ(std::count(args.begin(), args.end(), "--mod"), 2);
  // Joined as text, because the message shows the entry as it was written. Joining paths would
  // drop the base in front of an absolute entry.
  const std::string base = mods.string() + "/";
  EXPECT_EQ(err, "vantrel: mod linked: no folder " + base + "linked\n" +
                     "vantrel: mod ../elsewhere: no folder " + base + "../elsewhere\n" +
                     "vantrel: mod " + (dir / "elsewhere").string() + ": no folder " + base + (dir / "elsewhere").string() + "\n" +
                     "vantrel: mod a:b: no folder " + base + "a:b\n" +
                     "vantrel: mod .: no folder " + base + ".\n" +
                     "vantrel: mod ..: no folder " + base + "..\n");
}

TEST_F(Start, TheConfigurationIsFoundBesideTheProgramInGameOrTwoFoldersUp) {
  // exe_dir is dir/build/bin, so two folders up is dir itself, and the file is looked for in its
  // game folder.
  const fs::path places[] = {exe_dir / "skimrace.toml", exe_dir / "game" / "skimrace.toml",
                             dir / "game" / "skimrace.toml"};
  // From the last place to the first, so that each run finds the newest.
  for (int i = 2; i >= 0; --i) {
    fs::create_directories(places[i].parent_path());
    // An empty file is enough, since these checks only ask which path was chosen.
    write_text(places[i], "");
    Args args{"korvo", "--no-launcher"};
    PreparedArguments prepared = run(args);
    EXPECT_EQ(option_value(args, "--config"), places[i].string());
    EXPECT_EQ(prepared.config_path, places[i]);
  }
  Args args{"korvo", "--config", "mine.toml"};
  run(args);
  // All three files exist by now, yet none of them is added beside the player's own choice.
  EXPECT_EQ(std::count(args.begin(), args.end(), "--config"), 1);
}

TEST_F(Start, AProgramFolderWithNonAsciiNames) {
  // The folder name holds an e with an acute accent as two UTF-8 bytes. They must come out in the
  // option text unchanged, or the file could not be opened from it.
  exe_dir = dir / "sp\xC3\xA9l" / "bin";
  fs::create_directories(exe_dir);
  write_text(exe_dir / "skimrace.toml", "");
  Args args{"korvo", "--no-launcher"};
  run(args);
  EXPECT_EQ(option_value(args, "--config"), (exe_dir / "skimrace.toml").string());
}

TEST_F(Start, HudOverridesOfThePortAndThePlayer) {
  fs::create_directories(exe_dir / "game");
  write_text(exe_dir / "game" / "skimrace.toml", "");
  write_text(exe_dir / "game" / "hud_overrides.ini", "rect=0,0,10,10 anchor=left\nrect=1,1,2,2 anchor=right\n");
  // Empty text, but the call also makes the settings folder, without which the next write would
  // have nowhere to go.
  settings_file("");
  // The second line has two numbers where four are needed. It is reported with its file and line
  // number and left out, while the good line before it still counts.
  write_text(folder / "hud_overrides.ini", "rect=0,0,10,10 anchor=center\nrect=5,5 anchor=left\n");
  Args args{"korvo", "--no-launcher"};
  PreparedArguments prepared = run(args);
  EXPECT_EQ(prepared.hud.port_override_list.size(), 2u);
  EXPECT_EQ(prepared.hud.player_override_list.size(), 1u);
  ASSERT_EQ(prepared.hud.override_list.size(), 3u);
  // The player's entries come after the port's in the combined list. This one has the same
  // rectangle as the port's first entry, and both are kept: 2 + 1 = 3.
  EXPECT_EQ(prepared.hud.override_list[2].anchor, hud::Anchor::center);
  EXPECT_EQ(prepared.port_overrides_path, exe_dir / "game" / "hud_overrides.ini");
  EXPECT_EQ(prepared.hud.player_overrides_path, folder / "hud_overrides.ini");
  EXPECT_EQ(out, "vantrel: HUD overrides: 2 from the port, 1 from the player\n");
  EXPECT_EQ(err, "vantrel: " + (folder / "hud_overrides.ini").string() +
                     ":2: expected rect=x0,y0,x1,y1 anchor=... [tcw=...] [full=1]\n");
}

TEST_F(Start, AspectOptions) {
  // A usable W:H fixes the picture's shape, while 4:3 and 16:9 leave fixed at 0. Values that
  // cannot be a ratio stay in the setting as typed but are drawn as 16:9. For 64:9 the fixed shape
  // stays 7.11 while the rendered one stops at the port's 3.555556. In the last case the typed
  // --render-aspect keeps another from being added, without changing the fixed shape.
  const struct {
    Args options;
    std::string aspect;  // the setting afterwards
    float fixed;
    const char* render_aspect;  // null: not appended
  } cases[] = {
      {{"--aspect", "21:9"}, "21:9", 21.0f / 9.0f, "2.333333"},
      {{"--aspect", "4:3"}, "4:3", 0, nullptr},
      {{"--aspect", "wide"}, "wide", 0, "1.777778"},
      {{"--aspect", "0:0"}, "0:0", 0, "1.777778"},
      {{"--aspect", "-16:9"}, "-16:9", 0, "1.777778"},
      {{"--aspect", "nan:1"}, "nan:1", 0, "1.777778"},
      {{"--aspect", "64:9"}, "64:9", 64.0f / 9.0f, "3.555556"},
      {{"--widescreen"}, "16:9", 0, "1.777778"},
      {{"--no-widescreen"}, "4:3", 0, nullptr},
      {{"--aspect", "21:9", "--render-aspect", "1.5"}, "21:9", 21.0f / 9.0f, nullptr},
  };
  for (const auto& c : cases) {
    Args args{"korvo", "--no-launcher"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const size_t given = args.size();
    PreparedArguments prepared = run(args);
    // The fallback is no valid aspect, so a setting that was never stored fails here.
    EXPECT_EQ(settings.get("aspect", "?"), c.aspect) << c.options[0];
    EXPECT_FLOAT_EQ(prepared.fixed_aspect, c.fixed) << c.aspect;
    Args appended{"x"};  // option_value skips the program's name
    appended.insert(appended.end(), args.begin() + given, args.end());
    EXPECT_EQ(option_value(appended, "--render-aspect"), c.render_aspect ? c.render_aspect : "") << c.aspect;
    // An option given at the start counts as a change to the settings that has not been saved yet.
    EXPECT_TRUE(settings.dirty());
  }
}

TEST_F(Start, EarlySetCountsOnlyForTheSettingsTheOptionsRead) {
  // The options are built before the real option parser has run, so a --set that affects them has
  // to be looked at early. scale and rumble are taken this way; disc and hud_layout must be left
  // alone for the parser.
  Args args{"korvo", "--window", "--set", "scale=5", "--set", "hud_layout=center", "--set", "disc=x.gdi", "--set",
            "rumble=30"};
  run(args);
  EXPECT_EQ(option_value(args, "--scale"), "5");
  EXPECT_EQ(option_value(args, "--rumble"), "30");
  EXPECT_EQ(option_value(args, "--disc"), "") << "disc waits for the option parser";
  EXPECT_EQ(settings.get("hud_layout", "unset"), "unset");
}

TEST_F(Start, ASeededBindingsFileThatCannotBeWrittenIsReported) {
  // A plain file where a folder is needed. Making the folder then fails for any user, which
  // removing write permission would not ensure.
  write_text(dir / "plain", "");
  Args args{"korvo", "--no-launcher", "--settings", (dir / "plain" / "settings.ini").string()};
  run(args);
  const std::string bindings = (dir / "plain" / "bindings.txt").string();
  // The path is still handed over although the file could not be created; the message is what
  // tells the player.
  EXPECT_EQ(option_value(args, "--bindings"), bindings);
  // Searches and does not compare the whole text, since other files in the same impossible folder
  // may bring messages of their own.
  EXPECT_NE(err.find("vantrel: cannot write the bindings file " + bindings + "\n"), std::string::npos) << err;
}

// Folders where the player's files belong: the start goes on as without
// the files (the settings at their defaults, no overrides of the player's),
// and says why for each.
TEST_F(Start, FoldersWhereThePlayersFilesBelongCountAsNoFiles) {
  // Creates folders under the names of the two files, so that both paths exist but cannot be read
  // as text.
  fs::create_directories(folder / "settings.ini");
  fs::create_directories(folder / "hud_overrides.ini");
  Args args{"korvo"};
  PreparedArguments prepared = run(args);
  EXPECT_EQ(args, defaults_on_the_launchers_road());
  EXPECT_EQ(launched.size(), 1u);
  EXPECT_FALSE(prepared.exit_code.has_value());
  EXPECT_TRUE(prepared.hud.player_override_list.empty());
  // The path is kept although nothing was read from it.
  EXPECT_EQ(settings.path(), folder / "settings.ini");
  EXPECT_EQ(err, "vantrel: cannot read " + (folder / "settings.ini").string() +
                     ": it is a folder, not a file; the settings start from the defaults\n"
                     "vantrel: cannot read " + (folder / "hud_overrides.ini").string() +
                     ": it is a folder, not a file\n");
}

TEST(FrontendOptions, WhatTheParserTakes) {
  // taken is the number of elements used up. 0 means that the option belongs to another parser or
  // that its value is missing; --set with a text that holds no = is still used up, so no other
  // parser sees it.
  const struct {
    Args argv;
    int taken;
    const char* fit;
    bool save;
  } cases[] = {
      {{"--widescreen"}, 1, nullptr, false},
      {{"--no-widescreen"}, 1, nullptr, false},
      {{"--save-settings"}, 1, nullptr, true},
      {{"--aspect", "16:9"}, 2, nullptr, false},
      {{"--aspect"}, 0, nullptr, false},
      {{"--fit", "crop"}, 2, "crop", false},
      {{"--fit"}, 0, nullptr, false},
      {{"--settings", "s.ini"}, 2, nullptr, false},
      {{"--set", "novalue"}, 2, nullptr, false},
      {{"--set"}, 0, nullptr, false},
      {{"--scale", "2"}, 0, nullptr, false},
  };
  for (const auto& c : cases) {
    Settings settings;
    bool save = false;
    std::vector<char*> argv;
    // The parser takes writable char pointers, and these point into the strings of this copy. It
    // must neither change size nor go away before the call is over.
    Args copy = c.argv;
    for (std::string& a : copy) argv.push_back(a.data());
    // Starts at index 0 because there is no program name here. The array has no null at its end,
    // so a lone --aspect can only be recognised by the count.
    EXPECT_EQ(parse_frontend_option(0, static_cast<int>(argv.size()), argv.data(), settings, save), c.taken)
        << c.argv[0];
    EXPECT_EQ(settings.get("fit", ""), c.fit ? c.fit : "") << c.argv[0];
    EXPECT_EQ(save, c.save) << c.argv[0];
  }
}

TEST(FrontendOptions, SetTakesAnyKeyTheFileCanHold) {
  // The text is split at the first =, so a=b=c stores b=c under a, and blanks in the value are
  // kept. Refused are texts that could not be read back from a file of lines: an empty key, a key
  // starting with # and a line break in key or value.
  const struct {
    std::string value;
    std::string key;
    const char* stored;  // null: refused with a message
  } cases[] = {
      {"hud_layout=center", "hud_layout", "center"},
      {"a=b=c", "a", "b=c"},
      {"mods= a,b ", "mods", " a,b "},
      {"=1", "", nullptr},
      {"#x=1", "#x", nullptr},
      {"ke\ny=1", "ke\ny", nullptr},
      {"key=1\r", "key", nullptr},
  };
  for (const auto& c : cases) {
    Settings settings;
    bool save = false;
    std::string option = "--set", value = c.value;
    char* argv[] = {option.data(), value.data()};
    testing::internal::CaptureStderr();
    // Two elements are used up even when the text is refused, so its value is not taken for an
    // option afterwards.
    EXPECT_EQ(parse_frontend_option(0, 2, argv, settings, save), 2);
    const std::string err = testing::internal::GetCapturedStderr();
    if (c.stored) {
      EXPECT_EQ(settings.get(c.key, "?"), c.stored) << c.value;
      EXPECT_EQ(err, "");
    } else {
      // Refusal must leave the settings untouched, or a later save would write them for no reason.
      EXPECT_FALSE(settings.dirty()) << c.value;
      EXPECT_NE(err.find("vantrel: --set "), std::string::npos) << c.value;
    }
  }
}

TEST(FrontendOptions, UsageNamesTheSettingsFile) {
  std::ostringstream out;
  write_frontend_usage(out, "/home/p/settings.ini");
  const std::string text = out.str();
  // rfind with position 0 can only match at the very start, which makes this a test of how the
  // text begins.
  EXPECT_EQ(text.rfind("\nvantrel:\n  --aspect W:H ", 0), 0u);
  EXPECT_NE(text.find("  --settings FILE        settings file (default: /home/p/settings.ini)\n"), std::string::npos);
  // The path has been filled in and no format placeholder is left in the printed text.
  EXPECT_EQ(text.find("%s"), std::string::npos);
  // The option is accepted by the start but is not listed for the player.
  EXPECT_EQ(text.find("--launcher-tab"), std::string::npos);
}

TEST(ExecutableDir, TheRunningProgramsFolder) {
  const fs::path here = executable_dir("ignored");
  // The folder has to come from the running process, not from the argument. This relies on the
  // test program being called arguments_test, so renaming it means changing this line.
  EXPECT_TRUE(fs::exists(here / "arguments_test")) << here;
}

TEST(OptionValue, FollowingElementOfTheFirstMatch) {
  // The first of two equal options counts, unlike parsers where a later one overrides.
  EXPECT_EQ(option_value({"p", "--a", "1", "--a", "2"}, "--a"), "1");
  // With no element after the option the result is empty, so a caller cannot tell a missing value
  // from a missing option.
  EXPECT_EQ(option_value({"p", "--a"}, "--a"), "");
  EXPECT_EQ(option_value({"--a", "1"}, "--a"), "") << "the program's name is not an option";
  EXPECT_EQ(option_value({"p", "x", "--a"}, "--a"), "");
}

}  // namespace
}  // namespace vantrel::frontend
