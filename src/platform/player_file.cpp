/*
 * Reads one file whole into memory, in a Windows and a POSIX version that share the same reading
 * loop. Each read_file turns away whatever is not a regular file or is already over the cap, then
 * hands read_contents a small callback that does the raw reads. read_contents checks the
 * signature, reads to the end and enforces the cap again, because the size the system gave is only
 * a hint. Every refusal passes through failure, and read_player_file turns running out of memory
 * into an ordinary failed result as well.
 */
#include "platform/player_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <new>
#include <stdexcept>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace korvo::platform {
namespace {

namespace fs = std::filesystem;

// Every failed result is built here, so that bytes is empty whenever failed is set and a half-read
// file cannot be taken for a whole one. The size already in `result` is kept. The message is put
// together from result.problem, since `problem` itself has been moved from by then.
PlayerFile failure(PlayerFile result, const fs::path& path, PlayerFile::Failed failed, std::string problem) {
  result.failed = failed;
  result.bytes.clear();
  result.problem = std::move(problem);
  result.message = "cannot read " + path_text(path) + ": " + result.problem;
  return result;
}

// Stores the size that broke the cap before failing, so the caller can still read it from the
// result. When read_contents calls this, the size is only the number of bytes read so far, not the
// file's full length.
PlayerFile too_large(PlayerFile result, const fs::path& path, uint64_t size, uint64_t max_bytes) {
  result.size = size;
  return failure(std::move(result), path, PlayerFile::Failed::too_large,
                 "it is " + std::to_string(size) + " bytes, more than the " + std::to_string(max_bytes) +
                     " such a file may hold");
}

// Reads at most `want` bytes (fewer only at the file's end); the system's
// text in `error` and false when a read fails.
using ReadSome = std::function<bool(char* into, size_t want, size_t& got, std::string& error)>;

// The file's contents after the checks on its kind and size: the signature
// first, then the rest, never more than one byte past the cap.
PlayerFile read_contents(PlayerFile result, const fs::path& path, uint64_t max_bytes, std::string_view signature,
                         const ReadSome& read_some) {
  // One byte past the cap is enough to tell a file that just fits from one that is too long. With
  // a cap of 4194304 the limit is 4194305: reading that many proves the excess. The test keeps
  // UINT64_MAX + 1 from wrapping to 0.
  const uint64_t limit = max_bytes == UINT64_MAX ? max_bytes : max_bytes + 1;
  std::string& bytes = result.bytes;
  size_t used = 0;
  std::string error;
  // Fills bytes up to `target` or the file's end; false on a read error.
  const auto fill = [&](size_t target) {
    // The buffer only grows here and may be longer than what was read, so `used`, not
    // bytes.size(), is the count of valid bytes until the final resize.
    if (bytes.size() < target) bytes.resize(target);
    while (used < target) {
      size_t got = 0;
      // A callback may deliver less than was asked for, so the loop goes on until the target is
      // met or a read yields 0 bytes, which means the end of the file.
      if (!read_some(bytes.data() + used, target - used, got, error)) return false;
      if (got == 0) break;
      used += got;
    }
    return true;
  };
  // Comparing the signature first means that a big file of the wrong kind costs only a few bytes
  // of reading. The bytes stay in the buffer, and the next fill carries on after them.
  if (!signature.empty()) {
    if (!fill(signature.size())) return failure(std::move(result), path, PlayerFile::Failed::read, error);
    // The length is tested before memcmp: a file shorter than the signature leaves zero padding in
    // the buffer that was never read from it.
    if (used < signature.size() || std::memcmp(bytes.data(), signature.data(), signature.size()) != 0) {
      return failure(std::move(result), path, PlayerFile::Failed::wrong_signature,
                     "it does not begin as such a file does");
    }
  }
  // The size the system gave is where the file is expected to end; a file
  // that grows meanwhile (or claims 0 bytes, as some system files do) is
  // read on in doubling steps up to one byte past the cap.
  size_t target = static_cast<size_t>(std::min<uint64_t>(std::max<uint64_t>(result.size, used) + 1, limit));
  // Asking for one byte more than expected lets a steady file finish in one round: 1000 bytes give
  // a target of 1001, `used` stops at 1000, and the loop ends. A file claiming 0 bytes starts with
  // a target of 1, then goes to 1 * 2 + 65536 = 65538, and so on.
  for (;;) {
    if (!fill(target)) return failure(std::move(result), path, PlayerFile::Failed::read, error);
    if (used < target) break;  // the end of the file
    // Reached only when the target was filled completely, so there may be more to come. Since the
    // target never passes the limit, `used` exceeds the cap here exactly when the file does.
    if (used > max_bytes) return too_large(std::move(result), path, used, max_bytes);
    target = static_cast<size_t>(std::min<uint64_t>(uint64_t{target} * 2 + 65536, limit));
  }
  // Cuts off the unused tail, and then replaces the size the system reported with the one really
  // read.
  bytes.resize(used);
  result.size = used;
  return result;
}

#ifdef _WIN32

std::string error_text(DWORD code) {
  char buffer[256] = {};
  FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, buffer,
                 sizeof buffer, nullptr);
  std::string text = buffer;
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
  return text.empty() ? "error " + std::to_string(code) : text;
}

