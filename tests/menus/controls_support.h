// What the controls tests share: the menu of the input tests with a port
// whose bindings text differs from the built-in layout, a bindings file in
// the test's folder and the saves and reloads it reports.
#pragma once

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "frontend/port_descriptor.h"
#include "menu_input_support.h"

namespace vantrel::frontend::test {

// A port layout the built-in one does not have: boost on Space and Z, gas
// and brake on the arrows, the stick's up and down unbound.
inline constexpr const char* kPortBindings =
    "version = 1\n[keyboard]\nrtrigger = key:Up\nrtrigger.2 = key:W\nltrigger = key:Down\nltrigger.2 = key:Q\n"
    "a = key:Space\na.2 = key:Z\ny = key:C\ny.2 = key:S\nstick_up =\nstick_down =\n";

inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void write_file(const std::filesystem::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// Python's reading of the texts, written into `folder` as <stem>-<n>.rml,
// with every prompt glyph checked against the font; empty when it found
// nothing wrong.
inline std::string check_rml(const korvo::test::TempFolder& folder, const std::string& stem,
                             const std::vector<std::string>& texts) {
  std::string files;
  for (size_t i = 0; i < texts.size(); ++i) {
    const std::filesystem::path path = folder / (stem + "-" + std::to_string(i) + ".rml");
    write_file(path, texts[i]);
    files += " '" + path.string() + "'";
  }
  const std::string command = std::string(KORVO_SYSTEM_PYTHON) + " '" + KORVO_CONTROLS_CHECK + "' '" +
                              KORVO_FONT_DIR + "/promptfont.ttf'" + files + " 2>&1";
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  std::string out;
  char buffer[512];
  while (pipe && fgets(buffer, sizeof buffer, pipe.get()) != nullptr) out += buffer;
  return out;
}

class ControlsTest : public MenuTest {
 protected:
  // A menu whose bindings file is `file` (a path inside the test folder
  // unless given), with the port above.
  MenuUi& make_controls_menu(int mode = 0) {
    MenuUi& menu_ref = make_menu(mode);
    port.id = "test";
    port.title = "Test";
    port.players = 4;
    port.default_bindings = kPortBindings;
    menu_ref.config.port = &port;
    menu_ref.hooks.bindings_path = [this] { return file.string(); };
    menu_ref.hooks.bindings_changed = [this] { ++reloads; };
    return menu_ref;
  }

  PortDescriptor port{};
  std::filesystem::path file = folder / "bindings.txt";
  int reloads = 0;
};

}  // namespace vantrel::frontend::test
