/*
 * Exercises the text form of a binding profile in both directions, from whole files down to single
 * bindings. parse_bindings starts from default_bindings(), lets each readable line override one
 * value and collects a numbered message for each line it rejects. format_bindings turns a profile
 * back into text, and the random test closes the loop by parsing that text and comparing profiles.
 * The remaining tests check name lookups and that a failed file write leaves the earlier file
 * intact.
 */
#include "platform/bindings.h"

#include <gtest/gtest.h>

#include <random>

#include "temp_folder.h"

namespace korvo::render::vk {
namespace {

// Control's numeric value is the index into both arrays. Returning a reference lets the tests
// assign a binding through the same call that reads it.
Binding& primary(DeviceBindings& d, Control c) { return d.primary[static_cast<int>(c)]; }
Binding& second(DeviceBindings& d, Control c) { return d.second[static_cast<int>(c)]; }

TEST(Bindings, EmptyOrCommentOnlyTextGivesTheDefaults) {
  // Blank lines, indented comments and bare CRLF pairs count neither as settings nor as errors, so
  // an empty file is a valid way to ask for the defaults.
  for (const char* text : {"", "# nothing\n\n   # more\n", "\r\n\r\n"}) {
    std::string errors;
    EXPECT_EQ(parse_bindings(text, &errors), default_bindings()) << text;
    EXPECT_EQ(errors, "");
  }
}

TEST(Bindings, DefaultProfileAsDocumented) {
  BindingProfile p = default_bindings();
  EXPECT_EQ(primary(p.keyboard, Control::a).text(), "key:Z");
  EXPECT_EQ(primary(p.keyboard, Control::stick_up).text(), "key:Up");
  // The same key may drive several controls: Up moves the stick and the d-pad together, so nothing
  // may assume that a physical input is bound once.
  EXPECT_EQ(primary(p.keyboard, Control::dpad_up).text(), "key:Up");
  EXPECT_EQ(primary(p.gamepad, Control::start).text(), "button:start");
  EXPECT_EQ(primary(p.gamepad, Control::ltrigger).text(), "axis:lefttrigger+");
  // SDL's vertical stick axis grows downwards, so up is the negative half of lefty.
  EXPECT_EQ(primary(p.gamepad, Control::stick_up).text(), "axis:lefty-");
  EXPECT_EQ(primary(p.gamepad, Control::stick_right).text(), "axis:leftx+");
  for (int c = 0; c < kControlCount; ++c) {
    EXPECT_EQ(p.keyboard.second[c].kind, BindingKind::none);
    EXPECT_EQ(p.joystick.primary[c].kind, BindingKind::none);
  }
  EXPECT_EQ(p.deadzone, 20);
  EXPECT_TRUE(p.trigger_ramp);
}

TEST(Bindings, TheFileTextLineByLine) {
  // A default-constructed profile has no bindings, unlike default_bindings(). That is why b, which
  // gets only a second binding below, is expected as an empty "b = " line.
  BindingProfile p;
  p.deadzone = 35;
  p.trigger_ramp = false;
  p.pedals_device = "030000005e0400008e02000014010000";
  primary(p.keyboard, Control::a) = {BindingKind::key, "Space", 1};
  second(p.keyboard, Control::b) = {BindingKind::key, "X", 1};
  // Direction 0 stands for the whole axis and is written without a sign, whereas +1 and -1 on an
  // axis binding end in + or -.
  primary(p.joystick, Control::rtrigger) = {BindingKind::jaxis, "pedals:2", 0};
  std::string text = format_bindings(p);
  const std::string expected_start =
      "# korvo input bindings. Rewritten whenever they change in the UI.\n"
      "# Physical inputs are SDL's own names, so this file survives an SDL upgrade.\n"
      "# Joystick roles (wheel/pedals/handbrake) are SDL GUID hex; jaxis/jbutton name the role.\n"
      "version = 1\n"
      "deadzone = 35\n"
      "trigger_ramp = 0\n"
      "wheel_device = \n"
      "pedals_device = 030000005e0400008e02000014010000\n"
      "handbrake_device = \n"
      "\n"
      "[keyboard]\n"
      "a = key:Space\n"
      "b = \n";
  EXPECT_EQ(text.substr(0, expected_start.size()), expected_start);
  // Second bindings follow all primaries of their section, and an empty one is left out: b.2 comes
  // directly after stick_right with no a.2 before it. An empty primary must be written, because on
  // reading a missing line would bring its default back.
  EXPECT_NE(text.find("stick_right = \nb.2 = key:X\n\n[gamepad]\n"), std::string::npos);
  EXPECT_NE(text.find("rtrigger = jaxis:pedals:2\n"), std::string::npos);
}

TEST(Bindings, ThePortsDefaultText) {
  // An empty value clears a default binding, while a control that isn't named keeps it. Here
  // stick_up loses key:Up, but dpad_up, which shares that key by default, still has it.
  const char* text =
      "version = 1\n[keyboard]\nrtrigger = key:Up\nrtrigger.2 = key:W\nltrigger = key:Down\n"
      "ltrigger.2 = key:Q\na = key:Space\na.2 = key:Z\ny = key:C\ny.2 = key:S\nstick_up =\nstick_down =\n";
  std::string errors;
  BindingProfile got = parse_bindings(text, &errors);
  EXPECT_EQ(errors, "");
  BindingProfile want = default_bindings();
  primary(want.keyboard, Control::rtrigger) = {BindingKind::key, "Up", 1};
  second(want.keyboard, Control::rtrigger) = {BindingKind::key, "W", 1};
  primary(want.keyboard, Control::ltrigger) = {BindingKind::key, "Down", 1};
  second(want.keyboard, Control::ltrigger) = {BindingKind::key, "Q", 1};
  primary(want.keyboard, Control::a) = {BindingKind::key, "Space", 1};
  second(want.keyboard, Control::a) = {BindingKind::key, "Z", 1};
  primary(want.keyboard, Control::y) = {BindingKind::key, "C", 1};
  second(want.keyboard, Control::y) = {BindingKind::key, "S", 1};
  primary(want.keyboard, Control::stick_up) = {};
  primary(want.keyboard, Control::stick_down) = {};
  EXPECT_EQ(got, want);
  // The same with Windows line ends.
  std::string crlf;
  // Puts a carriage return before each line feed. The parse must give an equal profile, so no \r
  // may end up in a value, and a null error pointer has to be accepted.
  for (const char* c = text; *c; ++c) {
    if (*c == '\n') crlf += '\r';
    crlf += *c;
  }
  EXPECT_EQ(parse_bindings(crlf, nullptr), want);
}

TEST(Bindings, BindingTexts) {
  // Rows that must fail give just the text and false; the defaults fill the fields that are not
  // compared for them.
  struct Row {
    const char* text;
    bool ok;
    BindingKind kind = BindingKind::none;
    const char* input = "";
    int direction = 1;
    const char* label = "";
  };
  // An axis needs a name and a sign. A jaxis needs a known role and a plain number, and its sign
  // is optional: none gives direction 0. Keys, buttons and jbuttons get direction 1 and take no
  // sign, so "jbutton:pedals:3+" fails. Labels upper-case ASCII letters alone, which leaves the ï
  // of Ünïcode as it is.
  const Row rows[] = {
      {"key:Return", true, BindingKind::key, "Return", 1, "RETURN"},
      {"button:dpup", true, BindingKind::button, "dpup", 1, "DPUP"},
      {"axis:lefty-", true, BindingKind::axis, "lefty", -1, "LEFTY -"},
      {"axis:leftx+", true, BindingKind::axis, "leftx", 1, "LEFTX +"},
      {"jaxis:wheel:0-", true, BindingKind::jaxis, "wheel:0", -1, "WHEEL:0 -"},
      {"jaxis:pedals:1", true, BindingKind::jaxis, "pedals:1", 0, "PEDALS:1"},
      {"jbutton:pedals:3", true, BindingKind::jbutton, "pedals:3", 1, "PEDALS:3"},
      {"key:Ünïcode", true, BindingKind::key, "Ünïcode", 1, "ÜNïCODE"},
      {"axis:leftx", false},
      {"axis:+", false},
      {"jaxis:clutch:0", false},
      {"jaxis:wheel:", false},
      {"jaxis:wheel:1a", false},
      {"jaxis::1", false},
      {"jbutton:pedals:3+", false},
      {"key:", false},
      {"Key:Z", false},
      {"nocolon", false},
  };
  for (const Row& row : rows) {
    Binding b;
    ASSERT_EQ(parse_binding(row.text, b), row.ok) << row.text;
    if (!row.ok) continue;
    EXPECT_EQ(b.kind, row.kind) << row.text;
    EXPECT_EQ(b.input, row.input) << row.text;
    EXPECT_EQ(b.direction, row.direction) << row.text;
    // text() has to reproduce the parsed string exactly, since it is the form that goes back into
    // the file.
    EXPECT_EQ(b.text(), row.text);
    EXPECT_EQ(b.label(), row.label);
  }
  // The label shows a placeholder for an unbound control, but the text stays empty so that it
  // reads back as unbound.
  EXPECT_EQ(Binding{}.label(), "--");
  EXPECT_EQ(Binding{}.text(), "");
}

TEST(Bindings, SettingsAndTheirErrors) {
  const char* text =
      "# comment\n"
      "deadzone = 150\n"
      "\n"
      "trigger_ramp = false\n"
      "wheel_device = abc\n"
      "gizmo = 1\n"
      "deadzone = zz\n"
      "just words\n"
      "[keyboard]   \n"
      "a.2 = key:Q\n"
      ".2 = key:Q\n"
      "a.3 = key:Q\n"
      "deadzone = 5\n"
      "b = axis:leftx\n"
      "[keyboard] # note\n"
      "[mouse]\n"
      "x = key:P\n"
      "[gamepad]\n"
      "a.2 = button:b\n";
  std::string errors;
  BindingProfile p = parse_bindings(text, &errors);
  EXPECT_EQ(errors,
            "line 6: unknown setting gizmo\n"
            "line 7: deadzone is not a number: zz\n"
            "line 8: not a setting\n"
            "line 11: unknown control .2\n"
            "line 12: unknown control a.3\n"
            "line 13: unknown control deadzone\n"
            "line 14: cannot read binding axis:leftx\n"
            "line 15: not a setting\n"
            "line 16: unknown section [mouse]\n"
            "line 17: unknown setting x\n");
  // 150 was clamped to 90, and the later unreadable "zz" did not disturb that value.
  EXPECT_EQ(p.deadzone, 90);
  // The word false does not switch the ramp off; the single character 0 does.
  EXPECT_TRUE(p.trigger_ramp);
  EXPECT_EQ(p.wheel_device, "abc");
  EXPECT_EQ(second(p.keyboard, Control::a).text(), "key:Q");
  EXPECT_EQ(primary(p.keyboard, Control::b).text(), "key:X");  // kept on a bad value
  EXPECT_EQ(second(p.gamepad, Control::a).text(), "button:b");

  // Leading digits are enough, so "25abc" reads as 25, and readable values are clamped to 0..90. A
  // number too large to read is treated like text and leaves the default 20 instead of becoming
  // 90.
  const std::pair<const char*, int> deadzones[] = {{"-5", 0}, {"0", 0}, {"25abc", 25}, {"90", 90},
                                                   {"99999999999", 20}, {"abc", 20}};
  for (auto [value, want] : deadzones)
    EXPECT_EQ(parse_bindings(std::string("deadzone = ") + value, nullptr).deadzone, want) << value;
  for (auto [value, want] : {std::pair{"0", false}, {"", true}, {"false", true}, {"00", true}})
    EXPECT_EQ(parse_bindings(std::string("trigger_ramp = ") + value, nullptr).trigger_ramp, want) << value;
}

// Random profiles made of what the editors can produce read back unchanged.
TEST(Bindings, RandomProfilesRoundTrip) {
  // The fixed seed gives the same number sequence on each run, so a failing round can be
  // reproduced.
  std::mt19937 rng(4);
  // These names are drawn for all of key, button and axis, whether or not SDL knows them as such:
  // parsing checks the form of a binding, not that the input exists. "Keypad 5" covers a space
  // inside a name.
  const char* names[] = {"Z", "Return", "a", "leftx", "lefttrigger", "F1", "Keypad 5"};
  auto random_binding = [&]() -> Binding {
    switch (rng() % 6) {
      case 0: return {};
      case 1: return {BindingKind::key, names[rng() % 7], 1};
      case 2: return {BindingKind::button, names[rng() % 7], 1};
      case 3: return {BindingKind::axis, names[rng() % 7], rng() % 2 ? 1 : -1};
      // rng() % 3 is converted to signed before the subtraction, which gives -1, 0 or 1 and so
      // covers both half axes and the whole one.
      case 4: return {BindingKind::jaxis, std::string(role_name(JoystickRole(rng() % 3))) + ":" +
                      std::to_string(rng() % 12), static_cast<int32_t>(rng() % 3) - 1};
      default: return {BindingKind::jbutton, std::string(role_name(JoystickRole(rng() % 3))) + ":" +
                      std::to_string(rng() % 40), 1};
    }
  };
  for (int round = 0; round < 200; ++round) {
    BindingProfile p;
    for (DeviceBindings* d : {&p.keyboard, &p.gamepad, &p.joystick}) {
      for (auto& b : d->primary) b = random_binding();
      for (auto& b : d->second) b = random_binding();
    }
    // Stays within 0..90, because a value outside would be clamped on reading and the profiles
    // would differ.
    p.deadzone = static_cast<int32_t>(rng() % 91);
    p.trigger_ramp = rng() % 2;
    p.wheel_device = rng() % 2 ? "03000000c82d00000000000000000000" : "";
    std::string errors;
    EXPECT_EQ(parse_bindings(format_bindings(p), &errors), p);
    EXPECT_EQ(errors, "");
  }
}

TEST(Bindings, TablesAndLookups) {
  Control c;
  EXPECT_TRUE(find_control("stick_left", &c));
  EXPECT_EQ(c, Control::stick_left);
  EXPECT_STREQ(control_label(c), "STICK LEFT");
  // Lookup is case-sensitive: the capital S is enough to miss.
  EXPECT_FALSE(find_control("Stick_left", &c));
  JoystickRole r;
  EXPECT_TRUE(find_role("handbrake", &r));
  EXPECT_STREQ(role_label(r), "HANDBRAKE");
  // find_role takes the bare role name, so the ":0" of a binding must be split off first.
  EXPECT_FALSE(find_role("wheel:0", &r));
}

TEST(Bindings, TheFileIsWrittenWholeOrNotAtAll) {
  korvo::test::TempFolder dir;
  BindingProfile p = default_bindings();
  // Differs from the default of 20, so the last comparison can tell the old file from the one that
  // failed to be written.
  p.deadzone = 42;
  ASSERT_TRUE(write_bindings_file(dir / "bindings.txt", p));
  EXPECT_EQ(korvo::test::read_text(dir / "bindings.txt"), format_bindings(p));
  // A directory occupying the temporary name makes the next write fail. The call must report false
  // and the finished file must still hold the earlier profile.
  std::filesystem::create_directory(dir / "bindings.txt.tmp");
  EXPECT_FALSE(write_bindings_file(dir / "bindings.txt", default_bindings()));
  EXPECT_EQ(korvo::test::read_text(dir / "bindings.txt"), format_bindings(p));
}

}  // namespace
}  // namespace korvo::render::vk
