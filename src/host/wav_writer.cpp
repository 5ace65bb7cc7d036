/*
 * Writes 16-bit stereo samples as a PCM WAV file: a 44-byte header, then the data in little-endian
 * order whatever the host's own order is. The header carries the sizes, so they are computed from
 * the sample count before anything is written. Samples are interleaved, two to a frame.
 */
#include "host/wav_writer.h"

#include <algorithm>

#include "host/output_file.h"
#include "host/sample_sink.h"

namespace korvo::host {

namespace {

void put_u32(OutputFile& f, uint32_t v) {
    const uint8_t bytes[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                              static_cast<uint8_t>(v >> 24)};
    f.write(bytes, 4);
}

void put_u16(OutputFile& f, uint32_t v) {
    const uint8_t bytes[2] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
    f.write(bytes, 2);
}

// Converts up to 4096 samples at a time in a stack buffer, so writes are few and no second copy of
// the recording is needed.
void put_samples(OutputFile& f, const std::vector<int16_t>& samples) {
    constexpr size_t kChunk = 4096;
    uint8_t buffer[kChunk * 2];
    for (size_t i = 0; i < samples.size(); i += kChunk) {
        const size_t n = std::min(kChunk, samples.size() - i);
        for (size_t k = 0; k < n; ++k) {
            const auto v = static_cast<uint16_t>(samples[i + k]);
            buffer[2 * k] = static_cast<uint8_t>(v);
            buffer[2 * k + 1] = static_cast<uint8_t>(v >> 8);
        }
        f.write(buffer, 2 * n);
    }
}

}  // namespace

WavResult write_wav(const char* path, const std::vector<int16_t>& samples, std::FILE* out, std::FILE* err) {
    OutputFile f;
    // Prints nothing here, unlike the later failure; the result tells the caller.
    if (!f.open(path)) return WavResult::kNotOpened;
    const uint32_t data_bytes = static_cast<uint32_t>(samples.size() * sizeof(int16_t));
    f.write("RIFF", 4);
    // The RIFF size leaves out its own 8 bytes: 4 for "WAVE", 24 for the format chunk and 8 for
    // the data header make 36. Four samples give 8 + 36 = 44.
    put_u32(f, data_bytes + 36);
    f.write("WAVEfmt ", 8);
    put_u32(f, 16);
    put_u16(f, 1);  // PCM
    put_u16(f, 2);  // channels
    put_u32(f, kWavRate);
    put_u32(f, kWavRate * 4);
    put_u16(f, 4);   // bytes per frame
    put_u16(f, 16);  // bits per sample
    f.write("data", 4);
    put_u32(f, data_bytes);
    put_samples(f, samples);
    // A full disk may only show when the data is flushed at the end; a file
    // that was there before stays as it was then.
    if (!f.finish()) {
        std::fprintf(err, "cannot write %s\n", path);
        return WavResult::kFailed;
    }
    const size_t frames = data_bytes / 4;
    std::fprintf(out, "wrote %s: %zu frames (%.1f s)\n", path, frames, static_cast<double>(frames) / kWavRate);
    return WavResult::kWritten;
}

}  // namespace korvo::host
