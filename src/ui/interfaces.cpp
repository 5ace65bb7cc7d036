#include "ui/interfaces.h"

#include <sys/stat.h>

#include <cstdint>
#include <cstdio>

namespace vantrel::ui {

// The system interface's defaults do nothing; a host overrides what it has.
double SystemInterface::elapsed_time() { return 0.0; }
bool SystemInterface::LogMessage(LogType, const std::string&) { return true; }
void SystemInterface::set_mouse_cursor(const std::string&) {}
void SystemInterface::set_clipboard_text(const std::string&) {}
void SystemInterface::get_clipboard_text(std::string&) {}
void SystemInterface::activate_keyboard() {}
void SystemInterface::deactivate_keyboard() {}

size_t FileInterface::length(FileHandle file) {
  if (!Seek(file, 0, SeekOrigin::end)) return SIZE_MAX;
  size_t size = Tell(file);
  if (!Seek(file, 0, SeekOrigin::set)) return SIZE_MAX;
  return size;
}

bool FileInterface::load_file(const std::string& path, std::string& out, size_t limit) {
  out.clear();
  FileHandle file = Open(path);
  if (file == 0) return false;
  size_t size = length(file);
  bool ok = size != SIZE_MAX && size <= limit;
  if (ok) {
    out.resize(size);
    size_t done = 0;
    while (done < size) {
      size_t got = Read(out.data() + done, size - done, file);
      if (got == 0 || got > size - done) break;
      done += got;
    }
    ok = done == size;
  }
  Close(file);
  if (!ok) out.clear();
  return ok;
}

namespace {

// A regular file only: opening a FIFO would block and a folder reads nothing.
bool is_regular_file(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace

FileHandle StdioFileInterface::Open(const std::string& path) {
  // Paths are UTF-8, which is what the C library takes on the hosts we run on.
  if (path.empty() || path.find('\0') != std::string::npos || !is_regular_file(path)) return 0;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return 0;
  struct stat info {};
  if (::fstat(fileno(file), &info) != 0 || !S_ISREG(info.st_mode)) {
    std::fclose(file);
    return 0;
  }
  return reinterpret_cast<FileHandle>(file);
}

void StdioFileInterface::Close(FileHandle file) {
  if (file != 0) std::fclose(reinterpret_cast<std::FILE*>(file));
}

size_t StdioFileInterface::Read(void* buffer, size_t size, FileHandle file) {
  if (file == 0) return 0;
  return std::fread(buffer, 1, size, reinterpret_cast<std::FILE*>(file));
}

bool StdioFileInterface::Seek(FileHandle file, long offset, SeekOrigin origin) {
  if (file == 0) return false;
  int whence = origin == SeekOrigin::set ? SEEK_SET : origin == SeekOrigin::current ? SEEK_CUR : SEEK_END;
  return std::fseek(reinterpret_cast<std::FILE*>(file), offset, whence) == 0;
}

size_t StdioFileInterface::Tell(FileHandle file) {
  if (file == 0) return SIZE_MAX;
  long position = std::ftell(reinterpret_cast<std::FILE*>(file));
  return position < 0 ? SIZE_MAX : static_cast<size_t>(position);
}

}  // namespace vantrel::ui
