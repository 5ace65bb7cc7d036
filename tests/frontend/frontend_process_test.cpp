// The frontend inside the host programs, run as a player runs them: the
// options the settings file turns into, the frontend's own options, its
// usage block and the settings saved at the end of a run. Every settings
// folder lies in the test's temporary folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "process.h"
#include "temp_folder.h"

namespace vantrel::frontend {
namespace {

namespace fs = std::filesystem;
using korvo::test::read_text;
using korvo::test::TempFolder;
using korvo::test::write_text;

const fs::path kHost = KORVO_HOST_PROGRAM;

constexpr const char* kPortBindings =
    "version = 1\n[keyboard]\nrtrigger = key:Up\nrtrigger.2 = key:W\nltrigger = key:Down\nltrigger.2 = key:Q\n"
    "a = key:Space\na.2 = key:Z\ny = key:C\ny.2 = key:S\nstick_up =\nstick_down =\n";

std::string config_text(const fs::path& boot_file) {
  return "[game]\nid = \"skimrace\"\ntitle = \"Skimrace\"\n[binary]\npath = \"" + boot_file.string() +
         "\"\nload_address = 0x8C010000\nlink_address = 0x0C010000\nentry = 0x0C010000\n";
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class FrontendProgram : public testing::Test {
 protected:
  // Runs `program` in the test's folder with the settings folder and SDL's
  // preference folder under it; VANTREL_SETTINGS and VANTREL_NO_LAUNCHER
  // from the caller's environment never leak in.
  korvo::test::ProcessResult run(const fs::path& program, std::vector<std::string> args,
                                 std::map<std::string, std::string> env = {}) {
    args.insert(args.begin(), program.string());
    env.emplace("APPDATA", appdata().string());
    env.emplace("XDG_DATA_HOME", (dir / "share").string());  // SDL's preference folder
    env.emplace("VANTREL_SETTINGS", "\x01unset");
    env.emplace("VANTREL_NO_LAUNCHER", "\x01unset");
    return korvo::test::run_process(args, env, dir.path().string());
  }
  fs::path appdata() const { return dir / "appdata"; }
  fs::path settings_folder() const { return appdata() / "vantrel" / "skimrace"; }

  TempFolder dir;
};

TEST_F(FrontendProgram, UsageEndsWithTheFrontendsBlockNamingTheSettingsFile) {
  auto r = run(kHost, {"--help"});
  EXPECT_EQ(r.exit_code, 0);
  const size_t block = r.out.find("\n\nvantrel:\n  --aspect W:H");
  ASSERT_NE(block, std::string::npos) << r.out;
  EXPECT_TRUE(contains(r.out.substr(block), "(default: " + (settings_folder() / "settings.ini").string() + ")\n"));
  EXPECT_TRUE(r.out.ends_with("window with the saved settings (disc, scale, memory card).\n"));

  const fs::path chosen = dir / "mine.ini";
  r = run(kHost, {"--nope"}, {{"VANTREL_SETTINGS", chosen.string()}});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_TRUE(r.err.starts_with("unknown option: --nope\n")) << r.err;
  EXPECT_TRUE(contains(r.err, "settings file (default: " + chosen.string() + ")\n")) << r.err;
}

// Started with no arguments, the game configuration is found beside the
// program, in game/ or two folders up; without a launcher the run goes to a
// window (which this build refuses), with the port's bindings seeded and the
// memory card's folder made.
TEST_F(FrontendProgram, NoArgumentsFindTheConfigurationAndPlayInAWindow) {
  const struct {
    const char* program_folder;
    const char* config;
  } cases[] = {
      {"a/b/bin", "a/b/bin/skimrace.toml"},
      {"a/b/bin", "a/b/bin/game/skimrace.toml"},
      {"a/b/bin", "a/game/skimrace.toml"},
      {"a/b\u00e9/bin \u00ef", "a/b\u00e9/bin \u00ef/skimrace.toml"},  // not plain ASCII, with a space
  };
  write_text(dir / "empty.bin", "");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.config);
    fs::remove_all(dir / "a");
    fs::remove_all(appdata());
    fs::create_directories(dir / c.program_folder);
    fs::create_directories((dir / c.config).parent_path());
    const fs::path program = dir / c.program_folder / "korvo";
    fs::copy_file(kHost, program);
    write_text(dir / c.config, config_text(dir / "empty.bin"));
    for (const char* no_launcher : {"1", "yes"}) {
      // No display: the window run the frontend asked for cannot open.
      const auto r = run(program, {}, {{"VANTREL_NO_LAUNCHER", no_launcher}, {"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}});
      EXPECT_EQ(r.exit_code, 2);
      EXPECT_EQ(r.err.rfind("window: ", 0), 0u) << r.err;
      EXPECT_EQ(read_text(settings_folder() / "bindings.txt"), kPortBindings);
      EXPECT_TRUE(fs::is_directory(settings_folder()));
    }
  }
  // Without any configuration the host's own rule applies.
  fs::remove_all(dir / "a");
  fs::create_directories(dir / "a/b/bin");
  fs::copy_file(kHost, dir / "a/b/bin/korvo");
  const auto r = run(dir / "a/b/bin/korvo", {}, {{"VANTREL_NO_LAUNCHER", "1"}});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(r.err, "--config is required\n");
}

// The program opens its launcher first when started with no arguments or
// with --launcher; without a display the launcher cannot start, which is
// reported, and the run goes on to the game.
TEST_F(FrontendProgram, TheLauncherComesFirstUnlessTurnedOff) {
  const std::string video = "launcher: SDL video: ";
  const struct {
    std::vector<std::string> args;
    const char* no_launcher;  // VANTREL_NO_LAUNCHER
    int exit_code;
    std::string err_start;  // then SDL's reason and the rest
    std::string err_end;
  } cases[] = {
      {{}, "\x01unset", 2, video, "; starting the game directly\n--config is required\n"},
      {{}, "0", 2, video, "; starting the game directly\n--config is required\n"},
      {{}, "", 2, video, "; starting the game directly\n--config is required\n"},
      {{"--launcher"}, "\x01unset", 2, video, "; starting the game directly\n--config is required\n"},
      {{}, "1", 2, "--config is required\n", ""},
      {{"--launcher", "--no-launcher"}, "\x01unset", 2, "--config is required\n", ""},
      // A screenshot run ends the program either way.
      {{"--launcher-screenshot", "ui.png"}, "\x01unset", 1, video, "\n"},
      {{"--launcher-screenshot", "ui.png", "--no-launcher"}, "1", 1, video, "\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args) + " VANTREL_NO_LAUNCHER=" + c.no_launcher);
    const auto r = run(kHost, c.args,
                       {{"VANTREL_NO_LAUNCHER", c.no_launcher},
                        {"DISPLAY", "\x01unset"},
                        {"WAYLAND_DISPLAY", "\x01unset"},
                        {"SDL_VIDEODRIVER", "\x01unset"}});
    EXPECT_EQ(r.exit_code, c.exit_code);
    EXPECT_TRUE(r.err.starts_with(c.err_start)) << r.err;
    EXPECT_TRUE(r.err.ends_with(c.err_end)) << r.err;
    if (c.err_end.empty()) {
      EXPECT_EQ(r.err, c.err_start);
    }
    EXPECT_EQ(r.err.find("launcher: ", 1), std::string::npos) << "one launcher line at most";
  }
}

TEST_F(FrontendProgram, SettingsFileTurnsIntoOptions) {
  write_text(dir / "empty.bin", "");
  write_text(dir / "game.toml", config_text(dir / "empty.bin"));
  const fs::path settings = dir / "s" / "settings.ini";
  fs::create_directories(settings.parent_path() / "mods" / "a");
  write_text(settings, "mods = a , ,b\nscale = 12\n");
  const auto r = run(kHost, {"--config", (dir / "game.toml").string()}, {{"VANTREL_SETTINGS", settings.string()}});
  // The mod folder that exists is passed on, so the host asks for a disc;
  // the missing one is reported by name.
  EXPECT_EQ(r.err, "vantrel: mod b: no folder " + (settings.parent_path() / "mods" / "b").string() +
                       "\n--mod needs a disc image (--disc or [disc] image)\n");
  EXPECT_EQ(r.exit_code, 2);
  // The bindings are seeded beside the chosen settings file.
  EXPECT_EQ(read_text(settings.parent_path() / "bindings.txt"), kPortBindings);
}

TEST_F(FrontendProgram, SetRefusesKeysTheSettingsFileCannotHold) {
  const struct {
    std::string assignment;
    std::string key;
  } refused[] = {
      {"=1", ""},
      {"#x=1", "#x"},
      {"a\rb=1", "a\rb"},
      {"a\nb=1", "a\nb"},
      {"a=1\r\nb=2", "a"},  // nor can the value hold a line break
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.assignment);
    const auto r = run(kHost, {"--set", c.assignment, "--config", (dir / "missing.toml").string()});
    EXPECT_TRUE(contains(r.err, "vantrel: --set " + c.key + ": not a setting the settings file can hold; ignored\n"))
        << r.err;
    EXPECT_EQ(r.exit_code, 2);
  }
  // Last on the command line it takes the first option the settings add,
  // and what follows that is nobody's.
  const auto r = run(kHost, {"--config", (dir / "missing.toml").string(), "--set"});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_TRUE(r.err.starts_with("unknown option: ")) << r.err;
}

TEST_F(FrontendProgram, UnwritableBindingsFileIsReportedAndTheRunGoesOn) {
  fs::create_directories(appdata() / "vantrel");
  write_text(settings_folder(), "a file where the settings folder belongs");
  const auto r = run(kHost, {"--config", (dir / "missing.toml").string()});
  EXPECT_TRUE(contains(r.err, "vantrel: cannot write the bindings file " +
                                  (settings_folder() / "bindings.txt").string() + "\n"))
      << r.err;
  EXPECT_TRUE(contains(r.err, "missing.toml")) << r.err;
  EXPECT_EQ(r.exit_code, 2);
}

#ifdef KORVO_SAMPLE_VANTREL
// The sample program with the frontend: a run that reaches its end, where
// the settings are saved.
class FrontendSampleRun : public FrontendProgram {
 protected:
  void SetUp() override {
    if (!fs::exists(fs::path(KORVO_SAMPLE_DIR) / "sample.toml")) GTEST_SKIP() << "the sample disc was not made";
  }
  korvo::test::ProcessResult run_sample(std::vector<std::string> args, std::map<std::string, std::string> env) {
    args.insert(args.begin(), {"--config", (fs::path(KORVO_SAMPLE_DIR) / "sample.toml").string(), "--max-frames",
                               "2"});
    return run(KORVO_SAMPLE_VANTREL, args, env);
  }
};

TEST_F(FrontendSampleRun, SettingsAreSavedAtTheEndOnlyWhenAsked) {
  const fs::path settings = dir / "s" / "settings.ini";
  const std::map<std::string, std::string> env = {{"VANTREL_SETTINGS", settings.string()}};

  // Overrides of this run alone are not kept.
  auto r = run_sample({"--set", "hud_layout=center"}, env);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_TRUE(contains(r.out, "vantrel: ?, settings " + settings.string() + ", aspect original\n")) << r.out;
  EXPECT_FALSE(fs::exists(settings));

  // --save-settings keeps them; the file is replaced whole, nothing left
  // beside it.
  fs::create_directories(settings.parent_path());
  write_text(settings, "volume = 40\n");
  r = run_sample({"--set", "hud_layout=center", "--save-settings"}, env);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  const std::string saved = read_text(settings);
  EXPECT_TRUE(contains(saved, "\nhud_layout = center\n")) << saved;
  EXPECT_TRUE(contains(saved, "\nvolume = 40\n")) << saved;
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(settings.parent_path())) files.push_back(entry.path().filename());
  EXPECT_EQ(files, std::vector<fs::path>{"settings.ini"});
}

// The "mods" setting reaches the host's disc as written in the mods tab:
// the folders in their order (the first to hold a file wins it), links and
// missing folders refused by name.
TEST_F(FrontendSampleRun, ModsSettingHandsTheEnabledFoldersInOrder) {
  const fs::path settings = dir / "s" / "settings.ini";
  const fs::path mods = settings.parent_path() / "mods";
  for (const char* name : {"a", "b", "c"}) {
    fs::create_directories(mods / name);
    write_text(mods / name / "DATA.BIN", std::string("from ") + name);
    write_text(mods / name / (std::string(1, static_cast<char>(name[0] - 'a' + 'A')) + ".TXT"), "x");
  }
  fs::create_directory_symlink(mods / "a", mods / "link");
  write_text(settings, "mods = c,link,a,missing\n");
  const auto r = run_sample({}, {{"VANTREL_SETTINGS", settings.string()}});
  EXPECT_EQ(r.err, "vantrel: mod link: no folder " + (mods / "link").string() + "\nvantrel: mod missing: no folder " +
                       (mods / "missing").string() + "\n");
  const size_t c_line = r.out.find("mods: ignored C.TXT (not on the disc)\n");
  const size_t a_line = r.out.find("mods: ignored A.TXT (not on the disc)\n");
  ASSERT_NE(c_line, std::string::npos) << r.out;
  ASSERT_NE(a_line, std::string::npos) << r.out;
  EXPECT_LT(c_line, a_line) << r.out;
  EXPECT_TRUE(contains(r.out, "mods: DATA.BIN <- " + (mods / "c" / "DATA.BIN").string() + " (6 bytes")) << r.out;
  EXPECT_FALSE(contains(r.out, "B.TXT")) << r.out;
}

TEST_F(FrontendSampleRun, FailedSaveAtTheEndIsReportedAndTheExitCodeStays) {
  write_text(dir / "blocker", "a file where a folder belongs");
  const fs::path settings = dir / "blocker" / "settings.ini";
  const auto r = run_sample({"--save-settings"}, {{"VANTREL_SETTINGS", settings.string()}});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.err, "vantrel: cannot save the settings to " + settings.string() + "\n");
}
#endif

}  // namespace
}  // namespace vantrel::frontend
