/*
 * Checks the PNG codec in memory and on disk. Pictures are encoded and decoded back, and files put
 * together by PngFile, with zlib for the compression and the CRCs, are decoded to known pixels or
 * refused with an exact message. Some tests also bound the memory a refusal may cost: the replaced
 * operator new keeps the largest request in one global, which a test has to set to zero just
 * before the call it measures. The disk tests cover names that hold no picture and writes that the
 * system stops halfway.
 */
#include "render/png/png.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <zlib.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <new>
#include <random>
#include <unistd.h>

#include "render/png/png_fixture.h"
#include "temp_folder.h"

// The largest single allocation made through operator new, so a test can
// tell how much a decoder reserved on the word of a file's header. GCC takes
// the replaced pair for a mismatch where it inlines them.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
namespace {
// Only grows until a test resets it. It is atomic because the replaced operator new serves the
// whole program, whatever thread allocates.
std::atomic<size_t> largest_allocation{0};
}
// Array new is counted too, since its default form calls this one. Memory that C code takes
// straight from malloc, and over-aligned allocations, do not pass through here.
void* operator new(size_t size) {
  size_t seen = largest_allocation.load();
  // A failed exchange loads the present value into seen, so the loop ends as soon as this size is
  // stored or another thread has stored one at least as large.
  while (size > seen && !largest_allocation.compare_exchange_weak(seen, size)) {
  }
  // malloc(0) may return null, which would look like a failure here, while operator new has to
  // give a real pointer even for size 0.
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
// Both forms must be replaced along with operator new, because its memory comes from malloc and
// has to go back through free.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }

namespace korvo::png {
namespace {

using test::Bytes;
using test::PngFile;

// Decodes a file that must be refused and returns the message. A refusal must also leave the
// picture empty, not half filled.
std::string decode_error(const Bytes& file) {
  Image image;
  std::string error;
  EXPECT_FALSE(decode(file.data(), file.size(), image, &error));
  EXPECT_EQ(image.width, 0u);
  EXPECT_TRUE(image.rgba.empty());
  return error;
}

// Unfiltered image data with one byte per pixel: each row is a filter byte of 0 and then width
// samples, so 4 by 3 gives 15 bytes.
Bytes grey_rows(uint32_t width, uint32_t height, uint8_t value) {
  Bytes rows;
  for (uint32_t y = 0; y < height; ++y) {
    rows.push_back(0);
    rows.insert(rows.end(), width, value);
  }
  return rows;
}

TEST(Png, EncodedPicturesDecodeToTheSamePixels) {
  std::mt19937 rng(11);
  for (auto [w, h] : {std::pair{1u, 1u}, {3u, 7u}, {64u, 33u}, {257u, 5u}}) {
    std::vector<uint32_t> pixels(w * h);
    // Two of three pixels are noise, alpha included, and each third one follows an opaque ramp.
    // The generator's seed is fixed, so each run sees the same pictures.
    for (size_t i = 0; i < pixels.size(); ++i)
      pixels[i] = i % 3 ? rng() : static_cast<uint32_t>(0xFF000000u | (i * 0x010203u));
    Bytes file = encode(pixels.data(), w, h);
    Image image;
    std::string error;
    ASSERT_TRUE(decode(file.data(), file.size(), image, &error)) << error;
    EXPECT_EQ(image.width, w);
    EXPECT_EQ(image.height, h);
    EXPECT_EQ(image.rgba, pixels);
  }
}

TEST(Png, OnePixelFileHasExactlyFourParts) {
  uint32_t pixel = 0x80402010;
  Bytes file = encode(&pixel, 1, 1);
  // Signature, IHDR (25 bytes), one IDAT, IEND (12 bytes).
  ASSERT_GT(file.size(), 8u + 25u + 12u + 12u);
  // A chunk is a length, a type, its data and a CRC. The signature takes bytes 0 to 7 and IHDR
  // bytes 8 to 32, with its type at 12. The length of IDAT is then at 33, its type at 37 and its
  // data at 41.
  EXPECT_EQ(Bytes(file.begin() + 12, file.begin() + 16), (Bytes{'I', 'H', 'D', 'R'}));
  EXPECT_EQ(Bytes(file.begin() + 37, file.begin() + 41), (Bytes{'I', 'D', 'A', 'T'}));
  uint32_t idat_length = (file[33] << 24) | (file[34] << 16) | (file[35] << 8) | file[36];
  EXPECT_EQ(file.size(), 8u + 25u + 12u + idat_length + 12u);
  // IEND has no data, so its length, type and CRC are the same twelve bytes in any PNG file.
  EXPECT_EQ(Bytes(file.end() - 12, file.end()),
            (Bytes{0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82}));
  // The CRC covers the type and the data but not the length: 4 + 13 = 17 bytes for IHDR.
  EXPECT_EQ(crc32(file.data() + 12, 17), static_cast<uint32_t>(::crc32(0, file.data() + 12, 17)));
}

TEST(Png, RowsScoringTheSameTakeTheLowerFilter) {
  // Every row equal to the one above: None scores its bytes, Up scores 0,
  // Paeth also 0 (it predicts the upper byte here) -> Up, type 2.
  std::vector<uint32_t> pixels(4 * 3, 0x01010101u);
  Bytes file = encode(pixels.data(), 4, 3);
  // Cuts off the CRC of IDAT (4 bytes) and the IEND chunk (12) to leave the bare zlib stream.
  Bytes idat(file.begin() + 41, file.end() - 16);
  // Three rows of one filter byte and 4 * 4 colour bytes, so the filter types are at 0, 17 and 34.
  Bytes rows(3 * 17);
  uLongf size = rows.size();
  ASSERT_EQ(uncompress(rows.data(), &size, idat.data(), idat.size()), Z_OK);
  // Row 0: Sub (left equal) scores 4, Up scores 16 (row above is 0) -> Sub.
  EXPECT_EQ(rows[0], 1);
  EXPECT_EQ(rows[17], 2);
  EXPECT_EQ(rows[34], 2);
  // An all-zero row scores 0 under every filter: None.
  std::vector<uint32_t> black(4, 0);
  Bytes zero_file = encode(black.data(), 4, 1);
  Bytes zero_idat(zero_file.begin() + 41, zero_file.end() - 16);
  Bytes zero_row(17);
  // uncompress takes the room in size and overwrites it with the length produced, so it has to be
  // set again for the second buffer.
  size = zero_row.size();
  ASSERT_EQ(uncompress(zero_row.data(), &size, zero_idat.data(), zero_idat.size()), Z_OK);
  EXPECT_EQ(zero_row[0], 0);
}

// Each file is meant to break one rule, with the rest well formed and its CRCs right, so that the
// message expected is the one for that rule.
TEST(Png, RefusedFilesGetTheirMessages) {
  auto with_header = [](uint32_t w, uint32_t h, uint8_t depth, uint8_t colour, uint8_t interlace = 0) {
    PngFile f;
    f.ihdr(w, h, depth, colour, interlace).idat(grey_rows(w, h, 0)).iend();
    return f.bytes();
  };
  Bytes signature_only = PngFile().bytes();
  Bytes crc_damaged = with_header(1, 1, 8, 0);
  // The CRC of IHDR is in bytes 29 to 32, so this damages the checksum and leaves the header's
  // fields as they were.
  crc_damaged[30] ^= 1;
  Bytes huge_length = PngFile().bytes();
  // In 32 bits this length plus the 12 bytes around the data would wrap to 11 and seem to fit.
  test::put_be32(huge_length, 0xFFFFFFFFu);
  huge_length.insert(huge_length.end(), {'I', 'H', 'D', 'R', 0, 0, 0, 0});
  PngFile unknown_critical;
  // The capital first letter marks a chunk as critical: a reader that does not know it must refuse
  // the file, not skip it.
  unknown_critical.ihdr(1, 1, 8, 0).chunk("ABCD", {1, 2}).idat(grey_rows(1, 1, 0)).iend();
  PngFile bad_ihdr;
  // One byte short of the 13 that IHDR must have.
  bad_ihdr.chunk("IHDR", Bytes(12)).iend();
  PngFile bad_method;
  // A picture of 1 by 1, 8-bit grey, whose compression method is 1 where only 0 is defined.
  bad_method.chunk("IHDR", {0, 0, 0, 1, 0, 0, 0, 1, 8, 0, 1, 0, 0}).iend();
  PngFile no_ihdr;
  no_ihdr.iend();
  PngFile palette_without_plte;
  palette_without_plte.ihdr(1, 1, 8, 3).idat(grey_rows(1, 1, 0)).iend();
  PngFile bad_filter;
  // Filter types run from 0 to 4, so 5 is the first unknown one.
  bad_filter.ihdr(1, 1, 8, 0).idat({5, 0}).iend();
  PngFile short_data;
  // Three rows, 15 bytes, where the header asks for four, 20 bytes.
  short_data.ihdr(4, 4, 8, 0).idat(grey_rows(4, 3, 0)).iend();
  PngFile out_of_range;
  // Six PLTE bytes make two entries, 0 and 1, and the second pixel asks for entry 2.
  out_of_range.ihdr(2, 1, 8, 3).chunk("PLTE", {1, 2, 3, 4, 5, 6}).idat({0, 1, 2}).iend();
  const std::pair<Bytes, const char*> cases[] = {
      {{}, "png: not a PNG file"},
      {{0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0B}, "png: not a PNG file"},
      {signature_only, "png: missing IHDR or IEND"},
      {crc_damaged, "png: chunk CRC mismatch"},
      {huge_length, "png: chunk runs past the end of the file"},
      {unknown_critical.bytes(), "png: unknown critical chunk"},
      {bad_ihdr.bytes(), "png: bad IHDR"},
      {bad_method.bytes(), "png: unknown compression or filter method"},
      {no_ihdr.bytes(), "png: missing IHDR or IEND"},
      {with_header(16385, 1, 8, 0), "png: unsupported dimensions"},
      {with_header(1, 0, 8, 0), "png: unsupported dimensions"},
      {with_header(1, 1, 16, 0), "png: only 8-bit channels are supported"},
      {with_header(1, 1, 8, 0, 1), "png: interlaced images are not supported"},
      {palette_without_plte.bytes(), "png: palette image without PLTE"},
      {with_header(1, 1, 8, 5), "png: unknown colour type"},
      {bad_filter.bytes(), "png: unknown filter type"},
      {short_data.bytes(), "png: image data is the wrong size"},
      {out_of_range.bytes(), "png: palette index out of range"},
  };
  for (const auto& [file, message] : cases) EXPECT_EQ(decode_error(file), message);
}

// 16384 is the last width taken; the refusals above include 16385.
TEST(Png, WidestAcceptedPicture) {
  PngFile f;
  f.ihdr(16384, 1, 8, 0).idat(grey_rows(16384, 1, 9)).iend();
  Image image;
  std::string error;
  ASSERT_TRUE(decode(f.bytes().data(), f.bytes().size(), image, &error)) << error;
  EXPECT_EQ(image.rgba.size(), 16384u);
  EXPECT_EQ(image.rgba[16383], 0xFF090909u);
}

// Pixels hold red in the lowest byte and alpha in the highest, so the samples 1, 2, 3 read as
// 0x00030201 when transparent. A tRNS key is 16 bits per channel and clears only the alpha of a
// matching pixel; its colour stays. For a palette, tRNS lists alphas by entry, and entries past
// its end are opaque, as the third one here.
TEST(Png, TransparencyKeysAndPaletteAlpha) {
  PngFile grey;
  grey.ihdr(3, 1, 8, 0).chunk("tRNS", {0, 0}).idat({0, 0, 1, 255}).iend();
  PngFile rgb;
  rgb.ihdr(2, 1, 8, 2).chunk("tRNS", {0, 1, 0, 2, 0, 3}).idat({0, 1, 2, 3, 1, 2, 4}).iend();
  PngFile palette;
  palette.ihdr(3, 1, 8, 3).chunk("PLTE", {10, 20, 30, 40, 50, 60, 70, 80, 90}).chunk("tRNS", {0, 128})
      .idat({0, 0, 1, 2}).iend();
  PngFile grey_alpha;
  grey_alpha.ihdr(1, 1, 8, 4).idat({0, 7, 99}).iend();
  const std::pair<Bytes, std::vector<uint32_t>> cases[] = {
      {grey.bytes(), {0x00000000u, 0xFF010101u, 0xFFFFFFFFu}},
      {rgb.bytes(), {0x00030201u, 0xFF040201u}},
      {palette.bytes(), {0x001E140Au, 0x803C3228u, 0xFF5A5046u}},
      {grey_alpha.bytes(), {0x63070707u}},
  };
  for (const auto& [file, pixels] : cases) {
    Image image;
    std::string error;
    ASSERT_TRUE(decode(file.data(), file.size(), image, &error)) << error;
    EXPECT_EQ(image.rgba, pixels);
  }
}

// The cuts fall inside the zlib stream, the last one in the middle of its four-byte checksum. No
// IDAT can be inflated alone: the reader has to join them, passing over the text chunk between.
TEST(Png, SplitImageDataWithAncillaryChunksBetween) {
  Bytes stream = PngFile::compress({0, 1, 2, 3, 0, 4, 5, 6});
  PngFile f;
  f.ihdr(3, 2, 8, 0)
      .chunk("IDAT", Bytes(stream.begin(), stream.begin() + 3))
      .chunk("tEXt", {'a', 0, 'b'})
      .chunk("IDAT", Bytes(stream.begin() + 3, stream.end() - 2))
      .chunk("IDAT", Bytes(stream.end() - 2, stream.end()))
      .iend();
  Image image;
  std::string error;
  ASSERT_TRUE(decode(f.bytes().data(), f.bytes().size(), image, &error)) << error;
  EXPECT_EQ(image.rgba, (std::vector<uint32_t>{0xFF010101u, 0xFF020202u, 0xFF030303u, 0xFF040404u,
                                               0xFF050505u, 0xFF060606u}));
}

TEST(Png, AHeaderAloneReservesNothingLarge) {
  // 16384 x 16384 RGBA promises a gigabyte; the few bytes of image data
  // behind it can expand to a few kilobytes only.
  PngFile f;
  f.ihdr(16384, 16384, 8, 6).idat(Bytes(64, 0)).iend();
  // Reset after the file is built, so that only the decoder's own requests count.
  largest_allocation = 0;
  EXPECT_EQ(decode_error(f.bytes()), "png: image data is the wrong size");
  EXPECT_LT(largest_allocation.load(), size_t{1} << 20);
}

TEST(Png, FilesOnDisk) {
  // The process id keeps test runs that go on at the same time out of each other's folder.
  auto dir = std::filesystem::temp_directory_path() / ("korvo_png_test_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  uint32_t pixels[2] = {0xFF0000FFu, 0x8000FF00u};
  ASSERT_TRUE(write_file(dir / "two.png", pixels, 2, 1));
  Image image;
  std::string error;
  ASSERT_TRUE(read_file(dir / "two.png", image, &error)) << error;
  EXPECT_EQ(image.rgba, std::vector<uint32_t>(pixels, pixels + 2));
  EXPECT_FALSE(read_file(dir / "missing.png", image, &error));
  EXPECT_EQ(error, "png: cannot open the file");
  EXPECT_FALSE(write_file("/dev/full", pixels, 2, 1));
  // Writing does not create missing parent folders; it fails.
  EXPECT_FALSE(write_file(dir / "no" / "such" / "folder.png", pixels, 2, 1));
  std::filesystem::remove_all(dir);
}

// What stands under a picture's name is looked at before it is read: none
// of these costs more than a few bytes read, and each says what it is.
TEST(Png, FilesThatAreNoPicturesAreRefusedBeforeTheyAreRead) {
  korvo::test::TempFolder dir;
  uint32_t pixels[2] = {0xFF0000FFu, 0x8000FF00u};
  ASSERT_TRUE(write_file(dir / "good.png", pixels, 2, 1));
  // truncate stretches the file to its size without writing data, so even 2 GiB needs next to no
  // disk where the file system keeps holes. The stream is a temporary, flushed and closed at the
  // end of its statement, before the size is set.
  const auto sparse = [&](const char* name, const std::string& start, off_t size) {
    std::ofstream(dir / name, std::ios::binary) << start;
    EXPECT_EQ(truncate((dir / name).c_str(), size), 0);
    return dir / name;
  };
  const std::string signature("\x89PNG\r\n\x1a\n", 8);
  // The 512 MiB file is below the size limit named in the message above it, so it has to be
  // refused by its first bytes, before a buffer of its size is reserved.
  const struct {
    const char* kind;
    std::function<std::filesystem::path()> make;
    std::string error;  // "" for a picture read
  } cases[] = {
      {"missing", [&] { return dir / "missing.png"; }, "png: cannot open the file"},
      {"folder", [&] {
         std::filesystem::create_directory(dir / "folder.png");
         return dir / "folder.png";
       }, "png: cannot read the file: it is a folder, not a file"},
      {"FIFO", [&] {
         // Opening a FIFO for reading normally waits for a writer, and none ever comes here: a
         // reader that opened it first and looked afterwards would hang the test.
         EXPECT_EQ(mkfifo((dir / "fifo.png").c_str(), 0644), 0);
         return dir / "fifo.png";
       }, "png: cannot read the file: it is a pipe, not a file"},
      {"/dev/zero", [] { return std::filesystem::path("/dev/zero"); },
       "png: cannot read the file: it is a device, not a file"},
      {"2 GiB behind a PNG signature", [&] { return sparse("huge.png", signature, off_t{2} << 30); },
       "png: cannot read the file: it is 2147483648 bytes, more than the 1076461623 such a file may hold"},
      {"512 MiB of junk", [&] { return sparse("junk.png", "junk", off_t{512} << 20); }, "png: not a PNG file"},
      {"three bytes", [&] { return sparse("short.png", "\x89PN", 3); }, "png: not a PNG file"},
      {"a picture", [&] { return dir / "good.png"; }, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    const std::filesystem::path path = c.make();
    Image image;
    std::string error;
    // After make(), so that building the case is not counted.
    largest_allocation = 0;
    EXPECT_EQ(read_file(path, image, &error), c.error.empty());
    EXPECT_LT(largest_allocation.load(), size_t{1} << 20);
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(image.width, c.error.empty() ? 2u : 0u);
  }
}

// A write the system stops halfway (here: the file-size limit, as a full
// disk would) leaves nothing under the picture's name, and an older picture
// there stays whole.
TEST(Png, AWriteThatFailsLeavesNoTornPicture) {
  korvo::test::TempFolder dir;
  // 256 * 256 * 4 is 262144 bytes of noise, which hardly compresses, so the file is sure to pass
  // the 4096-byte limit set below.
  std::vector<uint32_t> noise(256 * 256);
  std::mt19937 random(3);
  for (uint32_t& texel : noise) texel = static_cast<uint32_t>(random());
  uint32_t old_pixels[2] = {0xFF0000FFu, 0x8000FF00u};
  ASSERT_TRUE(write_file(dir / "old.png", old_pixels, 2, 1));

  rlimit before{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
  // By default SIGXFSZ ends the process. With the signal ignored, the write past the limit fails
  // with an error instead, and that is the path tested.
  const auto ignored = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = before;
  // Only the soft limit is lowered. The hard one stays, so the process may raise the limit again
  // afterwards.
  small.rlim_cur = 4096;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  // The results are kept and checked only after the limit is lifted, since it applies to any file
  // the process writes, a test log included.
  const bool new_written = write_file(dir / "new.png", noise.data(), 256, 256);
  const bool old_replaced = write_file(dir / "old.png", noise.data(), 256, 256);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &before), 0);
  std::signal(SIGXFSZ, ignored);

  EXPECT_FALSE(new_written);
  EXPECT_FALSE(old_replaced);
  EXPECT_FALSE(std::filesystem::exists(dir / "new.png"));
  EXPECT_FALSE(std::filesystem::exists(dir / "new.png.tmp"));
  EXPECT_FALSE(std::filesystem::exists(dir / "old.png.tmp"));
  Image image;
  std::string error;
  ASSERT_TRUE(read_file(dir / "old.png", image, &error)) << error;
  EXPECT_EQ(image.rgba, std::vector<uint32_t>(old_pixels, old_pixels + 2));

  // Nor is anything that is not a regular file replaced.
  std::filesystem::create_directory(dir / "folder.png");
  EXPECT_FALSE(write_file(dir / "folder.png", old_pixels, 2, 1));
  EXPECT_TRUE(std::filesystem::is_directory(dir / "folder.png"));
  EXPECT_FALSE(std::filesystem::exists(dir / "folder.png.tmp"));
  // FilesOnDisk tries to write to this device; no temporary file may be left beside it.
  EXPECT_FALSE(std::filesystem::exists("/dev/full.tmp"));
}

}  // namespace
}  // namespace korvo::png