// A name that Windows does not accept cannot belong to any file, so it counts as missing rather
// than as a read error.
bool is_missing(DWORD code) {
  return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND || code == ERROR_INVALID_NAME;
}

PlayerFile read_file(const fs::path& path, uint64_t max_bytes, std::string_view signature) {
  PlayerFile result;
  // Folders are sorted out before opening, because CreateFileW refuses a folder opened this way
  // with an access error, which would be reported as a failed read. If the attributes cannot be
  // had, the open below finds the reason.
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    return failure(std::move(result), path, PlayerFile::Failed::not_a_file, "it is a folder, not a file");
  }
  // Opening neither waits for a pipe (a busy one fails at once) nor keeps
  // others from writing, renaming or deleting the file meanwhile.
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD code = GetLastError();
    return failure(std::move(result), path, is_missing(code) ? PlayerFile::Failed::missing : PlayerFile::Failed::read,
                   is_missing(code) ? "no such file" : error_text(code));
  }
  // Closes the handle on every return below. The callback borrows the same handle, which is sound
  // because read_contents has finished before `closer` is destroyed.
  struct Closer {
    HANDLE handle;
    ~Closer() { CloseHandle(handle); }
  } closer{file};
  switch (GetFileType(file)) {
    case FILE_TYPE_DISK: break;
    case FILE_TYPE_PIPE: return failure(std::move(result), path, PlayerFile::Failed::not_a_file, "it is a pipe, not a file");
    case FILE_TYPE_CHAR:
      return failure(std::move(result), path, PlayerFile::Failed::not_a_file, "it is a device, not a file");
    default: return failure(std::move(result), path, PlayerFile::Failed::not_a_file, "it is not a regular file");
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(file, &info)) {
    return failure(std::move(result), path, PlayerFile::Failed::read, error_text(GetLastError()));
  }
  // The name may have come to mean something else since the first look, so the opened handle is
  // asked again.
  if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
    return failure(std::move(result), path, PlayerFile::Failed::not_a_file, "it is a folder, not a file");
  }
  // The two 32-bit halves are joined after widening: high 1 and low 5 give 4294967301.
  result.size = uint64_t{info.nFileSizeHigh} << 32 | info.nFileSizeLow;
  if (result.size > max_bytes) return too_large(std::move(result), path, result.size, max_bytes);
  return read_contents(std::move(result), path, max_bytes, signature,
                       [file](char* into, size_t want, size_t& got, std::string& error) {
                         DWORD done = 0;
                         // ReadFile counts in 32 bits, so one call asks for 1 GiB at most; fill
                         // calls again for the rest.
                         const DWORD chunk = static_cast<DWORD>(std::min<size_t>(want, 1u << 30));
                         if (!ReadFile(file, into, chunk, &done, nullptr)) {
                           error = error_text(GetLastError());
                           return false;
                         }
                         got = done;
                         return true;
                       });
}

