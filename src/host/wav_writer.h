#pragma once
// The WAV file of a recording: 44,100 Hz, 16-bit stereo PCM.

#include <cstdint>
#include <cstdio>
#include <vector>

namespace korvo::host {

enum class WavResult {
    kNotOpened,  // the file could not be created: nothing written or said
    kWritten,
    kFailed,     // opened, but the data did not all reach the file: what the name held stays
};

// Writes the 44-byte header and `samples` (left, right, ...) to `path`.
// Says "wrote PATH: N frames (S s)" on `out`, or "cannot write PATH" on
// `err` when the write or the close failed.
WavResult write_wav(const char* path, const std::vector<int16_t>& samples, std::FILE* out, std::FILE* err);

}  // namespace korvo::host
