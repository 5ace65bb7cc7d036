#include "frontend/utf8_file_interface.h"

#include <cstdint>
#include <cstdio>

#ifdef _WIN32
#include <windows.h>

#include <string>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace vantrel::frontend {

namespace {

std::FILE* stream(ui::FileHandle file) { return reinterpret_cast<std::FILE*>(file); }

#ifdef _WIN32

std::FILE* open_utf8(const std::string& path) {
  int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.data(), static_cast<int>(path.size()), nullptr, 0);
  if (length <= 0) return nullptr;
  std::wstring wide(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.data(), static_cast<int>(path.size()), wide.data(), length);
  return _wfopen(wide.c_str(), L"rb");
}

#else

// The system takes UTF-8 paths as they are. Only a regular file is opened:
// opening without waiting, then checking what was opened, keeps a FIFO
// under a font's or page's name from stopping the thread that reads it.
std::FILE* open_utf8(const std::string& path) {
  const int descriptor = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (descriptor < 0) return nullptr;
  struct stat status {};
  if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode) ||
      ::fcntl(descriptor, F_SETFL, ::fcntl(descriptor, F_GETFL) & ~O_NONBLOCK) != 0) {
    ::close(descriptor);
    return nullptr;
  }
  std::FILE* file = ::fdopen(descriptor, "rb");
  if (file == nullptr) ::close(descriptor);
  return file;
}

#endif

}  // namespace

ui::FileHandle Utf8FileInterface::Open(const std::string& path) {
  // A NUL inside the path would open a different, shorter one.
  if (path.empty() || path.find('\0') != std::string::npos) return 0;
  return reinterpret_cast<ui::FileHandle>(open_utf8(path));
}

void Utf8FileInterface::Close(ui::FileHandle file) {
  if (file != 0) std::fclose(stream(file));
}

size_t Utf8FileInterface::Read(void* buffer, size_t size, ui::FileHandle file) {
  if (file == 0) return 0;
  return std::fread(buffer, 1, size, stream(file));
}

bool Utf8FileInterface::Seek(ui::FileHandle file, long offset, ui::SeekOrigin origin) {
  if (file == 0) return false;
  int whence = origin == ui::SeekOrigin::set ? SEEK_SET : origin == ui::SeekOrigin::current ? SEEK_CUR : SEEK_END;
  return std::fseek(stream(file), offset, whence) == 0;
}

size_t Utf8FileInterface::Tell(ui::FileHandle file) {
  if (file == 0) return SIZE_MAX;
  long position = std::ftell(stream(file));
  return position < 0 ? SIZE_MAX : static_cast<size_t>(position);
}

}  // namespace vantrel::frontend
