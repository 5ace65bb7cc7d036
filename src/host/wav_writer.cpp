#include "host/wav_writer.h"

#include <algorithm>

#include "host/sample_sink.h"

namespace korvo::host {

namespace {

void put_u32(std::FILE* f, uint32_t v) {
    const uint8_t bytes[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                              static_cast<uint8_t>(v >> 24)};
    std::fwrite(bytes, 1, 4, f);
}

void put_u16(std::FILE* f, uint32_t v) {
    const uint8_t bytes[2] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
    std::fwrite(bytes, 1, 2, f);
}

void put_samples(std::FILE* f, const std::vector<int16_t>& samples) {
    constexpr size_t kChunk = 4096;
    uint8_t buffer[kChunk * 2];
    for (size_t i = 0; i < samples.size(); i += kChunk) {
        const size_t n = std::min(kChunk, samples.size() - i);
        for (size_t k = 0; k < n; ++k) {
            const auto v = static_cast<uint16_t>(samples[i + k]);
            buffer[2 * k] = static_cast<uint8_t>(v);
            buffer[2 * k + 1] = static_cast<uint8_t>(v >> 8);
        }
        std::fwrite(buffer, 1, 2 * n, f);
    }
}

}  // namespace

WavResult write_wav(const char* path, const std::vector<int16_t>& samples, std::FILE* out, std::FILE* err) {
    std::FILE* f = std::fopen(path, "wb");
    if (f == nullptr) return WavResult::kNotOpened;
    const uint32_t data_bytes = static_cast<uint32_t>(samples.size() * sizeof(int16_t));
    std::fwrite("RIFF", 1, 4, f);
    put_u32(f, data_bytes + 36);
    std::fwrite("WAVEfmt ", 1, 8, f);
    put_u32(f, 16);
    put_u16(f, 1);  // PCM
    put_u16(f, 2);  // channels
    put_u32(f, kWavRate);
    put_u32(f, kWavRate * 4);
    put_u16(f, 4);   // bytes per frame
    put_u16(f, 16);  // bits per sample
    std::fwrite("data", 1, 4, f);
    put_u32(f, data_bytes);
    put_samples(f, samples);
    // A full disk may only show when the buffered data is flushed at close.
    const bool write_failed = std::ferror(f) != 0;
    const bool close_failed = std::fclose(f) != 0;
    if (write_failed || close_failed) {
        std::fprintf(err, "cannot write %s\n", path);
        return WavResult::kFailed;
    }
    const size_t frames = data_bytes / 4;
    std::fprintf(out, "wrote %s: %zu frames (%.1f s)\n", path, frames, static_cast<double>(frames) / kWavRate);
    return WavResult::kWritten;
}

}  // namespace korvo::host
