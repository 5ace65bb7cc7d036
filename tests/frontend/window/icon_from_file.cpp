// A test port's window icon: the program registers the PNG file named by
// KORVO_TEST_WINDOW_ICON, read before main. Linked only into test programs.
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

#include "frontend/port_descriptor.h"

namespace vantrel::frontend {
namespace {

// The icon's bytes live as long as the program.
struct IconFromFile {
  std::vector<uint8_t> bytes;
  IconFromFile() {
    const char* path = std::getenv("KORVO_TEST_WINDOW_ICON");
    if (!path) return;
    std::ifstream file(path, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    register_window_icon(bytes.data(), bytes.size());
  }
};
IconFromFile icon_from_file;

}  // namespace
}  // namespace vantrel::frontend
