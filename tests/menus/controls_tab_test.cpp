// The controls tab's card page, the profile editor's footer and the role
// rows: their RML as the sheets select on it, read back by Python's XML
// parser with every prompt glyph checked against the font.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "controls_support.h"

namespace vantrel::frontend::test {
namespace {

// The search moves on by one character after each match, so overlapping matches count too: "aa" is
// found twice in "aaa". Text without the piece gives 0.
size_t count_of(const std::string& text, const std::string& piece) {
  size_t n = 0;
  for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++n;
  return n;
}

TEST_F(ControlsTest, CardsFollowThePortsPlayersAndTheConnectedPads) {
  MenuUi& m = make_controls_menu();
  struct CardCase {
    bool port;
    uint32_t players;
    int pads;
    size_t cards;
  };
  // The number of cards is the port's players held between 1 and 4: 0 gives 1, 9 gives 4 and 2
  // stays 2. Without a port there are 4, and a fifth pad adds none.
  const CardCase cases[] = {{false, 0, 0, 4}, {true, 0, 0, 1}, {true, 9, 0, 4}, {true, 2, 0, 2}, {true, 4, 5, 4}};
  std::vector<std::string> pages;
  for (const CardCase& c : cases) {
    // The configuration points at this same object, so the new number reaches the menu without
    // being handed over again.
    port.players = c.players;
    m.config.port = c.port ? &port : nullptr;
    m.set_pads(std::vector<std::string>(size_t(c.pads), "Pad"));
    const std::string rml = m.render_controller_cards();
    // The trailing "Player " leaves out the wheel's card, whose label has the same class. The edit
    // buttons are counted by id alone, which takes that card in and makes the number one higher.
    EXPECT_EQ(count_of(rml, "class=\"ccard-label\">Player "), c.cards) << c.players;
    EXPECT_EQ(count_of(rml, "id=\"c-edit-"), c.cards + 1) << c.players;  // and the wheel's
    pages.push_back(rml);
  }
  EXPECT_EQ(check_rml(folder, "controls", pages), "");
}

TEST_F(ControlsTest, CardsWithoutAndWithAGamepad) {
  MenuUi& m = make_controls_menu();
  // Two players without a pad show both kinds of card: the first falls back to the keyboard and
  // stays editable, while the second is empty and its button has no action and cannot take focus.
  port.players = 2;
  m.set_pads({});
  EXPECT_EQ(m.render_controller_cards(),
            "<div id=\"ccards\"><div class=\"ccard-wrap\"><div class=\"ccard-label\">Player 1</div>"
            "<div class=\"ccard\"><div class=\"cicon\">\u243D</div><div class=\"cdev\">Keyboard</div>"
            "<div class=\"cdev2\">Connect a controller at any time</div></div>"
            "<div id=\"c-edit-0\" class=\"button secondary focusable\" act=\"ctl-edit:0\">Edit Profile</div></div>"
            "<div class=\"ccard-wrap\"><div class=\"ccard-label\">Player 2</div>"
            "<div class=\"ccard empty\"><div class=\"cicon\">\u243C</div><div class=\"cdev\">No controller</div>"
            "<div class=\"cdev2\"></div></div>"
            "<div id=\"c-edit-1\" class=\"button secondary off\" act=\"\">Edit Profile</div></div>"
            "<div class=\"ccard-wrap\"><div class=\"ccard-label\">Wheel / pedals</div><div class=\"ccard\">"
            "<div class=\"cicon\">W</div><div class=\"cdev\">Joystick profile</div>"
            "<div class=\"cdev2\">None plugged in</div></div>"
            "<div id=\"c-edit-joy\" class=\"button secondary focusable\" act=\"ctl-edit-joy\">Edit Profile</div>"
            "</div></div><div class=\"cnote\">Controllers play in the order they are connected; the keyboard plays "
            "as player 1. Every controller uses the controller profile. Wheel, pedals and an optional handbrake use "
            "the joystick profile (raw axes, not the gamepad API).</div>");
  // A pad's name comes from the device and may hold markup characters, so it must be escaped
  // before it enters the page.
  m.set_pads({"Pad <One> & Co"});
  const std::string rml = m.render_controller_cards();
  EXPECT_NE(rml.find("<div class=\"ccard\"><div class=\"cicon\">\u243C</div><div class=\"cdev\">Pad &lt;One&gt; "
                     "&amp; Co</div><div class=\"cdev2\">+ Keyboard</div></div>"),
            std::string::npos)
      << rml;
  // The first card's Edit opens the controller profile only with a pad.
  m.act("ctl-edit:0", nullptr);
  EXPECT_EQ(m.edit_device, 1);
  // Opening a profile also asks for focus on the first slot of its first row.
  EXPECT_EQ(m.focus_request, "s-stick_up-0");
  m.set_pads({});
  // The same action now leads to the keyboard profile, because the first card edits whichever
  // device it shows at that moment.
  m.act("ctl-edit:0", nullptr);
  EXPECT_EQ(m.edit_device, 0);
}

TEST_F(ControlsTest, HeaderMarksTheEditedDeviceAndDescribesItsReset) {
  MenuUi& m = make_controls_menu();
  // The entries are indexed by device number, which differs from the order of the icons: 0 is the
  // keyboard, drawn second, and 1 the controller, drawn first. Device 2, the joystick, comes last
  // in both.
  const char* const expected[] = {
      "<span class=\"tg\">\u243C</span><span class=\"tg on\">\u243D</span><span class=\"tg\">W</span>",
      "<span class=\"tg on\">\u243C</span><span class=\"tg\">\u243D</span><span class=\"tg\">W</span>",
      "<span class=\"tg\">\u243C</span><span class=\"tg\">\u243D</span><span class=\"tg on\">W</span>",
  };
  std::vector<std::string> headers;
  for (int device = 0; device < 3; ++device) {
    m.edit_device = device;
    const std::string rml = m.render_profile_header();
    EXPECT_EQ(rml, std::string("<div id=\"c-dev\" class=\"ctoggle focusable\" act=\"ctl-device\">") +
                       expected[device] +
                       "</div><div id=\"c-reset\" class=\"button warning focusable\" act=\"ctl-reset\">Reset to "
                       "defaults</div>");
    headers.push_back(rml);
  }
  // The loop ended on device 2, so the description is the joystick's, the one that also mentions
  // the device assignments.
  EXPECT_EQ(m.descriptions["c-reset"].text,
            "Puts every binding in the joystick profile back to the original layout and clears "
            "wheel/pedals/handbrake device assignments.");
  m.edit_device = 0;
  // Rendered for its description alone: each call writes over the text of c-reset, which must now
  // be the keyboard's without the part about assignments.
  m.render_profile_header();
  EXPECT_EQ(m.descriptions["c-reset"].text, "Puts every binding in the keyboard profile back to the original layout.");
  EXPECT_EQ(check_rml(folder, "controls", headers), "");
}

TEST_F(ControlsTest, RoleSlotsNameTheirDevice) {
  MenuUi& m = make_controls_menu();
  // The one listed joystick is assigned to no role, so an empty role must show dashes and not pick
  // it up.
  m.joysticks = {{"0300aaaa000000000000000000000000", "Wheel & Co", 0}};
  m.profile.wheel_device = "";
  m.profile.pedals_device = "0300bbbb000000000000000000000000";  // unplugged
  m.profile.handbrake_device = "short";
  EXPECT_EQ(m.role_device_label(0), "--");
  // An id that matches no listed joystick is cut to its first eight characters and an ellipsis;
  // "short" has fewer than that and is shown whole.
  EXPECT_EQ(m.role_device_label(1), "0300bbbb\u2026");
  EXPECT_EQ(m.role_device_label(2), "short");
  // The rows refresh the list from SDL, which lists no joystick here.
  const std::string rml = m.render_role_rows();
  // The row ends where its slot, its slot group and the row itself close in succession. Three
  // closing tags of 6 characters make the 18 that keeps them in the cut.
  EXPECT_EQ(rml.substr(0, rml.find("</div></div></div>") + 18),
            "<div id=\"c-role-wheel\" class=\"crow\"><div class=\"clabel\">WHEEL</div><div class=\"cslots\">"
            "<div id=\"s-role-0\" class=\"cslot focusable wide\" act=\"ctl-role:0\"><span class=\"btext\">--</span>"
            "</div></div></div>");
  EXPECT_EQ(m.descriptions["c-role-pedals"].title, "PEDALS");
  EXPECT_EQ(check_rml(folder, "controls", {rml}), "");
}

TEST_F(ControlsTest, ThePanelShowsTheCardsThenTheEditorsFooter) {
  MenuUi& m = make_controls_menu();
  m.open_panel("controls");
  std::string panel = m.build_panel();
  // The card page needs the wide body, and it has neither the device toggle nor an apply button,
  // since changes to bindings are saved as they are made.
  EXPECT_NE(panel.find("<div id=\"pbody\" class=\"wide\"><div id=\"prows\"><div id=\"ccards\">"), std::string::npos);
  EXPECT_EQ(panel.find("c-dev"), std::string::npos);
  EXPECT_EQ(panel.find("btn-apply"), std::string::npos);
  m.act("ctl-edit-joy", nullptr);
  // The panel is a string built from the menu's state at the time, so it has to be built again
  // after the action to show the editor.
  panel = m.build_panel();
  EXPECT_EQ(panel.find("ccards"), std::string::npos);
  // The closing tag right before the toggle places it after a finished block, as a footer and not
  // as one of the rows.
  EXPECT_NE(panel.find("</div><div id=\"c-dev\" class=\"ctoggle focusable\""), std::string::npos);
}

}  // namespace
}  // namespace vantrel::frontend::test
