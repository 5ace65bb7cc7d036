// The controls editor's bindings file: where it is, what a missing or damaged
// file loads as, and that every change reaches the file whole (through a
// link, never torn, never reported saved when it was not) and the host.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "controls_support.h"

namespace vantrel::frontend::test {
namespace {

using korvo::render::vk::Binding;
using korvo::render::vk::BindingKind;
using korvo::render::vk::BindingProfile;
using korvo::render::vk::parse_bindings;

// What the independent reader makes of a file; its exit status first.
std::string python_read(const std::filesystem::path& path) {
  // The paths are in single quotes so that spaces in them survive the shell. The echo runs after
  // the reader whatever its result, which puts the exit status on the output's last line, such as
  // status=0.
  const std::string command = std::string(KORVO_SYSTEM_PYTHON) + " '" + KORVO_BINDINGS_READER + "' '" +
                              path.string() + "'; echo status=$?";
  // The deleter closes the pipe on return. When the pipe cannot be opened the result stays empty,
  // and the callers' searches for lines fail instead of passing unnoticed.
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  std::string out;
  char buffer[512];
  while (pipe && fgets(buffer, sizeof buffer, pipe.get()) != nullptr) out += buffer;
  return out;
}

// Newlines on both sides make the match cover a whole line: "keyboard.a=" is not found in
// "keyboard.a=key:Space", which is how an empty binding is told from a filled one. The newline put
// before the text lets its first line match as well.
bool has_line(const std::string& text, const std::string& line) {
  return ("\n" + text).find("\n" + line + "\n") != std::string::npos;
}

TEST_F(ControlsTest, TheFileIsTheHostsElseTheSettingsFoldersElseNone) {
  MenuUi& m = make_controls_menu();
  EXPECT_EQ(m.bindings_file_path(), file);
  m.hooks.bindings_path = [] { return std::string(); };
  EXPECT_EQ(m.bindings_file_path(), folder / "bindings.txt");
  // An unset hook must count the same as one that returns an empty path, and both lead to the
  // settings folder.
  m.hooks.bindings_path = nullptr;
  m.settings_dir = folder / "elsewhere";
  EXPECT_EQ(m.bindings_file_path(), folder / "elsewhere" / "bindings.txt");
}

TEST_F(ControlsTest, AMissingFileLoadsThePortsLayoutAndTheFirstSaveWritesIt) {
  MenuUi& m = make_controls_menu();
  m.load_bindings_for_editor();
  EXPECT_TRUE(m.bindings_loaded);
  const BindingProfile port_layout = parse_bindings(kPortBindings, nullptr);
  EXPECT_EQ(m.profile, port_layout);
  // Makes sure that the two layouts differ, as otherwise the comparison above could not tell the
  // port's from the built-in one.
  EXPECT_NE(m.profile, korvo::render::vk::default_bindings());

  testing::internal::CaptureStdout();
  m.act("ctl-clear:1", nullptr);  // any change saves the whole profile
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, "controls: saved " + file.string() + "\n");
  EXPECT_EQ(reloads, 1);
  // The file is read by a separate program, so a mistake shared by the writer and the parser would
  // still show. The port's text does not mention keyboard b, yet it comes out bound, while
  // stick_up, given there with an empty value, comes out unbound.
  const std::string read = python_read(file);
  EXPECT_TRUE(has_line(read, "status=0")) << read;
  EXPECT_TRUE(has_line(read, "keyboard.a=key:Space")) << read;
  EXPECT_TRUE(has_line(read, "keyboard.a.2=key:Z")) << read;
  EXPECT_TRUE(has_line(read, "keyboard.rtrigger=key:Up")) << read;
  EXPECT_TRUE(has_line(read, "keyboard.stick_up=")) << read;
  EXPECT_TRUE(has_line(read, "keyboard.b=key:X")) << read;
  EXPECT_TRUE(has_line(read, "gamepad.b=")) << read;  // the controller profile is edited first
  EXPECT_TRUE(has_line(read, "gamepad.a=button:a")) << read;
}

TEST_F(ControlsTest, RejectedLinesArePrintedAndKeptBesideTheFileBeforeItsFirstRewrite) {
  // The bad lines are the fourth and fifth, the numbers looked for in the messages. The good third
  // line must still take effect.
  const std::string hand_made = "version = 1\n[keyboard]\na = key:Q\nb = sideways:7\nnonsense\n";
  write_file(file, hand_made);
  MenuUi& m = make_controls_menu();
  testing::internal::CaptureStderr();
  m.load_bindings_for_editor();
  const std::string errors = testing::internal::GetCapturedStderr();
  EXPECT_EQ(errors.rfind(file.string() + ":\n", 0), 0u) << errors;
  EXPECT_NE(errors.find("4"), std::string::npos) << errors;
  EXPECT_NE(errors.find("5"), std::string::npos) << errors;
  EXPECT_EQ(m.profile.keyboard.primary[0], (Binding{BindingKind::key, "Q", 1}));

  std::filesystem::path backup = file;
  backup += ".bak";
  EXPECT_FALSE(std::filesystem::exists(backup));  // loading alone writes nothing
  testing::internal::CaptureStdout();
  // Two saves follow the load. The copy has to be made before the first and left alone by the
  // second, which would otherwise replace the handmade text with the rewritten file.
  m.act("ctl-clear:3", nullptr);
  m.act("ctl-clear:4", nullptr);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(read_file(backup), hand_made);
  EXPECT_EQ(python_read(file).find("bad line"), std::string::npos);

  // A clean file leaves no copy behind.
  std::filesystem::remove(backup);
  // The file now holds what the save wrote, so this load rejects nothing and must also forget the
  // earlier rejections. The copy was removed first, so one found afterwards could come from this
  // save alone.
  m.load_bindings_for_editor();
  testing::internal::CaptureStdout();
  m.act("ctl-clear:2", nullptr);
  testing::internal::GetCapturedStdout();
  EXPECT_FALSE(std::filesystem::exists(backup));
}

TEST_F(ControlsTest, ALinkedFileStaysALinkAndNoTemporaryIsLeft) {
  std::filesystem::create_directories(folder / "real");
  const std::filesystem::path target = folder / "real" / "mine.txt";
  // The target starts with just a version line, so a joystick section found in it later proves
  // that the save went through the link. Renaming a new file onto the link's own path would have
  // replaced the link.
  write_file(target, "version = 1\n");
  std::filesystem::create_symlink(target, file);
  MenuUi& m = make_controls_menu();
  m.load_bindings_for_editor();
  testing::internal::CaptureStdout();
  m.act("ctl-clear:0", nullptr);
  testing::internal::GetCapturedStdout();
  EXPECT_TRUE(std::filesystem::is_symlink(file));
  EXPECT_NE(read_file(target).find("[joystick]"), std::string::npos);
  std::filesystem::path temp = file;
  temp += ".tmp";
  EXPECT_FALSE(std::filesystem::exists(temp));
  // A temporary could be made beside the link or beside its target, so both places are checked.
  EXPECT_FALSE(std::filesystem::exists(target.string() + ".tmp"));
}

TEST_F(ControlsTest, AFailedSaveSaysSoSkipsTheReloadAndTheEditGoesOutNextTime) {
  MenuUi& m = make_controls_menu();
  m.load_bindings_for_editor();
  m.edit_device = 0;
  std::filesystem::path temp = file;
  temp += ".tmp";
  std::filesystem::create_directories(temp);  // the safe save cannot make its temporary
  testing::internal::CaptureStderr();
  testing::internal::CaptureStdout();
  m.act("ctl-clear:0", nullptr);
  const std::string out = testing::internal::GetCapturedStdout();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "controls: cannot write " + file.string() + "\n");
  EXPECT_EQ(out.find("saved"), std::string::npos) << out;
  EXPECT_EQ(reloads, 0);
  EXPECT_FALSE(std::filesystem::exists(file));
  // The edit stays in memory although it did not reach the disk, which is what lets a later save
  // carry it.
  EXPECT_EQ(m.profile.keyboard.primary[0], Binding{});

