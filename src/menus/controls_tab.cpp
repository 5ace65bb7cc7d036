// The controls tab's own pages: a card per player and one for the wheel and
// pedals, the profile editor's footer, and the joystick profile's role rows.
#include <algorithm>
#include <string>

#include "menus/menu_ui.h"

namespace vantrel::frontend {

using korvo::render::vk::JoystickRole;

namespace {

constexpr const char* kControllerGlyph = "\u243C";
constexpr const char* kKeyboardGlyph = "\u243D";
// Indexed by edit_device: 0 keyboard, 1 controller, 2 joystick.
const char* const kDeviceNames[] = {"keyboard", "controller", "joystick"};

constexpr const char* kCardsNote =
    "Controllers play in the order they are connected; the keyboard plays as player 1. Every controller uses the "
    "controller profile. Wheel, pedals and an optional handbrake use the joystick profile (raw axes, not the "
    "gamepad API).";
constexpr const char* kRoleText =
    "Which physical device fills this role. Click (or Enter) to cycle through plugged-in joysticks. Assign the "
    "wheel, pedals and optional handbrake before binding axes.<br/><br/>Skimrace: wheel \u2192 stick, gas \u2192 "
    "R trigger, brake \u2192 L trigger, clutch \u2192 A (boost); A's second box can be a handbrake for boost.";

// Without a port there are four cards. A port's count is clamped while still unsigned, so 0
// players gives one card and 9 gives four.
int card_count(const PortDescriptor* port) {
  if (port == nullptr) return 4;
  return int(std::clamp<uint32_t>(port->players, 1, 4));
}

// Puts inner in as markup, which lets calls nest; plain text such as a device name must go through
// escape_rml first.
std::string div(const std::string& cls, const std::string& inner) {
  return "<div class=\"" + cls + "\">" + inner + "</div>";
}

}  // namespace

// Builds the cards as one string of markup. The joystick list is refreshed first because the last
// card names what is plugged in. The act values come back through controls_verb, where
// "ctl-edit:N" opens the controller profile if pad N exists and the keyboard profile otherwise.
std::string MenuUi::render_controller_cards() {
  refresh_joysticks();
  const int cards = card_count(config.port);
  std::string rml = "<div id=\"ccards\">";
  for (int n = 0; n < cards; ++n) {
    const bool has_pad = n < int(pads.size());
    // Player 1 is active even without a pad, because the keyboard plays there; the other cards
    // need a pad of their own.
    const bool active = n == 0 || has_pad;
    std::string device;
    std::string second;
    if (has_pad) {
      device = pads[size_t(n)];
      if (n == 0) second = "+ Keyboard";
    } else {
      device = n == 0 ? "Keyboard" : "No controller";
      if (n == 0) second = "Connect a controller at any time";
    }
    // Ids and act values count from 0 while the label counts from 1, so Player 2's button sends
    // "ctl-edit:1".
    const std::string number = std::to_string(n);
    rml += "<div class=\"ccard-wrap\">" + div("ccard-label", "Player " + std::to_string(n + 1));
    rml += std::string("<div class=\"ccard") + (active ? "" : " empty") + "\">" +
           div("cicon", n == 0 && pads.empty() ? kKeyboardGlyph : kControllerGlyph) +
           div("cdev", escape_rml(device)) + div("cdev2", escape_rml(second)) + "</div>";
    // An inactive card keeps its button but loses "focusable" and gets an empty act. Card 0 is
    // always active, so "c-edit-0", where "ctl-back" puts the focus, can take it.
    rml += "<div id=\"c-edit-" + number + "\" class=\"button secondary" + (active ? " focusable" : " off") +
           "\" act=\"" + (active ? "ctl-edit:" + number : "") + "\">Edit Profile</div></div>";
  }
  std::string names;
  // Names are escaped here, as they are joined, because the div call below takes the list as it
  // is.
  for (const JoystickEntry& joystick : joysticks) names += (names.empty() ? "" : ", ") + escape_rml(joystick.name);
  rml += "<div class=\"ccard-wrap\">" + div("ccard-label", "Wheel / pedals") + "<div class=\"ccard\">" +
         div("cicon", "W") + div("cdev", "Joystick profile") + div("cdev2", names.empty() ? "None plugged in" : names) +
         "</div><div id=\"c-edit-joy\" class=\"button secondary focusable\" act=\"ctl-edit-joy\">Edit Profile</div>"
         "</div>";
  rml += "</div>" + div("cnote", kCardsNote);
  // In game the host's own CONTROLLER screen is one step away; the
  // launcher has no host to show it.
  if (mode == 1) rml += "<div id=\"c-rebind\" class=\"button secondary focusable\" act=\"rebind\">Rebind</div>";
  return rml;
}

// Also fills in the help for its two controls. This is redone on each call because the reset text
// names the profile being edited, and for the joystick adds that the role devices are cleared too.
std::string MenuUi::render_profile_header() {
  // Keeps the index into kDeviceNames in range and ensures that exactly one segment below is lit.
  const int device = std::clamp(edit_device, 0, 2);
  descriptions["c-dev"] = {"Controller / keyboard / wheel",
                           "Which profile you are editing. All three are live at once: keyboard, controller, and "
                           "joystick (wheel/pedals).",
                           true};
  descriptions["c-reset"] = {"Reset to defaults",
                             std::string("Puts every binding in the ") + kDeviceNames[device] +
                                 " profile back to the original layout" +
                                 (device == 2 ? " and clears wheel/pedals/handbrake device assignments." : "."),
                             true};
  auto segment = [](const char* glyph, bool on) {
    return std::string("<span class=\"tg") + (on ? " on" : "") + "\">" + glyph + "</span>";
  };
  // The three segments share one act, so a click on any of them moves to the next device instead
  // of the one clicked. The order is keyboard, controller, joystick, though the controller is
  // drawn first.
  return "<div id=\"c-dev\" class=\"ctoggle focusable\" act=\"ctl-device\">" + segment(kControllerGlyph, device == 1) +
         segment(kKeyboardGlyph, device == 0) + segment("W", device == 2) +
         "</div><div id=\"c-reset\" class=\"button warning focusable\" act=\"ctl-reset\">Reset to defaults</div>";
}

// Refreshes the joysticks before the loop because role_device_label looks names up in that list
// and does not refresh it itself.
std::string MenuUi::render_role_rows() {
  refresh_joysticks();
  std::string rml;
  for (int role = 0; role < korvo::render::vk::kRoleCount; ++role) {
    const auto which = static_cast<JoystickRole>(role);
    const std::string id = std::string("c-role-") + korvo::render::vk::role_name(which);
    const std::string label = escape_rml(korvo::render::vk::role_label(which));
    descriptions[id] = {korvo::render::vk::role_label(which), kRoleText, true};
    // The slot's id uses the role's number, not its name: controls_verb returns the focus to
    // "s-role-" plus that number after a cycle, and to "s-role-0" when the joystick profile opens.
    rml += "<div id=\"" + id + "\" class=\"crow\">" + div("clabel", label) + "<div class=\"cslots\"><div id=\"s-role-" +
           std::to_string(role) + "\" class=\"cslot focusable wide\" act=\"ctl-role:" + std::to_string(role) +
           "\"><span class=\"btext\">" + escape_rml(role_device_label(role)) + "</span></div></div></div>";
  }
  return rml;
}

// Returns plain text, which render_role_rows escapes. "--" stands for a role without a device or a
// number outside the roles.
std::string MenuUi::role_device_label(int role) const {
  if (role < 0 || role >= korvo::render::vk::kRoleCount) return "--";
  const std::string& guid = profile.role_device(static_cast<JoystickRole>(role));
  if (guid.empty()) return "--";
  for (const JoystickEntry& joystick : joysticks)
    if (joystick.guid == guid) return joystick.name.empty() ? guid : joystick.name;
  // The device is assigned but not in the list, so part of its GUID is shown to tell it from an
  // empty role: a GUID of 12 characters gives its first eight and an ellipsis.
  return guid.size() <= 8 ? guid : guid.substr(0, 8) + "\u2026";
}

}  // namespace vantrel::frontend
