// libFuzzer targets for the player's three text files. Each reads any bytes
// without failing, and what it read survives being written and read again.
// Built three times, KORVO_TEXT_FUZZ choosing the reader. The files live in
// a scratch folder of the process, emptied after each input and removed at
// the end.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "frontend/hud_overrides.h"
#include "frontend/settings.h"
#include "fuzz/scratch_folder.h"
#include "platform/bindings.h"

namespace {

namespace fs = std::filesystem;

const korvo::fuzz::ScratchFolder& scratch() {
  static const korvo::fuzz::ScratchFolder folder("text-fuzz");
  return folder;
}

const fs::path& scratch_folder() { return scratch().path(); }

fs::path write_input(std::string_view text) {
  fs::path file = scratch_folder() / "input";
  std::ofstream(file, std::ios::binary | std::ios::trunc).write(text.data(), static_cast<std::streamsize>(text.size()));
  return file;
}

void check(bool ok) {
  if (!ok) std::abort();
}

[[maybe_unused]] void bindings(std::string_view text) {
  using namespace korvo::render::vk;
  std::string errors;
  BindingProfile profile = parse_bindings(text, &errors);
  check(profile.deadzone >= 0 && profile.deadzone <= 90);
  std::string again_errors;
  check(parse_bindings(format_bindings(profile), &again_errors) == profile);
  check(again_errors.empty());
}

[[maybe_unused]] void settings(std::string_view text) {
  vantrel::frontend::Settings store;
  store.load(write_input(text));
  std::string written = store.text();
  vantrel::frontend::Settings again;
  again.load(write_input(written));
  check(again.text() == written);
}

[[maybe_unused]] void hud_overrides(std::string_view text) {
  using namespace vantrel::hud;
  std::vector<Override> list;
  std::string error;
  hud_overrides_load(list, write_input(text), &error);
  fs::path first = scratch_folder() / "first.ini";
  fs::path second = scratch_folder() / "second.ini";
  check(hud_overrides_save(list, first, &error));
  std::vector<Override> reread;
  check(hud_overrides_load(reread, first, &error));
  check(reread.size() == list.size());
  check(hud_overrides_save(reread, second, &error));
  std::vector<Override> third;
  check(hud_overrides_load(third, second, &error));
  check(third.size() == list.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
#if KORVO_TEXT_FUZZ == 0
  bindings(text);
#elif KORVO_TEXT_FUZZ == 1
  settings(text);
#else
  hud_overrides(text);
#endif
  // The savers may leave temporary files beside their own.
  scratch().clear();
  return 0;
}
