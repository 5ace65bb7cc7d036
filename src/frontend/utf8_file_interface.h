// The file interface the overlay installs in the UI layer: files opened by
// UTF-8 path (through the wide-character call on Windows, whose narrow one
// takes the ANSI code page), read whole by the layer's defaults.
#pragma once

#include "ui/interfaces.h"

namespace vantrel::frontend {

// A handle is the C library's stream pointer, 0 for none. No state.
class Utf8FileInterface : public ui::FileInterface {
 public:
  ~Utf8FileInterface() override = default;
  ui::FileHandle Open(const std::string& path) override;
  void Close(ui::FileHandle file) override;
  size_t Read(void* buffer, size_t size, ui::FileHandle file) override;
  // True when the C library's seek succeeded; a position before the start
  // fails.
  bool Seek(ui::FileHandle file, long offset, ui::SeekOrigin origin) override;
  size_t Tell(ui::FileHandle file) override;
};

}  // namespace vantrel::frontend
