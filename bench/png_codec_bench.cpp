// Our deflate and inflate against the system zlib on the same data, side by
// side: time per MiB, and the compressed sizes as counters.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <random>
#include <vector>

#include "render/png/zlib_stream.h"

namespace {

using korvo::png::Bytes;

// Filtered rows of a 512 x 512 RGBA picture: smooth shading, flat areas and
// a little noise, the kind of data texture dumps and screenshots hold.
const Bytes& picture_rows() {
  // Built on the first call and shared by every benchmark here. The fixed seed makes the bytes the
  // same in each run, so sizes and times can be compared. The total is 512 * (1 + 512 * 4) =
  // 1,049,088 bytes.
  static const Bytes rows = [] {
    std::mt19937 rng(5);
    Bytes out;
    for (unsigned y = 0; y < 512; ++y) {
      out.push_back(1);  // Sub
      for (unsigned x = 0; x < 512; ++x) {
        // Blocks of 64 x 64 pixels: a block is all zeros when its column plus row divides by 3, so
        // (0, 0) and (1, 2) are flat and (1, 0) is not.
        bool flat = (x / 64 + y / 64) % 3 == 0;
        out.push_back(flat ? 0 : static_cast<uint8_t>(1 + rng() % 3));
        out.push_back(flat ? 0 : static_cast<uint8_t>((x ^ y) & 3));
        out.push_back(flat ? 0 : static_cast<uint8_t>(rng() % 2));
        out.push_back(0);
      }
    }
    return out;
  }();
  return rows;
}

Bytes zlib_level(const Bytes& data, int level) {
  // size goes in as the buffer's capacity, the worst case for this input, and comes back as the
  // length written, to which the buffer is then cut.
  uLongf size = compressBound(data.size());
  Bytes out(size);
  compress2(out.data(), &size, data.data(), data.size(), level);
  out.resize(size);
  return out;
}

void report(benchmark::State& state, size_t compressed) {
  const Bytes& data = picture_rows();
  // Throughput counts uncompressed bytes in both directions, so deflate and inflate rates share
  // one scale. The ratio is compressed over raw: 262,272 bytes would give 25.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.size()));
  state.counters["compressed_bytes"] = static_cast<double>(compressed);
  state.counters["ratio_pct"] = 100.0 * static_cast<double>(compressed) / static_cast<double>(data.size());
}

void BM_DeflateOurs(benchmark::State& state) {
  const Bytes& data = picture_rows();
  size_t size = 0;
  for (auto _ : state) {
    Bytes out = korvo::png::zlib_compress(data.data(), data.size());
    size = out.size();
    benchmark::DoNotOptimize(out.data());
  }
  report(state, size);
}

void BM_DeflateZlib(benchmark::State& state) {
  const Bytes& data = picture_rows();
  size_t size = 0;
  for (auto _ : state) {
    Bytes out = zlib_level(data, static_cast<int>(state.range(0)));
    size = out.size();
    benchmark::DoNotOptimize(out.data());
  }
  report(state, size);
}

void BM_InflateOurs(benchmark::State& state) {
  const Bytes& data = picture_rows();
  // zlib makes the stream for both inflate benchmarks, so at one level they decode identical
  // bytes.
  Bytes stream = zlib_level(data, static_cast<int>(state.range(0)));
  Bytes out;
  for (auto _ : state) {
    if (!korvo::png::zlib_decompress(stream.data(), stream.size(), out, data.size(), nullptr))
      state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(out.data());
  }
  report(state, stream.size());
}

void BM_InflateZlib(benchmark::State& state) {
  const Bytes& data = picture_rows();
  Bytes stream = zlib_level(data, static_cast<int>(state.range(0)));
  Bytes out(data.size());
  for (auto _ : state) {
    // uncompress overwrites size with the decoded length, so the capacity is set again before each
    // call.
    uLongf size = out.size();
    uncompress(out.data(), &size, stream.data(), stream.size());
    benchmark::DoNotOptimize(out.data());
  }
  report(state, stream.size());
}

BENCHMARK(BM_DeflateOurs);
BENCHMARK(BM_DeflateZlib)->Arg(1)->Arg(6);
BENCHMARK(BM_InflateOurs)->Arg(1)->Arg(6);
BENCHMARK(BM_InflateZlib)->Arg(1)->Arg(6);

}  // namespace
