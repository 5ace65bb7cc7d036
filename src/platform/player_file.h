// Reading a file the player owns (the settings, the bindings, the HUD
// overrides, the pipeline cache, a texture pack's pictures): whatever stands
// under the name, the read ends, in bounded memory, with the bytes or with a
// reason. Only a regular file (or a link to one) is read. A folder, a pipe or
// a device is refused without being read, and opening never waits for a
// pipe's writer; a file larger than its caller's cap is refused before any
// of it is read. The reader's counterpart for writing is save_file_safely.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace korvo::platform {

// Caps far above any real file of each kind, so that only a wrong file meets
// them: the player's text files (settings, bindings, HUD overrides).
constexpr uint64_t kTextFileCap = uint64_t{4} << 20;

struct PlayerFile {
  enum class Failed {
    nothing,
    missing,          // nothing under the name (or a folder on the way is missing)
    not_a_file,       // a folder, a pipe, a device, a socket
    too_large,        // larger than the cap
    wrong_signature,  // does not begin with the bytes the caller expects
    read,             // the system refused to open or read it
  };
  Failed failed = Failed::nothing;
  std::string bytes;    // the whole file when nothing failed
  uint64_t size = 0;    // the file's size when it was found to be a file
  std::string problem;  // what was wrong, as a clause: "it is a folder, not a file"
  std::string message;  // "cannot read <path>: <problem>"; empty when nothing failed

  explicit operator bool() const { return failed == Failed::nothing; }
  // Something stands under the name, but it could not be used.
  bool unreadable() const { return failed != Failed::nothing && failed != Failed::missing; }
};

// The whole file at `path`, at most `max_bytes` bytes. With a `signature`,
// the file's first bytes are read and compared before the rest is.
PlayerFile read_player_file(const std::filesystem::path& path, uint64_t max_bytes,
                            std::string_view signature = {});

// The path as the messages show it: UTF-8 on every system.
std::string path_text(const std::filesystem::path& path);

}  // namespace korvo::platform
