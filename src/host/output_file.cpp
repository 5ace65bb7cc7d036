/*
 * Gathers output in memory and passes it in blocks to a save that takes the name over only at the
 * end, or streams it straight to a device. Opening chooses between the two routes by what the path
 * names, and every later call follows that choice. The first failure sets a flag that turns
 * further writes into no-ops, so a caller can write without checking and test only the result of
 * finishing.
 */
#include "host/output_file.h"

#include <cstdarg>
#include <filesystem>
#include <system_error>

namespace korvo::host {
namespace {

constexpr size_t kBufferBytes = 64 * 1024;

// A name that stands for something other than a file or a folder (a device
// such as /dev/null or /dev/full, a pipe) is written straight: there is no
// file of the user's behind it to replace or to lose.
bool names_a_device(const std::string& path) {
    // The error_code form reports trouble without throwing. A name that is missing or cannot be
    // examined counts as no device and takes the save route.
    std::error_code ec;
    const std::filesystem::file_status status = std::filesystem::status(path, ec);
    if (ec || !std::filesystem::exists(status)) return false;
    return !std::filesystem::is_regular_file(status) && !std::filesystem::is_directory(status);
}

}  // namespace

OutputFile::~OutputFile() {
    // The save, unfinished, removes its temporary file by itself.
    if (device_ != nullptr) std::fclose(device_);
}

bool OutputFile::open(const std::string& path, bool text) {
    if (device_ != nullptr) std::fclose(device_);
    device_ = nullptr;
    path_ = path;
    buffer_.clear();
    text_ = text;
    failed_ = false;
    if (names_a_device(path)) {
        device_ = std::fopen(path.c_str(), text ? "w" : "wb");
        return device_ != nullptr;
    }
    return static_cast<bool>(save_.begin(path));
}

// The buffer is emptied even when the save refuses the bytes; failed_ then keeps later writes out.
void OutputFile::flush_buffer() {
    if (buffer_.empty()) return;
    if (!save_.write(buffer_)) failed_ = true;
    buffer_.clear();
}

void OutputFile::write(const void* data, size_t size) {
    if (!is_open() || failed_ || size == 0) return;
    if (device_ != nullptr) {
        if (std::fwrite(data, 1, size, device_) != size) failed_ = true;
        return;
    }
    const char* bytes = static_cast<const char*>(data);
#ifdef _WIN32
    if (text_) {
        // The device route has returned by now, so only bytes bound for the save are expanded
        // here: "a\nb" grows from three bytes to four.
        for (size_t i = 0; i < size; ++i) {
            if (bytes[i] == '\n') buffer_ += '\r';
            buffer_ += bytes[i];
        }
        if (buffer_.size() >= kBufferBytes) flush_buffer();
        return;
    }
#endif
    // With 65,000 bytes waiting, a piece of 536 reaches the 65,536 limit: the waiting bytes go out
    // first, to keep the order, and the piece follows without being copied.
    if (buffer_.size() + size < kBufferBytes) {
        buffer_.append(bytes, size);
        return;
    }
    flush_buffer();
    if (!failed_ && !save_.write(std::string_view(bytes, size))) failed_ = true;
}

void OutputFile::printf(const char* format, ...) {
    if (!is_open() || failed_) return;
    char line[512];
    va_list args;
    va_start(args, format);
    va_list again;
    // The first vsnprintf uses up args, so a second pass over the same arguments needs its own
    // copy.
    va_copy(again, args);
    const int n = std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    if (n < 0) {
        failed_ = true;
    } else if (static_cast<size_t>(n) < sizeof line) {
        write(line, static_cast<size_t>(n));
    } else {
        // n leaves out the terminator: 511 characters still fit in line, while 512 come here and
        // need 513 bytes, of which n are written.
        std::string longer(static_cast<size_t>(n) + 1, '\0');
        std::vsnprintf(longer.data(), longer.size(), format, again);
        write(longer.data(), static_cast<size_t>(n));
    }
    va_end(again);
}

bool OutputFile::finish() {
    if (device_ != nullptr) {
        const bool flushed = std::fflush(device_) == 0 && std::ferror(device_) == 0;
        const bool closed = std::fclose(device_) == 0;
        device_ = nullptr;
        return !failed_ && flushed && closed;
    }
    if (!save_.active()) return false;
    // This has to precede the test of failed_, because handing over the last bytes can itself
    // fail.
    flush_buffer();
    if (failed_) {
        save_.abandon();
        return false;
    }
    return static_cast<bool>(save_.finish());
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
