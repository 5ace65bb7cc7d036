// PNG files assembled chunk by chunk for tests, with the system zlib doing
// the compression and the CRCs, so fixtures do not depend on our codec.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

namespace korvo::png::test {

using Bytes = std::vector<uint8_t>;

inline void put_be32(Bytes& out, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<uint8_t>(v >> s));
}

class PngFile {
 public:
  PngFile() : bytes_{0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A} {}

  PngFile& chunk(const std::string& type, const Bytes& data) {
    put_be32(bytes_, static_cast<uint32_t>(data.size()));
    size_t start = bytes_.size();
    bytes_.insert(bytes_.end(), type.begin(), type.end());
    bytes_.insert(bytes_.end(), data.begin(), data.end());
    uLong crc = ::crc32(0, bytes_.data() + start, static_cast<uInt>(data.size() + 4));
    put_be32(bytes_, static_cast<uint32_t>(crc));
    return *this;
  }
  PngFile& ihdr(uint32_t width, uint32_t height, uint8_t depth, uint8_t colour, uint8_t interlace = 0) {
    Bytes d;
    put_be32(d, width);
    put_be32(d, height);
    d.insert(d.end(), {depth, colour, 0, 0, interlace});
    return chunk("IHDR", d);
  }
  // Rows given with their filter bytes, compressed by the system zlib.
  static Bytes compress(const Bytes& rows) {
    uLongf size = compressBound(rows.size());
    Bytes out(size);
    compress2(out.data(), &size, rows.data(), rows.size(), 6);
    out.resize(size);
    return out;
  }
  PngFile& idat(const Bytes& rows) { return chunk("IDAT", compress(rows)); }
  PngFile& iend() { return chunk("IEND", {}); }
  const Bytes& bytes() const { return bytes_; }
  Bytes& bytes() { return bytes_; }

 private:
  Bytes bytes_;
};

}  // namespace korvo::png::test
