/*
 * Saves a file by writing "<target>.tmp", flushing it and only then putting it in the target's
 * place. The calls go begin, any number of writes, finish; active_ is true while a temporary file
 * is open and belongs to the object. A failed write is kept in step_ and system_, blocks further
 * writes and is reported by finish, which then deletes the temporary. abandon drops a save that
 * was not finished, and both begin and the destructor call it. The Windows and POSIX halves follow
 * the same plan with different system calls.
 */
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
  // Links that point at each other would never end, so the search stops after 40 hops and returns
  // the path it has reached.
  for (int hops = 0; hops < 40; ++hops) {
    std::error_code ec;
    if (!fs::is_symlink(fs::symlink_status(target, ec))) break;
    fs::path next = fs::read_symlink(target, ec);
    if (ec) break;
    // A relative link counts from the folder that holds it: "/a/cfg" pointing to "b/real" leads to
    // "/a/b/real".
    target = next.is_absolute() ? next : target.parent_path() / next;
  }
  return target;
}

// Takes the result by value, so the returned copy carries the failure while the caller's own
// object is unchanged.
SaveResult failure(SaveResult result, SaveResult::Failed failed, const std::string& step, std::string system) {
  result.failed = failed;
  result.reason = step + ": " + system;
  result.system = std::move(system);
  return result;
}

SaveResult not_regular(SaveResult result) {
  result.failed = SaveResult::Failed::write;
  result.reason = result.system = "not a regular file";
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

#endif

}  // namespace

// A save that goes out of scope before finish leaves the target as it was and removes its
// temporary file.
SafeSave::~SafeSave() { abandon(); }

#ifdef _WIN32

// Does nothing unless begin succeeded and finish has not run, so it never deletes a temporary file
// that this object did not open. The handle is closed first, because Windows does not delete a
// file that is held open without sharing.
void SafeSave::abandon() {
  if (!active_) return;
  active_ = false;
  if (handle_ != nullptr) CloseHandle(static_cast<HANDLE>(handle_));
  handle_ = nullptr;
  DeleteFileW(result_.temp.c_str());
}

SaveResult SafeSave::begin(const fs::path& path) {
  // A save still under way is given up before its state is overwritten; otherwise its handle and
  // temporary file would be lost track of.
  abandon();
  result_ = SaveResult{};
  step_.clear();
  system_.clear();
  target_ = final_target(path);
  // The temporary sits beside the final target, not beside a link to it, so the swap stays within
  // one folder.
  result_.temp = target_;
  result_.temp += ".tmp";
  const DWORD attributes = GetFileAttributesW(target_.c_str());
  existed_ = attributes != INVALID_FILE_ATTRIBUTES;
  if (existed_ && (attributes & FILE_ATTRIBUTE_DIRECTORY)) return not_regular(result_);
  // What access(W_OK) answers on Windows: a read-only file may not be written.
  if (existed_ && (attributes & FILE_ATTRIBUTE_READONLY)) {
    // No system call has failed here, so the error code is set by hand to give last_error_text the
    // usual access-denied wording.
    SetLastError(ERROR_ACCESS_DENIED);
    return failure(result_, SaveResult::Failed::write, "cannot write " + target_.string(), last_error_text());
  }
  HANDLE file = CreateFileW(result_.temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    return failure(result_, SaveResult::Failed::write, "cannot create " + result_.temp.string(), last_error_text());
  }
  handle_ = file;
  active_ = true;
  return result_;
}

bool SafeSave::write(std::string_view bytes) {
  if (!active_ || !step_.empty()) return false;
  size_t done = 0;
  while (done < bytes.size()) {
    // WriteFile counts in 32 bits, so larger data goes out in pieces of 1 GiB at most.
    DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1u << 30));
    DWORD written = 0;
    if (!WriteFile(static_cast<HANDLE>(handle_), bytes.data() + done, chunk, &written, nullptr) || written != chunk) {
      step_ = "cannot write " + result_.temp.string();
      system_ = last_error_text();
      return false;
    }
    done += written;
  }
  return true;
}

SaveResult SafeSave::finish() {
  if (!active_) {
    if (result_.failed != SaveResult::Failed::nothing) return result_;
    return failure(result_, SaveResult::Failed::write, "cannot write " + target_.string(), "no save was begun");
  }
  HANDLE file = static_cast<HANDLE>(handle_);
  // finish takes over the handle, which is closed below whatever happens, so no later call can
  // close it twice.
  handle_ = nullptr;
  // The data must be on the disk before the swap, or a power cut could leave the new name with
  // incomplete contents.
  if (step_.empty() && !FlushFileBuffers(file)) {
    step_ = "cannot flush " + result_.temp.string();
    system_ = last_error_text();
  }
  // The file has to be closed before it can be moved. An earlier error is kept, as it is the real
  // cause.
  if (!CloseHandle(file) && step_.empty()) {
    step_ = "cannot close " + result_.temp.string();
    system_ = last_error_text();
  }
  active_ = false;
  if (!step_.empty()) {
    DeleteFileW(result_.temp.c_str());
    return failure(result_, SaveResult::Failed::write, step_, system_);
  }
  // ReplaceFile keeps the old file's attributes and security on the new one.
  const bool replaced =
      existed_ ? ReplaceFileW(target_.c_str(), result_.temp.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS,
                              nullptr, nullptr) != 0
               : MoveFileExW(result_.temp.c_str(), target_.c_str(),
                             MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED | MOVEFILE_WRITE_THROUGH) != 0;
  if (!replaced) {
    // The error text is fetched before DeleteFileW, which may overwrite the last error.
    const std::string system = last_error_text();
    DeleteFileW(result_.temp.c_str());
    return failure(result_, SaveResult::Failed::replace, "cannot rename " + result_.temp.string(), system);
  }
  return result_;
}

