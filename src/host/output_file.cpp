#include "host/output_file.h"

#include <cstdarg>
#include <filesystem>

namespace korvo::host {
// Only a regular file is ours to remove: a device such as /dev/full or a
// pipe named on the command line stays.
void remove_partial(const std::string& path) {
    std::error_code ec;
    if (std::filesystem::is_regular_file(std::filesystem::symlink_status(path, ec))) std::remove(path.c_str());
}

OutputFile::~OutputFile() {
    if (file_ == nullptr) return;
    std::fclose(file_);
    remove_partial(path_);
}

bool OutputFile::open(const std::string& path, bool text) {
    path_ = path;
    failed_ = false;
    file_ = std::fopen(path.c_str(), text ? "w" : "wb");
    return file_ != nullptr;
}

void OutputFile::write(const void* data, size_t size) {
    if (file_ == nullptr || failed_ || size == 0) return;
    if (std::fwrite(data, 1, size, file_) != size) failed_ = true;
}

void OutputFile::printf(const char* format, ...) {
    if (file_ == nullptr || failed_) return;
    va_list args;
    va_start(args, format);
    if (std::vfprintf(file_, format, args) < 0) failed_ = true;
    va_end(args);
}

bool OutputFile::finish() {
    if (file_ == nullptr) return false;
    const bool flushed = std::fflush(file_) == 0 && std::ferror(file_) == 0;
    const bool closed = std::fclose(file_) == 0;
    file_ = nullptr;
    const bool ok = !failed_ && flushed && closed;
    if (!ok) remove_partial(path_);
    return ok;
}

void say_cannot_write(std::FILE* err, const std::string& path) {
    std::fprintf(err, "cannot write %s\n", path.c_str());
}

bool write_whole_file(const std::string& path, const void* data, size_t size, std::FILE* err,
                      bool report_open_failure) {
    OutputFile file;
    if (!file.open(path)) {
        if (report_open_failure) say_cannot_write(err, path);
        return false;
    }
    file.write(data, size);
    if (!file.finish()) {
        say_cannot_write(err, path);
        return false;
    }
    return true;
}

}  // namespace korvo::host
