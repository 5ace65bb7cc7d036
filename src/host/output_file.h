#pragma once
// Files the host writes at the end of a run (dumps, reports, recordings):
// every write and the close are checked, and a file that did not get all its
// bytes is removed rather than left half written.

#include <cstddef>
#include <cstdio>
#include <string>

namespace korvo::host {

class OutputFile {
public:
    OutputFile() = default;
    ~OutputFile();  // an unfinished file is removed
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    bool open(const std::string& path, bool text = false);
    bool is_open() const { return file_ != nullptr; }
    void write(const void* data, size_t size);
    void write(const std::string& text) { write(text.data(), text.size()); }
    void printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // Closes the file; false (and the file removed) when anything failed.
    bool finish();
    const std::string& path() const { return path_; }
    std::FILE* stream() { return file_; }

private:
    std::FILE* file_ = nullptr;
    std::string path_;
    bool failed_ = false;
};

// The whole of `data` to `path`: true when it all arrived. Says "cannot
// write PATH" on `err` when the file opened but the write failed; when it did
// not open, says so only with `report_open_failure`.
bool write_whole_file(const std::string& path, const void* data, size_t size, std::FILE* err,
                      bool report_open_failure);

// Removes what a failed write left at `path`, when it is a regular file.
void remove_partial(const std::string& path);

void say_cannot_write(std::FILE* err, const std::string& path);

}  // namespace korvo::host