  std::filesystem::remove(temp);
  testing::internal::CaptureStdout();
  // This clears another control, but a save writes the whole profile, so the clearing of a that
  // failed before goes out together with that of b.
  m.act("ctl-clear:1", nullptr);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(reloads, 1);
  const std::string read = python_read(file);
  EXPECT_TRUE(has_line(read, "keyboard.a=")) << read;
  EXPECT_TRUE(has_line(read, "keyboard.b=")) << read;
}

// Points SDL's preference folder somewhere it cannot be made, for one test.
class NoPreferenceFolder {
 public:
  // XDG_DATA_HOME is pointed below a plain file, where no directory can be created. The old value
  // is copied before setenv, since the pointer from getenv may not outlive the change.
  explicit NoPreferenceFolder(const std::filesystem::path& file) {
    const char* old = std::getenv("XDG_DATA_HOME");
    had_ = old != nullptr;
    if (had_) old_ = old;
    write_file(file, "");
    setenv("XDG_DATA_HOME", (file / "data").c_str(), 1);
  }
  // A variable that was unset is removed again, not left behind as an empty string; the flag keeps
  // these two cases apart.
  ~NoPreferenceFolder() {
    if (had_) setenv("XDG_DATA_HOME", old_.c_str(), 1);
    else unsetenv("XDG_DATA_HOME");
  }

 private:
  bool had_ = false;
  std::string old_;
};

