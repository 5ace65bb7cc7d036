// Whether a disc image can start this build: it opens, its file system
// holds the boot file, and the boot file is the release the game
// configuration names.
#pragma once

#include <string>

namespace vantrel::frontend {

struct DiscCheck {
  // 0 nothing checked, 1 verified, 2 readable without an expected digest,
  // 3 another release or revision, 4 no boot file, 5 cannot be opened.
  int status = 0;
  std::string path;      // the image, as UTF-8
  std::string boot_file;  // the name the boot sector gives; empty when none was read
  std::string sha1;      // the boot file's digest, 40 lower-case hex digits
  std::string expected;  // as the configuration gives it; empty for none
  std::string message;   // why the image cannot be used (statuses 4 and 5)

  bool usable() const { return status == 1 || status == 2; }
};

// Runs on any thread and touches nothing but its arguments and the image;
// never throws.
DiscCheck probe_disc_image(const std::string& path, const std::string& expected);

}  // namespace vantrel::frontend
