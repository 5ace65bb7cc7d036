// What the controls tests share: the menu of the input tests with a port
// whose bindings text differs from the built-in layout, a bindings file in
// the test's folder and the saves and reloads it reports.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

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
