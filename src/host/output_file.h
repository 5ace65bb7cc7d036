#pragma once
// Files the host writes (dumps, reports, recordings, traces): every write and
// the close are checked. A regular file, or a name not yet taken, is written
// through the safe save: the bytes go to "<name>.tmp" and replace the file
// only once they all arrived, so a failed write leaves whatever the name held
// before (the user's own file, perhaps) exactly as it was. A device or a pipe
// named on the command line is written straight and never removed.

#include <cstddef>
#include <cstdio>
#include <string>

#include "platform/safe_save.h"

namespace korvo::host {

class OutputFile {
public:
    OutputFile() = default;
    ~OutputFile();  // an unfinished file never replaces what was there
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // `text` writes line ends as the system's text files have them.
    bool open(const std::string& path, bool text = false);
    bool is_open() const { return device_ != nullptr || save_.active(); }
    void write(const void* data, size_t size);
    void write(const std::string& text) { write(text.data(), text.size()); }
    void printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // Closes the file; false when anything failed, and then the name keeps
    // what it held before.
    bool finish();
    const std::string& path() const { return path_; }

private:
    void flush_buffer();

    platform::SafeSave save_;
    std::FILE* device_ = nullptr;  // a device or pipe, written straight
    std::string path_;
    std::string buffer_;  // bytes not yet handed to the save
    bool text_ = false;
    bool failed_ = false;
};

// The whole of `data` to `path`, as OutputFile writes: true when it all
// arrived. Says "cannot write PATH" on `err` when the write failed; when the
// file did not open, says so only with `report_open_failure`.
bool write_whole_file(const std::string& path, const void* data, size_t size, std::FILE* err,
                      bool report_open_failure);

void say_cannot_write(std::FILE* err, const std::string& path);

}  // namespace korvo::host