TEST_F(ControlsTest, WithoutAPathNothingIsWritten) {
  MenuUi& m = make_controls_menu();
  m.hooks.bindings_path = [] { return std::string(); };
  m.settings_dir.clear();
  // With the hook and the settings folder both empty, SDL's preference folder is the place left to
  // close off. The object has to live until the save is done, and its destructor also runs when
  // the test is skipped.
  NoPreferenceFolder no_folder(folder / "plain");
  if (!m.bindings_file_path().empty()) GTEST_SKIP() << "SDL made a preference folder";
  testing::internal::CaptureStderr();
  m.save_bindings_file();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "controls: no bindings path\n");
  EXPECT_EQ(reloads, 0);
}

TEST_F(ControlsTest, ResetGivesExactlyThePortsLayoutForTheEditedDeviceOnly) {
  MenuUi& m = make_controls_menu();
  m.load_bindings_for_editor();
  const BindingProfile port_layout = parse_bindings(kPortBindings, nullptr);
  for (int device : {0, 1, 2}) {
    // Each round spoils all three profiles again, undoing the reset of the round before. A
    // comparison with the port's layout can then hold for the device just reset and must fail for
    // the other two.
    m.profile.keyboard.primary.fill(Binding{BindingKind::key, "F5", 1});
    m.profile.gamepad.second.fill(Binding{BindingKind::button, "guide", 1});
    m.profile.joystick.primary.fill(Binding{BindingKind::jbutton, "wheel:9", 1});
    m.profile.wheel_device = "wheel-guid";
    m.profile.deadzone = 35;
    m.edit_device = device;
    testing::internal::CaptureStdout();
    m.act("ctl-reset", nullptr);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(m.profile.keyboard == port_layout.keyboard, device == 0) << device;
    EXPECT_EQ(m.profile.gamepad == port_layout.gamepad, device == 1) << device;
    EXPECT_EQ(m.profile.joystick == port_layout.joystick, device == 2) << device;
    // The device assignments belong to the joystick profile and go with its reset, while the
    // deadzone is shared and survives all three.
    EXPECT_EQ(m.profile.wheel_device, device == 2 ? "" : "wheel-guid") << device;
    EXPECT_EQ(m.profile.deadzone, 35) << device;
    // Parsing the saved text must give back the profile in memory, the untouched devices and the
    // deadzone included.
    EXPECT_EQ(parse_bindings(read_file(file), nullptr), m.profile) << device;
  }
}

TEST_F(ControlsTest, ClearingSplitSteeringEmptiesBothHalvesInThatColumn) {
  MenuUi& m = make_controls_menu();
  m.load_bindings_for_editor();
  m.edit_device = 2;
  // This is a reference into the menu's profile, so the checks after the actions see what those
  // changed.
  auto& joystick = m.profile.joystick;
  joystick.primary[13] = {BindingKind::jaxis, "wheel:0", -1};
  joystick.primary[14] = {BindingKind::jaxis, "wheel:0", 1};
  joystick.second[13] = {BindingKind::jbutton, "wheel:3", 1};
  joystick.second[14] = {BindingKind::jbutton, "wheel:4", 1};
  testing::internal::CaptureStdout();
  m.act("ctl-clear:13", nullptr);
  m.act("ctl-clear:15", nullptr);  // no such control: nothing, no save
  m.act("ctl-clear:-1", nullptr);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(joystick.primary[13], Binding{});
  EXPECT_EQ(joystick.primary[14], Binding{});
  EXPECT_EQ(joystick.second[13], Binding{});
  // The first column holds one axis split in two, so clearing 13 empties 14 with it. The second
  // column holds two separate buttons, so 13 loses wheel:3 and 14 keeps wheel:4.
  EXPECT_EQ(joystick.second[14], (Binding{BindingKind::jbutton, "wheel:4", 1}));
  // Three actions ran but one reload was reported: 15 and -1 lie just outside the controls 0 to 14
  // and must not cause a save.
  EXPECT_EQ(reloads, 1);
}

TEST_F(ControlsTest, ThePanelLoadsTheFileWhenItShowsTheControlsTab) {
  write_file(file, "version = 1\n[gamepad]\nb = button:y\n");
  MenuUi& m = make_controls_menu();
  m.open_panel("general");
  m.build_panel();
  // Building another tab must leave the bindings unread; the load happens when the panel is built
  // with the controls tab, number 1, showing.
  EXPECT_FALSE(m.bindings_loaded);
  m.tab = 1;
  m.build_panel();
  EXPECT_TRUE(m.bindings_loaded);
  EXPECT_EQ(m.profile.gamepad.primary[1], (Binding{BindingKind::button, "y", 1}));
}

}  // namespace
}  // namespace vantrel::frontend::test
