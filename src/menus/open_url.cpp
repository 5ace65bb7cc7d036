/*
 * Builds percent-encoded file addresses and hands them to the system to open a folder. open_folder
 * creates the directory, then passes file_url's result to SDL_OpenURL.
 */
#include "menus/open_url.h"

#include <SDL3/SDL_error.h>
#include <SDL3/SDL_misc.h>

#include <cstdio>
#include <string_view>
#include <system_error>

#include "menus/menu_ui.h"

namespace vantrel::frontend {

// Fixed at build time: a settings key for it would be one more thing the
// settings file could get wrong.
const char* const kProjectPageUrl = "https://korvo.example/";

std::string file_url(const std::filesystem::path& path) {
  const std::string text = path_to_url(path);
  std::string url = "file:///";
  size_t at = !text.empty() && text[0] == '/' ? 1 : 0;
  static const char kHex[] = "0123456789ABCDEF";
  for (; at < text.size(); ++at) {
    // Unsigned, because a negative char shifted right would index before kHex; byte 0xC3 becomes
    // "%C3".
    const unsigned char byte = static_cast<unsigned char>(text[at]);
    const bool plain = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') ||
                       std::string_view("/-_.~:").find(static_cast<char>(byte)) != std::string_view::npos;
    if (plain) {
      url += static_cast<char>(byte);
    } else {
      url += '%';
      url += kHex[byte >> 4];
      url += kHex[byte & 15];
    }
  }
  return url;
}

void open_folder(const std::filesystem::path& folder) {
  std::error_code ignored;
  std::filesystem::create_directories(folder, ignored);
  if (!SDL_OpenURL(file_url(folder).c_str()))
    std::fprintf(stderr, "launcher: cannot open %s: %s\n", path_to_utf8(folder).c_str(), SDL_GetError());
}

}  // namespace vantrel::frontend
