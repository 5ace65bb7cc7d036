#include "platform/safe_save.h"

#include <cerrno>
#include <cstring>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace korvo::platform {
namespace {

namespace fs = std::filesystem;

// Follows links to the file that really holds the data; a dangling or
// missing target is written where the last link points.
fs::path final_target(const fs::path& path) {
  fs::path target = path;
  for (int hops = 0; hops < 40; ++hops) {
    std::error_code ec;
    if (!fs::is_symlink(fs::symlink_status(target, ec))) break;
    fs::path next = fs::read_symlink(target, ec);
    if (ec) break;
    target = next.is_absolute() ? next : target.parent_path() / next;
  }
  return target;
}

#ifdef _WIN32

std::string last_error_text() {
  DWORD code = GetLastError();
  char buffer[256] = {};
  FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
                 buffer, sizeof buffer, nullptr);
  std::string text = buffer;
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
  return text;
}

bool write_and_close(const fs::path& temp, std::string_view bytes, std::string& reason) {
  HANDLE file = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    reason = last_error_text();
    return false;
  }
  bool ok = true;
  size_t done = 0;
  while (ok && done < bytes.size()) {
    DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1u << 30));
    DWORD written = 0;
    ok = WriteFile(file, bytes.data() + done, chunk, &written, nullptr) && written == chunk;
    done += written;
  }
  if (ok) ok = FlushFileBuffers(file);
  if (!ok) reason = last_error_text();
  if (!CloseHandle(file) && ok) {
    reason = last_error_text();
    ok = false;
  }
  return ok;
}

bool replace(const fs::path& temp, const fs::path& target, std::string& reason) {
  if (MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED |
                                                     MOVEFILE_WRITE_THROUGH))
    return true;
  reason = last_error_text();
  return false;
}

#else

bool write_and_close(const fs::path& temp, std::string_view bytes, std::string& reason) {
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    reason = std::strerror(errno);
    return false;
  }
  bool ok = true;
  size_t done = 0;
  while (ok && done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      reason = n < 0 ? std::strerror(errno) : "nothing was written";
      ok = false;
    } else {
      done += static_cast<size_t>(n);
    }
  }
  if (ok && ::fsync(fd) != 0 && errno != EINVAL) {
    // EINVAL: the file cannot be synchronised (a special file); its data
    // went where it goes.
    reason = std::strerror(errno);
    ok = false;
  }
  if (::close(fd) != 0 && ok) {
    reason = std::strerror(errno);
    ok = false;
  }
  return ok;
}

bool replace(const fs::path& temp, const fs::path& target, std::string& reason) {
  if (::rename(temp.c_str(), target.c_str()) == 0) return true;
  reason = std::strerror(errno);
  return false;
}

#endif

}  // namespace

SaveResult save_file_safely(const fs::path& path, std::string_view bytes) {
  SaveResult result;
  fs::path target = final_target(path);
  result.temp = target;
  result.temp += ".tmp";
  if (!write_and_close(result.temp, bytes, result.reason)) {
    result.failed = SaveResult::Failed::write;
    std::error_code ec;
    if (!fs::is_directory(result.temp, ec)) fs::remove(result.temp, ec);
    return result;
  }
  if (!replace(result.temp, target, result.reason)) {
    result.failed = SaveResult::Failed::replace;
    std::error_code ec;
    fs::remove(result.temp, ec);
  }
  return result;
}

}  // namespace korvo::platform
