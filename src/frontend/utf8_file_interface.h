// The file interface the overlay installs in the UI layer: files opened by
// UTF-8 path (through the wide-character call on Windows, whose narrow one
// takes the ANSI code page), regular files only, read whole by the layer's
// defaults. The layer's own C-library interface does exactly that, so the
// overlay's is that one under the overlay's name.
#pragma once

#include "ui/interfaces.h"

namespace vantrel::frontend {

// A handle is the C library's stream pointer, 0 for none. No state. Seek is
// true when the C library's seek succeeded; a position before the start
// fails.
class Utf8FileInterface : public ui::StdioFileInterface {};

}  // namespace vantrel::frontend
