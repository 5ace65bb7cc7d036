// The profile editor: one row per control with its two binding slots, each
// shown as a glyph of the prompt font where the binding has one, and the
// capture's prompt in the head while a capture runs.
#include <span>
#include <string>
#include <string_view>

#include "menus/binding_store.h"
#include "menus/menu_ui.h"

namespace vantrel::frontend {

using korvo::render::vk::Binding;
using korvo::render::vk::BindingKind;
using korvo::render::vk::Control;

namespace {

// `control` is both the Control value and the index into the section's binding arrays, so it must
// stay within them; `label` is just the text shown.
struct Row {
  int control;
  const char* label;
};

// Rows appear in this order, while the numbers keep the Control values, so rows can be moved
// without touching stored bindings.
constexpr Row kProfileRows[] = {
    {11, "Analog Up"}, {12, "Analog Down"}, {13, "Analog Left"}, {14, "Analog Right"}, {0, "A"},
    {1, "B"},          {2, "X"},            {3, "Y"},            {9, "L Trigger"},     {10, "R Trigger"},
    {4, "Start"},      {5, "D-Pad Up"},     {6, "D-Pad Down"},   {7, "D-Pad Left"},    {8, "D-Pad Right"},
};
// The same controls under other names: Steering is control 13, Analog Left above, and Gas and
// Brake are the R and L triggers.
constexpr Row kJoystickRows[] = {{13, "Steering"}, {10, "Gas"}, {9, "Brake"}, {0, "Boost"}};

// `prompt` ends in a blank because the captured control's label is appended to it. `help` is a
// std::string since the controller's text is put together with glyph_span at run time.
struct Profile {
  const char* title;
  const char* prompt;
  const char* cancel_hint;
  std::string help;
  const char* note;
};

// The table is built on the first call and lives until exit, so the returned reference stays
// valid. A device outside 0 to 2 gets the controller's texts, the same fallback
// render_profile_editor uses.
const Profile& profile_texts(int device) {
  static const Profile kProfiles[] = {
      {"Keyboard profile", "Press a key for ", "Esc cancels",
       "Click a box, or press Enter on it, then press the key to use. Escape cancels.",
       "The keyboard plays as player 1, together with the first controller."},
      {"Controller profile", "Press a button or move a stick for ", "Select or Esc cancels",
       "Click a box, or press " + glyph_span("\u21A7") +
           " on it, then press the button or move the stick to use. Select or Escape cancels.",
       "Every controller uses this profile; controller 1 plays as player 1, controller 2 as player 2."},
      {"Joystick profile", "Turn the wheel or press a pedal/button for ", "Select or Esc cancels",
       "Assign WHEEL / PEDALS / HANDBRAKE above first. Click a box, then turn the wheel or press the pedal or "
       "button. Pedals bind as full-range axes; turning the wheel either way binds its whole axis to Steering. "
       "Select or Escape cancels.",
       "The joystick profile is always live with keyboard and controller. Steering, Gas, Brake, Boost (Boost's "
       "second box can be a handbrake)."},
  };
  return kProfiles[device < 0 || device > 2 ? 1 : device];
}

struct NamedGlyph {
  std::string_view name;
  const char* glyph;
};

// Names must match a key binding's input exactly, case included. The two Shift keys share one
// symbol and are told apart by the letter before it.
constexpr NamedGlyph kKeyGlyphs[] = {
    {"Left", "\u23F4"},     {"Up", "\u23F6"},         {"Right", "\u23F5"},       {"Down", "\u23F7"},
    {"Escape", "\u242F"},   {"PrintScreen", "\u2430"}, {"ScrollLock", "\u2431"}, {"Pause", "\u2432"},
    {"Insert", "\u2434"},   {"CapsLock", "\u242C"},   {"Home", "\u2435"},        {"PageUp", "\u2436"},
    {"Delete", "\u2437"},   {"End", "\u2438"},        {"PageDown", "\u2439"},    {"Space", "\u243A"},
    {"Backspace", "\u242D"}, {"Tab", "\u242B"},       {"Return", "\u242E"},      {"Numlock", "\u2433"},
    {"Left Shift", "L\u2429"}, {"Right Shift", "R\u2429"},
};

constexpr NamedGlyph kButtonGlyphs[] = {
    {"a", "\u21A7"},          {"b", "\u21A6"},           {"x", "\u21A4"},         {"y", "\u21A5"},
    {"back", "\u21FA"},       {"guide", "\u21F9"},       {"start", "\u21FB"},     {"leftstick", "\u21BA"},
    {"rightstick", "\u21BB"}, {"leftshoulder", "\u2198"}, {"rightshoulder", "\u2199"}, {"dpup", "\u219F"},
    {"dpdown", "\u21A1"},     {"dpleft", "\u219E"},      {"dpright", "\u21A0"},   {"misc1", "\u21E5"},
    {"paddle1", "\u2276"},    {"paddle2", "\u2277"},     {"paddle3", "\u2278"},   {"paddle4", "\u2279"},
    {"touchpad", "\u21E7"},
};

// One axis has two glyphs, chosen by the sign of the binding's direction.
struct AxisGlyphs {
  std::string_view name;
  const char* positive;
  const char* negative;
};

constexpr AxisGlyphs kAxisGlyphs[] = {
    {"leftx", "\u21C0", "\u21BC"},       {"lefty", "\u21C2", "\u21BE"},        {"rightx", "\u21C1", "\u21BD"},
    {"righty", "\u21C3", "\u21BF"},      {"lefttrigger", "\u2196", "\u21DC"}, {"righttrigger", "\u2197", "\u21DD"},
};

// Empty means no glyph, which makes the editor fall back to the binding's text label.
std::string find_glyph(std::span<const NamedGlyph> table, std::string_view name) {
  for (const NamedGlyph& entry : table)
    if (entry.name == name) return entry.glyph;
  return "";
}

// U+FF10.. for digits and U+FF21.. for letters, as UTF-8 (three bytes).
std::string fullwidth(char c) {
  // Both letter cases give the same capital: 'b' and 'B' become U+FF22, bytes EF BC A2. The last
  // branch takes whatever is left as a lowercase letter, so key_glyph has to filter other
  // characters first.
  const unsigned code = c >= '0' && c <= '9' ? 0xFF10 + unsigned(c - '0')
                        : c >= 'A' && c <= 'Z' ? 0xFF21 + unsigned(c - 'A')
                                               : 0xFF21 + unsigned(c - 'a');
  std::string text;
  text += char(0xE0 | (code >> 12));
  text += char(0x80 | ((code >> 6) & 0x3F));
  text += char(0x80 | (code & 0x3F));
  return text;
}

// Tries a single letter or digit, then F1 to F12, then the table of named keys. A one-character
// name returns at once, so the key "F" is drawn as a letter and never read as a function key.
std::string key_glyph(std::string_view name) {
  if (name.size() == 1) {
    const char c = name[0];
    const bool drawn = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    return drawn ? fullwidth(c) : "";
  }
  if ((name.size() == 2 || name.size() == 3) && name[0] == 'F') {
    int number = 0;
    bool digits = true;
    for (char c : name.substr(1)) {
      digits = digits && c >= '0' && c <= '9';
      // A non-digit spoils the number, but `digits` is then false and the number goes unused. Two
      // characters at most are read, so it cannot overflow.
      number = number * 10 + (c - '0');
    }
    if (digits && number >= 1 && number <= 12) {
      // F12 gives 0x2460 + 11 = U+246B, bytes E2 91 AB. The first byte is fixed because the twelve
      // codes all lie in U+2460 to U+246B.
      const unsigned code = 0x2460 + unsigned(number - 1);  // the circled numbers
      return {char(0xE2), char(0x80 | ((code >> 6) & 0x3F)), char(0x80 | (code & 0x3F))};
    }
  }
  return find_glyph(kKeyGlyphs, name);
}

}  // namespace

// Returns the glyph, or an empty string when the binding has to be shown as text.
std::string binding_glyph(const Binding& binding) {
  switch (binding.kind) {
    case BindingKind::key:
      return key_glyph(binding.input);
    case BindingKind::button:
      return find_glyph(kButtonGlyphs, binding.input);
    case BindingKind::axis:
      for (const AxisGlyphs& entry : kAxisGlyphs)
        if (entry.name == binding.input) return binding.direction < 0 ? entry.negative : entry.positive;
      return "";
    default:
      // Joystick bindings always show as text.
      return "";
  }
}

// Builds the head, the joystick's role rows when they apply, then one row per control, and refills
// the rows' help texts on the way. The capture fields decide between the prompt and the title, and
// which box is drawn as recording.
std::string MenuUi::render_profile_editor() {
  // The result picks the texts and the row table, so an odd edit_device shows the controller's
  // page.
  const int device = edit_device < 0 || edit_device > 2 ? 1 : edit_device;
  if (device == 2) refresh_joysticks();
  const Profile& texts = profile_texts(device);
  std::string rml = "<div class=\"chead\">";
  if (capturing) {
    rml += std::string("<div class=\"ctitle rec\">") + texts.prompt + capture_label(capture_control) +
           "</div><div class=\"pspacer\"></div><div class=\"chint\">" + texts.cancel_hint + "</div>";
  } else {
    rml += std::string("<div class=\"ctitle\">Editing: ") + texts.title +
           "</div><div class=\"pspacer\"></div><div id=\"c-back\" class=\"button focusable\" act=\"ctl-back\">Go "
           "back</div>";
  }
  rml += "</div>";
  // The role rows are left out while a capture runs, as is the back button in the head.
  if (device == 2 && !capturing) rml += render_role_rows();

  const korvo::render::vk::DeviceBindings& section = edited_section();
  const std::string description = "Two boxes: either binding works.<br/><br/>" + texts.help + "<br/><br/>" +
                                  glyph_span("\u2717") + " clears both.<br/><br/>" + texts.note;
  auto write_row = [&](const Row& row) {
    // The ids come from the control's name, not the row's label, so control 13 has the same ids
    // whether it reads Steering or Analog Left.
    const std::string slug = id_slug(korvo::render::vk::control_name(static_cast<Control>(row.control)));
    const std::string control = std::to_string(row.control);
    descriptions["c-" + slug] = {row.label, description, true};
    rml += "<div id=\"c-" + slug + "\" class=\"crow\"><div class=\"clabel\">" + row.label +
           "</div><div class=\"cslots\">";
    for (int slot = 0; slot < 2; ++slot) {
      // Slot 0 is the primary binding and slot 1 the second, both indexed by the control's number.
      const Binding& binding = (slot == 0 ? section.primary : section.second)[size_t(row.control)];
      // Control and slot must both match, so a capture marks one box and the control's other box
      // keeps showing its binding.
      const bool recording = capturing && capture_control == row.control && capture_slot == slot;
      std::string content;
      if (recording) {
        content = "<span class=\"brec\"></span>";
      } else if (binding.kind != BindingKind::none) {
        const std::string glyph = binding_glyph(binding);
        if (!glyph.empty()) {
          content = "<span class=\"bglyph\">" + glyph + "</span>";
        } else {
          std::string text = binding.label();
          // A split steering axis reads as the one axis it is.
          if (is_split_steering(row.control, binding) && text.size() >= 2) text.resize(text.size() - 2);
          content = "<span class=\"btext\">" + escape_rml(text) + "</span>";
        }
      }
      // The act carries control and slot as numbers: Steering's second box sends "bind:13:1", and
      // its clear button below sends "ctl-clear:13".
      rml += "<div id=\"s-" + slug + "-" + std::to_string(slot) + "\" class=\"cslot focusable" +
             (recording ? " rec" : "") + "\" act=\"bind:" + control + ":" + std::to_string(slot) + "\">" + content +
             "</div>";
    }
    rml += "<div id=\"t-" + slug + "\" class=\"ctrash focusable\" act=\"ctl-clear:" + control +
           "\">\u2717</div></div></div>";
  };
  if (device == 2) {
    for (const Row& row : kJoystickRows) write_row(row);
  } else {
    for (const Row& row : kProfileRows) write_row(row);
  }
  return rml;
}

}  // namespace vantrel::frontend
