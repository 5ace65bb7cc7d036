#include "platform/safe_save.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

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

// Follows links to the file that really holds the data; a dangling link is
// written where it points.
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

SaveResult failure(SaveResult result, SaveResult::Failed failed, const std::string& step, std::string system) {
  result.failed = failed;
  result.reason = step + ": " + system;
  result.system = std::move(system);
  return result;
}

#ifdef _WIN32

std::string last_error_text() {
  DWORD code = GetLastError();
  char buffer[256] = {};
  FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, buffer,
                 sizeof buffer, nullptr);
  std::string text = buffer;
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
  return text;
}

SaveResult write_and_replace(SaveResult result, const fs::path& target, std::string_view bytes) {
  const std::string temp = result.temp.string();
  DWORD attributes = GetFileAttributesW(target.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    result.failed = SaveResult::Failed::write;
    result.reason = result.system = "not a regular file";
    return result;
  }
  HANDLE file = CreateFileW(result.temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE)
    return failure(result, SaveResult::Failed::write, "cannot create " + temp, last_error_text());
  std::string step;
  std::string system;
  size_t done = 0;
  while (step.empty() && done < bytes.size()) {
    DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1u << 30));
    DWORD written = 0;
    if (!WriteFile(file, bytes.data() + done, chunk, &written, nullptr) || written != chunk) {
      step = "cannot write " + temp;
      system = last_error_text();
    }
    done += written;
  }
  if (step.empty() && !FlushFileBuffers(file)) {
    step = "cannot flush " + temp;
    system = last_error_text();
  }
  if (!CloseHandle(file) && step.empty()) {
    step = "cannot close " + temp;
    system = last_error_text();
  }
  if (!step.empty()) {
    DeleteFileW(result.temp.c_str());
    return failure(result, SaveResult::Failed::write, step, system);
  }
  if (!MoveFileExW(result.temp.c_str(), target.c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED | MOVEFILE_WRITE_THROUGH)) {
    system = last_error_text();
    DeleteFileW(result.temp.c_str());
    return failure(result, SaveResult::Failed::replace, "cannot rename " + temp, system);
  }
  return result;
}

#else

SaveResult write_and_replace(SaveResult result, const fs::path& target, std::string_view bytes) {
  const std::string temp = result.temp.string();
  struct stat existing{};
  if (::stat(target.c_str(), &existing) == 0 && !S_ISREG(existing.st_mode)) {
    result.failed = SaveResult::Failed::write;
    result.reason = result.system = "not a regular file";
    return result;
  }
  // O_NOFOLLOW: a link planted at the temporary name is not written through.
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return failure(result, SaveResult::Failed::write, "cannot create " + temp, std::strerror(errno));
  std::string step;
  int error = 0;
  size_t done = 0;
  while (step.empty() && done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error = n < 0 ? errno : EIO;
      step = "cannot write " + temp;
    } else {
      done += static_cast<size_t>(n);
    }
  }
  if (step.empty() && ::fsync(fd) != 0) {
    error = errno;
    step = "cannot flush " + temp;
  }
  if (::close(fd) != 0 && step.empty()) {
    error = errno;
    step = "cannot close " + temp;
  }
  if (step.empty() && ::rename(temp.c_str(), target.c_str()) != 0) {
    error = errno;
    ::unlink(temp.c_str());
    return failure(result, SaveResult::Failed::replace, "cannot rename " + temp, std::strerror(error));
  }
  if (!step.empty()) {
    ::unlink(temp.c_str());
    return failure(result, SaveResult::Failed::write, step, std::strerror(error));
  }
  // Best effort: the new file is complete either way; this only makes the
  // rename itself survive a power cut.
  fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return result;
}

#endif

}  // namespace

SaveResult save_file_safely(const fs::path& path, std::string_view bytes) {
  SaveResult result;
  fs::path target = final_target(path);
  result.temp = target;
  result.temp += ".tmp";
  return write_and_replace(std::move(result), target, bytes);
}

}  // namespace korvo::platform
