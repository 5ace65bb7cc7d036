// Saving a file the player owns without ever leaving it half written: the
// bytes go to "<path>.tmp", which is flushed to disk, closed and checked
// before it is renamed over the file. A failure at any step leaves the old
// file exactly as it was.
#pragma once

#include <cstdint>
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
// refused rather than replaced, and so is one this user may not write (a
// read-only file, as access(W_OK) sees it): both fail as a write fails. The
// new file gets the old one's permission bits (and, where the system lets
// us, its owner); a new name gets 0666 less the umask. Whatever stands at the
// temporary name and is not ours (a folder, a link) is neither written
// through nor removed.
SaveResult save_file_safely(const std::filesystem::path& path, std::string_view bytes);

// The same save for output made piece by piece: `begin` checks the target
// and creates the temporary file, `write` appends to it, `finish` flushes,
// closes and renames it over the target. A save destroyed or begun again
// before it finished removes its temporary file and leaves the old file as
// it was; so does a failed write, whose step `finish` reports.
class SafeSave {
 public:
  SafeSave() = default;
  ~SafeSave();
  SafeSave(const SafeSave&) = delete;
  SafeSave& operator=(const SafeSave&) = delete;

  SaveResult begin(const std::filesystem::path& path);
  bool write(std::string_view bytes);  // false once a write has failed
  SaveResult finish();
  // Drops an unfinished save: the temporary file goes, the old file stays.
  void abandon();
  bool active() const { return active_; }

 private:

  SaveResult result_;
  std::filesystem::path target_;
  std::string step_;    // the first failed step, empty while all went well
  std::string system_;  // its system text
  bool active_ = false;
  bool existed_ = false;  // the target was there: its mode (and owner) carry over
  uint32_t mode_ = 0;
  uint32_t owner_ = 0;
  uint32_t group_ = 0;
#ifdef _WIN32
  void* handle_ = nullptr;
#else
  int fd_ = -1;
#endif
};

}  // namespace korvo::platform
