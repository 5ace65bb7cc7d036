/*
 * Writes the new contents to a temporary file in the same folder, flushes it and renames it over
 * the target, so the old file stays in place until the new one is complete. The steps run strictly
 * in order, and the first one to fail is remembered in `step` and `error`, which stops the later
 * ones and leads to one shared cleanup.
 */
#include "platform/replace_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace korvo::platform {
namespace {

bool fail(std::string* why, const std::string& what, int error) {
    if (why != nullptr) *why = what + ": " + std::strerror(error);
    return false;
}

// A write may take only part of the data, so this repeats from where the last one stopped. A write
// of 0 bytes is treated as an I/O error, since repeating it could loop forever.
bool write_all(int fd, std::span<const uint8_t> data, int* error) {
    size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            *error = errno;
            return false;
        }
        if (n == 0) {
            *error = EIO;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

// The folder holding `path`, so the rename itself can be made durable.
std::string parent_of(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    // "a.cfg" gives ".", "/a.cfg" gives "/", and "/x/a.cfg" gives "/x".
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

}  // namespace

bool replace_file(const std::string& path, std::span<const uint8_t> data, std::string* why) {
    struct stat existing{};
    if (::stat(path.c_str(), &existing) == 0 && !S_ISREG(existing.st_mode)) {
        if (why != nullptr) *why = "not a regular file";
        return false;
    }
    const std::string temp = path + ".tmp";
    // O_NOFOLLOW: a link planted at the temporary name is not written through.
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) return fail(why, "cannot create " + temp, errno);
    int error = 0;
    std::string step;
    if (!write_all(fd, data, &error)) {
        step = "cannot write " + temp;
    } else if (::fsync(fd) != 0) {
        error = errno;
        step = "cannot flush " + temp;
    }
    // The descriptor is closed even after a failure, but a failed close is reported only if
    // nothing went wrong before it.
    if (::close(fd) != 0 && step.empty()) {
        error = errno;
        step = "cannot close " + temp;
    }
    // Must come after the flush: renaming first could leave an empty or partial file under the
    // real name after a power cut.
    if (step.empty() && ::rename(temp.c_str(), path.c_str()) != 0) {
        error = errno;
        step = "cannot rename " + temp;
    }
    if (!step.empty()) {
        ::unlink(temp.c_str());
        return fail(why, step, error);
    }
    // Best effort: the new file is complete either way, this only makes the
    // rename survive a power cut.
    const int dir = ::open(parent_of(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

}  // namespace korvo::platform
