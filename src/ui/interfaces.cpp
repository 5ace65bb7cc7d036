/*
 * Supplies do-nothing defaults for the system hooks, a whole-file loader built on the virtual file
 * calls, and a file backend on C stdio. The loader opens, measures, reads and closes through those
 * overridable calls, so its checks apply to whichever backend is installed. In the stdio backend a
 * handle is the FILE pointer itself, cast, with 0 for no file. Opening differs by platform, but
 * both variants give out regular files only.
 */
#include "ui/interfaces.h"

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <cstdio>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <string>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace vantrel::ui {

// The system interface's defaults do nothing; a host overrides what it has.
double SystemInterface::elapsed_time() { return 0.0; }
bool SystemInterface::LogMessage(LogType, const std::string&) { return true; }
void SystemInterface::set_mouse_cursor(const std::string&) {}
void SystemInterface::set_clipboard_text(const std::string&) {}
// Leaves the caller's string as it was rather than emptying it.
void SystemInterface::get_clipboard_text(std::string&) {}
void SystemInterface::activate_keyboard() {}
void SystemInterface::deactivate_keyboard() {}

size_t FileInterface::length(FileHandle file) {
  if (!Seek(file, 0, SeekOrigin::end)) return SIZE_MAX;
  // Tell reports failure as SIZE_MAX too, so that value passes through as this method's own.
  size_t size = Tell(file);
  if (!Seek(file, 0, SeekOrigin::set)) return SIZE_MAX;
  return size;
}

bool FileInterface::load_file(const std::string& path, std::string& out, size_t limit) {
  out.clear();
  FileHandle file = Open(path);
  if (file == 0) return false;
  size_t size = length(file);
  // Checked before the resize, so a file over the limit costs no allocation; one of exactly
  // `limit` bytes is accepted.
  bool ok = size != SIZE_MAX && size <= limit;
  if (ok) {
    out.resize(size);
    size_t done = 0;
    while (done < size) {
      size_t got = Read(out.data() + done, size - done, file);
      // A short read goes on from where it stopped. 0 means the end or an error, and a count above
      // the request would carry `done` past `size`. An empty file skips the loop and succeeds.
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

#ifdef _WIN32

// Windows' narrow C library functions take the ANSI code page, not UTF-8.
std::wstring wide_path(const std::string& path) {
  // The first call only measures. The explicit length keeps a terminator out of the count, and
  // invalid UTF-8 yields an empty string, which the opener treats as failure.
  int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.data(), static_cast<int>(path.size()), nullptr, 0);
  if (length <= 0) return {};
  std::wstring wide(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.data(), static_cast<int>(path.size()), wide.data(), length);
  return wide;
}

std::FILE* open_regular_file(const std::string& path) {
  std::wstring wide = wide_path(path);
  struct _stat64 info {};
  if (wide.empty() || _wstat64(wide.c_str(), &info) != 0 || (info.st_mode & _S_IFMT) != _S_IFREG) return nullptr;
  std::FILE* file = _wfopen(wide.c_str(), L"rb");
  // Asked again of the open file, since the path may have come to name something else after the
  // first test.
  if (file != nullptr && (_fstat64(_fileno(file), &info) != 0 || (info.st_mode & _S_IFMT) != _S_IFREG)) {
    std::fclose(file);
    return nullptr;
  }
  return file;
}

#else

// A regular file only: a FIFO would block the reader and a folder reads
// nothing. The open itself does not block (O_NONBLOCK), and the check is
// made on what was opened, so nothing can be swapped in between.
std::FILE* open_regular_file(const std::string& path) {
  int descriptor = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (descriptor < 0) return nullptr;
  struct stat info {};
  int flags = ::fcntl(descriptor, F_GETFL);
  if (::fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode) || flags < 0 ||
      ::fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    ::close(descriptor);
    return nullptr;
  }
  std::FILE* file = ::fdopen(descriptor, "rb");
  // Once fdopen succeeds, fclose closes the descriptor as well; only on failure is it still ours
  // to close.
  if (file == nullptr) ::close(descriptor);
  return file;
}

#endif

}  // namespace

FileHandle StdioFileInterface::Open(const std::string& path) {
  // An embedded NUL would cut the path short in c_str() and open another file.
  if (path.empty() || path.find('\0') != std::string::npos) return 0;
  return reinterpret_cast<FileHandle>(open_regular_file(path));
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
