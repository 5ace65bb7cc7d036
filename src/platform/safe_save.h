// Saving a file the player owns without ever leaving it half written: the
// bytes go to "<path>.tmp", which is flushed to disk, closed and checked
// before it is renamed over the file. A failure at any step leaves the old
// file exactly as it was.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace korvo::platform {

struct SaveResult {
  enum class Failed { nothing, write, replace };
  Failed failed = Failed::nothing;
  std::filesystem::path temp;  // the temporary file used (or tried)
  std::string reason;          // the failed step and the system's text: "cannot write X.tmp: ..."
  std::string system;          // the system's text alone

  explicit operator bool() const { return failed == Failed::nothing; }
};

// A path that is a symbolic link is saved through: the temporary file lies
// beside the link's target and replaces the target, so the link stays. A
// target that exists and is not a regular file (a folder, a device) is
// refused rather than replaced. Whatever stands at the temporary name and is
// not ours (a folder, a link) is neither written through nor removed.
SaveResult save_file_safely(const std::filesystem::path& path, std::string_view bytes);

}  // namespace korvo::platform
