#include "menus/disc_check.h"

#include <cstdint>
#include <exception>
#include <filesystem>
#include <memory>
#include <system_error>
#include <vector>

#include "engine/gdrom/disc.h"
#include "host/sha1.h"

namespace vantrel::frontend {
namespace {

namespace fs = std::filesystem;

// Far above any real .gdi or .cue: the opener reads a sheet line by line,
// and a huge file without line breaks would be read whole into memory.
constexpr uintmax_t kMaxSheetBytes = 1 << 20;

bool is_track_sheet(const fs::path& path) {
  std::string extension = path.extension().string();
  for (char& c : extension) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return extension == ".gdi" || extension == ".cue";
}

DiscCheck refused(DiscCheck check, int status, std::string message) {
  check.status = status;
  check.message = std::move(message);
  return check;
}

DiscCheck probe(DiscCheck check) {
  // The system would stop reading the name at a NUL and look at another file.
  if (check.path.find('\0') != std::string::npos) return refused(std::move(check), 5, "file not found");
  const fs::path path(std::u8string(check.path.begin(), check.path.end()));
  // Only a regular file is opened: a pipe or a device could block the read
  // or never end.
  std::error_code error;
  const fs::file_status status = fs::status(path, error);
  if (error || !fs::is_regular_file(status)) return refused(std::move(check), 5, "file not found");
  if (is_track_sheet(path)) {
    const uintmax_t size = fs::file_size(path, error);
    if (error) return refused(std::move(check), 5, "file not found");
    if (size > kMaxSheetBytes) {
      return refused(std::move(check), 5, "track sheet too large (" + std::to_string(size) + " bytes)");
    }
  }

  std::string open_error;
  std::unique_ptr<korvo::gdrom::Disc> disc = korvo::gdrom::open_disc(check.path, open_error);
  if (!disc) {
    return refused(std::move(check), 5, open_error.empty() ? "not a disc image this build can read" : open_error);
  }
  std::vector<uint8_t> boot;
  std::string boot_name;
  if (!disc->read_boot_file("", boot, &boot_name)) {
    return refused(std::move(check), 4, "no boot file in the image's filesystem");
  }
  check.boot_file = boot_name;
  check.sha1 = korvo::host::sha1(boot.data(), boot.size());
  check.status = check.expected.empty() ? 2 : check.sha1 == check.expected ? 1 : 3;
  return check;
}

}  // namespace

DiscCheck probe_disc_image(const std::string& path, const std::string& expected) {
  DiscCheck check;
  try {
    check.path = path;
    check.expected = expected;
    // A copy, so that a failure part-way leaves no digest or name behind.
    return probe(check);
  } catch (const std::exception& e) {
    return refused(std::move(check), 5, e.what());
  } catch (...) {
    return refused(std::move(check), 5, "not a disc image this build can read");
  }
}

}  // namespace vantrel::frontend