#else

// Called only for modes that are not regular files; the last line covers kinds none of the tests
// name.
std::string kind_problem(mode_t mode) {
  if (S_ISDIR(mode)) return "it is a folder, not a file";
  if (S_ISFIFO(mode)) return "it is a pipe, not a file";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "it is a device, not a file";
  if (S_ISSOCK(mode)) return "it is a socket, not a file";
  return "it is not a regular file";
}

// ENOTDIR means that something on the way to the file is not a folder, so the file cannot exist
// and counts as missing, like ENOENT.
PlayerFile system_failure(PlayerFile result, const fs::path& path, int error) {
  const bool missing = error == ENOENT || error == ENOTDIR;
  return failure(std::move(result), path, missing ? PlayerFile::Failed::missing : PlayerFile::Failed::read,
                 missing ? "no such file" : std::strerror(error));
}

PlayerFile read_file(const fs::path& path, uint64_t max_bytes, std::string_view signature) {
  PlayerFile result;
  // The kind is looked at before opening, so that nothing but a file is
  // ever opened; O_NONBLOCK keeps a pipe put there meanwhile from holding
  // the open, and the descriptor is looked at again.
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0) return system_failure(std::move(result), path, errno);
  if (!S_ISREG(st.st_mode)) return failure(std::move(result), path, PlayerFile::Failed::not_a_file, kind_problem(st.st_mode));
  if (static_cast<uint64_t>(st.st_size) > max_bytes) {
    return too_large(std::move(result), path, static_cast<uint64_t>(st.st_size), max_bytes);
  }
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return system_failure(std::move(result), path, errno);
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  if (::fstat(fd, &st) != 0) return system_failure(std::move(result), path, errno);
  if (!S_ISREG(st.st_mode)) return failure(std::move(result), path, PlayerFile::Failed::not_a_file, kind_problem(st.st_mode));
  // The size is taken afresh from the descriptor, as the file may have been replaced or have grown
  // since the first stat.
  result.size = static_cast<uint64_t>(st.st_size);
  if (result.size > max_bytes) return too_large(std::move(result), path, result.size, max_bytes);
  return read_contents(std::move(result), path, max_bytes, signature,
                       [fd](char* into, size_t want, size_t& got, std::string& error) {
                         for (;;) {
                           const ssize_t n = ::read(fd, into, want);
                           if (n >= 0) {
                             got = static_cast<size_t>(n);
                             return true;
                           }
                           // A signal that interrupts the read before any data arrived is no
                           // failure, so the same read is tried again.
                           if (errno == EINTR) continue;
                           error = std::strerror(errno);
                           return false;
                         }
                       });
}

#endif

}  // namespace

std::string path_text(const fs::path& path) {
#ifdef _WIN32
  // Windows paths are UTF-16, and string() would convert them to the active code page instead of
  // UTF-8. u8string yields char8_t, hence the copy into a plain string.
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
#else
  return path.string();
#endif
}

PlayerFile read_player_file(const fs::path& path, uint64_t max_bytes, std::string_view signature) {
  if (path.empty()) return failure(PlayerFile{}, path, PlayerFile::Failed::missing, "no such file");
  try {
    // Both exceptions can come from growing the buffer: bad_alloc when memory runs out,
    // length_error when the size is beyond what a string can hold. The partial result is gone by
    // then, so a new one with size 0 is returned.
    return read_file(path, max_bytes, signature);
  } catch (const std::bad_alloc&) {
    return failure(PlayerFile{}, path, PlayerFile::Failed::read, "not enough memory to read it");
  } catch (const std::length_error&) {
    return failure(PlayerFile{}, path, PlayerFile::Failed::read, "not enough memory to read it");
  }
}

}  // namespace korvo::platform
