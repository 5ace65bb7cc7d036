/*
 * Reads and writes PNG pictures as 32-bit pixels with red in the lowest byte. Decoding walks the
 * chunks, checking and collecting them, and turns the joined image data into pixels only when the
 * end chunk arrives. Encoding goes the other way: it filters each row, compresses the rows and
 * wraps them in three chunks. Both directions share the checksum and the Paeth predictor, which
 * must therefore stay in step. Decoding failures go through one path that empties the picture, so
 * callers never see a partial one.
 */
#include "render/png/png.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>
#include <system_error>

#include "platform/player_file.h"
#include "render/png/zlib_stream.h"

namespace korvo::png {
namespace {

constexpr uint8_t kSignature[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
// Keeps size products small: the largest decoded stream is 16384 * (16384 * 4 + 1) = 1,073,758,208
// bytes, which fits even a 32-bit size_t.
constexpr uint32_t kMaxDimension = 16384;
// The largest file the decoder can use: the largest picture it takes (four
// 8-bit channels, a filter byte per row) stored without compression (5
// bytes per 65,535-byte deflate block, 6 for the zlib frame) in IDAT chunks
// of 8 KiB or more (12 bytes each), with 1 MiB for every other chunk.
constexpr uint64_t kMaxRowBytes = uint64_t{kMaxDimension} * (uint64_t{kMaxDimension} * 4 + 1);
constexpr uint64_t kMaxFileBytes = 8 + kMaxRowBytes + (kMaxRowBytes / 65535 + 1) * 5 + 6 +
                                   (kMaxRowBytes / 8192 + 1) * 12 + (uint64_t{1} << 20);

// Built on first use and then shared; C++ makes the initialisation of a local static run once even
// with several threads. Each entry is the effect of pushing one byte through the bitwise CRC.
const std::array<uint32_t, 256>& crc_table() {
  static const std::array<uint32_t, 256> table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t n = 0; n < 256; ++n) {
      uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  return table;
}

uint32_t be32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

// The length field counts the body alone, while the CRC covers type and body. `start` is an offset
// because the inserts may reallocate `out` and leave a pointer dangling.
void write_chunk(Bytes& out, const char type[4], const uint8_t* data, size_t size) {
  put_u32_be(out, static_cast<uint32_t>(size));
  size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  if (size > 0) out.insert(out.end(), data, data + size);
  put_u32_be(out, crc32(out.data() + start, size + 4));
}

// Returns the neighbour closest to a + b - c, with a = left, b = above and c = above left. For 10,
// 20 and 12 the estimate is 18, the distances are 8, 2 and 6, and 20 wins. The tie order a, b, c
// is part of the format; changing it would corrupt pictures.
uint8_t paeth(int a, int b, int c) {
  int p = a + b - c;
  int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return static_cast<uint8_t>(a);
  if (pb <= pc) return static_cast<uint8_t>(b);
  return static_cast<uint8_t>(c);
}

// Undoes one row's filter in place; prev is the row above, already undone.
void unfilter_row(unsigned type, uint8_t* row, const uint8_t* prev, size_t stride, unsigned bpp) {
  switch (type) {
    case 1:
      // The first pixel has no left neighbour, which counts as zero, so its bytes are already
      // right. Going left to right matters, as each byte needs the restored one before it.
      for (size_t i = bpp; i < stride; ++i) row[i] = static_cast<uint8_t>(row[i] + row[i - bpp]);
      break;
    case 2:
      for (size_t i = 0; i < stride; ++i) row[i] = static_cast<uint8_t>(row[i] + prev[i]);
      break;
    case 3:
      for (size_t i = 0; i < stride; ++i) {
        unsigned left = i >= bpp ? row[i - bpp] : 0;
        // The sum is taken in a wider type than a byte: 200 and 101 average to 150, where an 8-bit
        // sum would have wrapped.
        row[i] = static_cast<uint8_t>(row[i] + ((left + prev[i]) >> 1));
      }
      break;
    case 4:
      for (size_t i = 0; i < stride; ++i) {
        int a = i >= bpp ? row[i - bpp] : 0;
        int c = i >= bpp ? prev[i - bpp] : 0;
        row[i] = static_cast<uint8_t>(row[i] + paeth(a, prev[i], c));
      }
      break;
    default:
      break;
  }
}

struct Header {
  bool seen = false;
  uint32_t width = 0, height = 0;
  unsigned depth = 0, interlace = 0;
  unsigned colour = 255;  // unknown until an IHDR is read
};

// Colour keys keep their 16-bit file width and are compared with 8-bit samples, so a key above 255
// matches nothing.
struct Transparency {
  bool grey_key = false, rgb_key = false;
  uint16_t grey = 0, red = 0, green = 0, blue = 0;
};

std::FILE* open_file(const std::filesystem::path& file, const char* mode) {
#ifdef _WIN32
  // Windows paths are wide strings, so the mode has to be widened to match; this works for plain
  // ASCII modes.
  std::wstring wide_mode(mode, mode + std::strlen(mode));
  return _wfopen(file.c_str(), wide_mode.c_str());
#else
  return std::fopen(file.c_str(), mode);
#endif
}

bool fail(Image& out, std::string* error, const char* message) {
  out = Image{};
  set_error(error, message);
  return false;
}

// Validates the header, unpacks the joined image data and converts it row by row. The header
// checks wait until here, so a file without IHDR is also caught at this point.
bool finish(const Header& h, const std::vector<uint32_t>& palette,
            const std::array<uint8_t, 256>& palette_alpha, const Transparency& trns,
            const Bytes& stream, Image& out, std::string* error) {
  if (!h.seen) return fail(out, error, "png: missing IHDR or IEND");
  if (h.width < 1 || h.width > kMaxDimension || h.height < 1 || h.height > kMaxDimension)
    return fail(out, error, "png: unsupported dimensions");
  if (h.depth != 8) return fail(out, error, "png: only 8-bit channels are supported");
  if (h.interlace != 0) return fail(out, error, "png: interlaced images are not supported");
  unsigned channels;
  switch (h.colour) {
    case 0: channels = 1; break;
    case 2: channels = 3; break;
    case 3:
      // An empty palette covers both a missing PLTE and one shorter than a single entry.
      if (palette.empty()) return fail(out, error, "png: palette image without PLTE");
      channels = 1;
      break;
    case 4: channels = 2; break;
    case 6: channels = 4; break;
    default: return fail(out, error, "png: unknown colour type");
  }
  const size_t stride = size_t{h.width} * channels;
  // Each row carries one filter byte in front: a 2x2 RGB picture has a stride of 6 and needs (6 +
  // 1) * 2 = 14 bytes.
  const size_t expected = (stride + 1) * h.height;
  Bytes rows;
  if (!zlib_decompress(stream.data(), stream.size(), rows, expected, error)) {
    out = Image{};
    return false;
  }
  if (rows.size() != expected) return fail(out, error, "png: image data is the wrong size");

  // The decompressed rows prove the size is real before the pixels are made.
  out.width = h.width;
  out.height = h.height;
  out.rgba.resize(size_t{h.width} * h.height);
  // Stands in for the row above the first one, which the format defines as zero.
  Bytes zero_row(stride, 0);
  const uint8_t* prev = zero_row.data();
  for (uint32_t y = 0; y < h.height; ++y) {
    uint8_t* line = rows.data() + y * (stride + 1);
    unsigned type = line[0];
    if (type > 4) return fail(out, error, "png: unknown filter type");
    uint8_t* row = line + 1;
    // At 8 bits per channel the channel count is also the bytes per pixel the filters step by.
    // Rows must go top to bottom, since `prev` points at the restored row inside `rows`.
    unfilter_row(type, row, prev, stride, channels);
    prev = row;
    uint32_t* px = out.rgba.data() + size_t{y} * h.width;
    for (uint32_t x = 0; x < h.width; ++x) {
      const uint8_t* s = row + size_t{x} * channels;
      uint32_t r, g, b, a = 255;
      switch (h.colour) {
        case 6: r = s[0]; g = s[1]; b = s[2]; a = s[3]; break;
        case 2:
          r = s[0]; g = s[1]; b = s[2];
          if (trns.rgb_key && r == trns.red && g == trns.green && b == trns.blue) a = 0;
          break;
        case 0:
          r = g = b = s[0];
          if (trns.grey_key && s[0] == trns.grey) a = 0;
          break;
        case 4: r = g = b = s[0]; a = s[1]; break;
        default:
          if (s[0] >= palette.size()) return fail(out, error, "png: palette index out of range");
          // The alpha stored with the palette is replaced by the tRNS one, which is 255 for
          // entries that chunk did not list.
          px[x] = (palette[s[0]] & 0x00FFFFFFu) | (uint32_t{palette_alpha[s[0]]} << 24);
          continue;
      }
      px[x] = r | (g << 8) | (b << 16) | (a << 24);
    }
  }
  return true;
}

// Walks the chunks from just after the signature, with `at` never passing `size`. Nothing is
// decompressed until IEND; a file that ends without one is refused.
bool decode_chunks(const uint8_t* data, size_t size, Image& out, std::string* error) {
  if (size < 8 || std::memcmp(data, kSignature, 8) != 0) return fail(out, error, "png: not a PNG file");
  Header header;
  std::vector<uint32_t> palette;
  std::array<uint8_t, 256> palette_alpha;
  palette_alpha.fill(255);
  Transparency trns;
  Bytes stream;
  size_t at = 8;
  for (;;) {
    // Twelve bytes is the smallest chunk: length, type and CRC around an empty body.
    if (size - at < 12) return fail(out, error, "png: missing IHDR or IEND");
    uint32_t length = be32(data + at);
    // Compared by subtraction, because adding 12 to a huge length could wrap where size_t is 32
    // bits. The check above keeps the right side from going below zero.
    if (length > size - at - 12) return fail(out, error, "png: chunk runs past the end of the file");
    const uint8_t* type = data + at + 4;
    const uint8_t* body = type + 4;
    if (crc32(type, size_t{length} + 4) != be32(body + length))
      return fail(out, error, "png: chunk CRC mismatch");
    at += size_t{length} + 12;
    if (std::memcmp(type, "IHDR", 4) == 0) {
      if (length != 13) return fail(out, error, "png: bad IHDR");
      if (body[10] != 0 || body[11] != 0) return fail(out, error, "png: unknown compression or filter method");
      header.seen = true;
      header.width = be32(body);
      header.height = be32(body + 4);
      header.depth = body[8];
      header.colour = body[9];
      header.interlace = body[12];
    } else if (std::memcmp(type, "PLTE", 4) == 0) {
      // Leftover bytes after the last full triple and entries past 256 are ignored.
      size_t entries = std::min<size_t>(length / 3, 256);
      palette.resize(entries);
      for (size_t i = 0; i < entries; ++i) {
        const uint8_t* e = body + i * 3;
        palette[i] = e[0] | (uint32_t{e[1]} << 8) | (uint32_t{e[2]} << 16) | 0xFF000000u;
      }
    } else if (std::memcmp(type, "tRNS", 4) == 0) {
      // The meaning of the body depends on the colour type, so this chunk has an effect only after
      // IHDR; until then the colour is 255 and no branch matches.
      if (header.colour == 3) {
        size_t n = std::min<size_t>(length, 256);
        std::copy(body, body + n, palette_alpha.begin());
      } else if (header.colour == 0 && length >= 2) {
        trns.grey_key = true;
        trns.grey = static_cast<uint16_t>((body[0] << 8) | body[1]);
      } else if (header.colour == 2 && length >= 6) {
        trns.rgb_key = true;
        trns.red = static_cast<uint16_t>((body[0] << 8) | body[1]);
        trns.green = static_cast<uint16_t>((body[2] << 8) | body[3]);
        trns.blue = static_cast<uint16_t>((body[4] << 8) | body[5]);
      }
    } else if (std::memcmp(type, "IDAT", 4) == 0) {
      // Image data may be split at any byte, so the pieces are joined before decompression.
      stream.insert(stream.end(), body, body + length);
    } else if (std::memcmp(type, "IEND", 4) == 0) {
      return finish(header, palette, palette_alpha, trns, stream, out, error);
    } else if (!(type[0] & 0x20)) {
      return fail(out, error, "png: unknown critical chunk");
    }
  }
}

}  // namespace

// The inversions at both ends cancel between calls, so passing one call's result as `crc`
// continues the checksum over the next block.
uint32_t crc32(const uint8_t* data, size_t size, uint32_t crc) {
  const auto& table = crc_table();
  crc = ~crc;
  for (size_t i = 0; i < size; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

bool decode(const uint8_t* data, size_t size, Image& out, std::string* error) {
  out = Image{};
  try {
    // Sizes come from the file, so allocation can fail on a well-formed header; that becomes an
    // ordinary failure instead of an escaping exception.
    return decode_chunks(data, size, out, error);
  } catch (const std::bad_alloc&) {
    return fail(out, error, "png: out of memory");
  } catch (const std::length_error&) {
    return fail(out, error, "png: out of memory");
  }
}

bool read_file(const std::filesystem::path& file, Image& out, std::string* error) {
  out = Image{};
  // The file's kind, size and signature are looked at before its contents
  // are read: a folder, a pipe, a device, a file larger than any picture the
  // decoder takes or one that is no PNG costs no more than its first bytes.
  const std::string_view signature(reinterpret_cast<const char*>(kSignature), sizeof kSignature);
  const korvo::platform::PlayerFile bytes = korvo::platform::read_player_file(file, kMaxFileBytes, signature);
  switch (bytes.failed) {
    case korvo::platform::PlayerFile::Failed::nothing:
      return decode(reinterpret_cast<const uint8_t*>(bytes.bytes.data()), bytes.bytes.size(), out, error);
    case korvo::platform::PlayerFile::Failed::missing: return fail(out, error, "png: cannot open the file");
    case korvo::platform::PlayerFile::Failed::wrong_signature: return fail(out, error, "png: not a PNG file");
    // The joined string is a temporary that lives until `fail` has returned, so the pointer is
    // valid for the call.
    default: return fail(out, error, ("png: cannot read the file: " + bytes.problem).c_str());
  }
}

// Needs width * height pixels at `rgba`. Each row is tried with all five filters, and the one with
// the smallest residuals is kept.
std::vector<uint8_t> encode(const uint32_t* rgba, uint32_t width, uint32_t height) {
  const size_t stride = size_t{width} * 4;
  Bytes rows;
  rows.reserve((stride + 1) * height);
  Bytes prev(stride, 0), cur(stride), trial(stride), best(stride);
  for (uint32_t y = 0; y < height; ++y) {
    const uint32_t* px = rgba + size_t{y} * width;
    for (uint32_t x = 0; x < width; ++x) std::memcpy(&cur[x * 4], &px[x], 4);
    // The copy above yields R, G, B, A byte order only on little-endian machines; elsewhere the
    // shifts overwrite it.
    if constexpr (std::endian::native != std::endian::little) {
      for (uint32_t x = 0; x < width; ++x) {
        uint32_t v = px[x];
        cur[x * 4] = static_cast<uint8_t>(v);
        cur[x * 4 + 1] = static_cast<uint8_t>(v >> 8);
        cur[x * 4 + 2] = static_cast<uint8_t>(v >> 16);
        cur[x * 4 + 3] = static_cast<uint8_t>(v >> 24);
      }
    }
    uint64_t best_score = UINT64_MAX;
    unsigned best_type = 0;
    for (unsigned type = 0; type <= 4; ++type) {
      uint64_t score = 0;
      for (size_t i = 0; i < stride; ++i) {
        int a = i >= 4 ? cur[i - 4] : 0;
        int b = prev[i];
        int c = i >= 4 ? prev[i - 4] : 0;
        int predicted;
        switch (type) {
          case 0: predicted = 0; break;
          case 1: predicted = a; break;
          case 2: predicted = b; break;
          case 3: predicted = (a + b) >> 1; break;
          default: predicted = paeth(a, b, c); break;
        }
        uint8_t v = static_cast<uint8_t>(cur[i] - predicted);
        trial[i] = v;
        // Residuals count by their distance from zero in either direction, so 250 costs 6, the
        // same as 6. Small values tend to compress better.
        score += std::min<unsigned>(v, 256u - v);
      }
      // Strictly less, so a tie keeps the lower filter number. Swapping hands the old buffer back
      // to `trial`, which the next filter overwrites in full.
      if (score < best_score) {
        best_score = score;
        best_type = type;
        best.swap(trial);
      }
    }
    rows.push_back(static_cast<uint8_t>(best_type));
    rows.insert(rows.end(), best.begin(), best.end());
    // The next row predicts from unfiltered bytes, as the decoder has restored them by then. The
    // old `prev` becomes scratch space that is wholly refilled.
    prev.swap(cur);
  }

  Bytes file(kSignature, kSignature + 8);
  uint8_t ihdr[13] = {};
  for (int i = 0; i < 4; ++i) {
    // Most significant byte first: a width of 640 is stored as 00 00 02 80.
    ihdr[i] = static_cast<uint8_t>(width >> (24 - 8 * i));
    ihdr[4 + i] = static_cast<uint8_t>(height >> (24 - 8 * i));
  }
  // Eight bits per channel and colour type 6, RGBA. The three bytes after them stay zero:
  // compression, filter method and no interlacing.
  ihdr[8] = 8;
  ihdr[9] = 6;
  write_chunk(file, "IHDR", ihdr, sizeof ihdr);
  Bytes idat = zlib_compress(rows.data(), rows.size());
  write_chunk(file, "IDAT", idat.data(), idat.size());
  write_chunk(file, "IEND", nullptr, 0);
  return file;
}

bool write_file(const std::filesystem::path& file, const uint32_t* rgba, uint32_t width,
                uint32_t height) {
  // Written whole under "<file>.tmp" before it takes the file's name: a
  // write that fails (a full disk) leaves no torn picture under the name,
  // and what stood there before stays as it was. Only a regular file is
  // replaced: a folder or a device under the name is left alone.
  std::error_code ec;
  const std::filesystem::file_status existing = std::filesystem::status(file, ec);
  if (std::filesystem::exists(existing) && !std::filesystem::is_regular_file(existing)) return false;
  Bytes bytes = encode(rgba, width, height);
  std::filesystem::path temp = file;
  temp += ".tmp";
  std::FILE* f = open_file(temp, "wb");
  if (!f) return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // The call stands before `&& ok` so that it runs even after a short write. The same order below
  // makes sure the file is closed, and a buffered write may report its error only at these steps.
  ok = std::fflush(f) == 0 && ok;
  ok = std::fclose(f) == 0 && ok;
  if (ok) {
    // Comes after the close, as Windows may refuse to rename an open file.
    std::filesystem::rename(temp, file, ec);
    ok = !ec;
  }
  // `ok` is already settled, so an error while removing the temporary file does not alter the
  // result.
  if (!ok) std::filesystem::remove(temp, ec);
  return ok;
}

}  // namespace korvo::png