#else

// Without an active save there is no temporary file of this object's to remove, so nothing is
// unlinked.
void SafeSave::abandon() {
  if (!active_) return;
  active_ = false;
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  ::unlink(result_.temp.c_str());
}

SaveResult SafeSave::begin(const fs::path& path) {
  abandon();
  result_ = SaveResult{};
  step_.clear();
  system_.clear();
  target_ = final_target(path);
  result_.temp = target_;
  result_.temp += ".tmp";
  struct stat existing{};
  existed_ = ::stat(target_.c_str(), &existing) == 0;
  if (existed_) {
    if (!S_ISREG(existing.st_mode)) return not_regular(result_);
    // A file this user may not write is not replaced behind its back, even
    // where the folder would let the rename through.
    if (::access(target_.c_str(), W_OK) != 0) {
      return failure(result_, SaveResult::Failed::write, "cannot write " + target_.string(), std::strerror(errno));
    }
    // Keeps the permission, set-id and sticky bits and drops the file type: 0100644 becomes 0644.
    // finish applies these values, and only when existed_ is true.
    mode_ = existing.st_mode & 07777;
    owner_ = existing.st_uid;
    group_ = existing.st_gid;
  }
  // O_NOFOLLOW: a link planted at the temporary name is not written through.
  // Over an old file the temporary starts private and takes its mode at the end.
  const int fd =
      ::open(result_.temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, existed_ ? 0600 : 0666);
  if (fd < 0) {
    return failure(result_, SaveResult::Failed::write, "cannot create " + result_.temp.string(),
                   std::strerror(errno));
  }
  fd_ = fd;
  active_ = true;
  return result_;
}

bool SafeSave::write(std::string_view bytes) {
  if (!active_ || !step_.empty()) return false;
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
    // Only an interrupted call is repeated. A write of 0 bytes counts as an I/O error below, so
    // the loop cannot spin without progress.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      step_ = "cannot write " + result_.temp.string();
      system_ = std::strerror(n < 0 ? errno : EIO);
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

SaveResult SafeSave::finish() {
  if (!active_) {
    if (result_.failed != SaveResult::Failed::nothing) return result_;
    return failure(result_, SaveResult::Failed::write, "cannot write " + target_.string(), "no save was begun");
  }
  // Keeps the first failure only; later steps that fail as a consequence do not hide it.
  auto fail = [&](const std::string& step) {
    if (step_.empty()) {
      step_ = step;
      system_ = std::strerror(errno);
    }
  };
  if (step_.empty() && existed_) {
    // Best effort: only root, or an owner handing the file to a group of
    // theirs, may set the owner; where neither may, the file stays this
    // user's. The mode is what must carry over.
    if (owner_ != ::geteuid() || group_ != ::getegid()) {
      // Passing -1 as the owner leaves it unchanged, so the second attempt sets the group alone.
      const bool owned = ::fchown(fd_, owner_, group_) == 0 || ::fchown(fd_, static_cast<uid_t>(-1), group_) == 0;
      static_cast<void>(owned);
    }
    // Comes after fchown, because changing the owner may clear the set-id bits, and before fsync,
    // so that the mode is flushed along with the data.
    if (::fchmod(fd_, static_cast<mode_t>(mode_)) != 0) fail("cannot set the mode of " + result_.temp.string());
  }
  if (step_.empty() && ::fsync(fd_) != 0) fail("cannot flush " + result_.temp.string());
  // Not tied to step_, so the descriptor is released on the failure path as well.
  if (::close(fd_) != 0) fail("cannot close " + result_.temp.string());
  fd_ = -1;
  active_ = false;
  if (!step_.empty()) {
    ::unlink(result_.temp.c_str());
    return failure(result_, SaveResult::Failed::write, step_, system_);
  }
  if (::rename(result_.temp.c_str(), target_.c_str()) != 0) {
    // unlink may change errno, so the rename's error is saved first.
    const int error = errno;
    ::unlink(result_.temp.c_str());
    return failure(result_, SaveResult::Failed::replace, "cannot rename " + result_.temp.string(),
                   std::strerror(error));
  }
  // Best effort: the new file is complete either way; this only makes the
  // rename itself survive a power cut.
  fs::path folder = target_.has_parent_path() ? target_.parent_path() : fs::path(".");
  // A rename is a change to the folder, so it is the folder that has to be flushed. A bare file
  // name has no parent path and uses ".".
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return result_;
}

#endif

SaveResult save_file_safely(const fs::path& path, std::string_view bytes) {
  SafeSave save;
  SaveResult begun = save.begin(path);
  if (!begun) return begun;
  // The result can be ignored, since a failed write is remembered and finish reports it.
  save.write(bytes);
  return save.finish();
}

}  // namespace korvo::platform
