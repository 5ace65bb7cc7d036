/*
 * Checks how a texture in video memory gets a stable file name, and how pictures under such names
 * are found, loaded and dumped. texture_blob() turns the description, the texels and the palette
 * entries in use into bytes, texture_pack_hash() hashes them, and dump_file_name() puts the hash
 * into a name. A TexturePack is given open() before find() and start_dump() before dump(). It
 * reports problems on stderr, so the tests capture that stream around the calls and check what was
 * printed.
 */
#include "render/texture_pack.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>

#include "temp_folder.h"

namespace korvo::render {
namespace {

namespace fs = std::filesystem;
using korvo::test::TempFolder;
using korvo::test::write_text;
using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

constexpr size_t kVram = 8 << 20;

std::vector<uint8_t> patterned_vram() {
  std::vector<uint8_t> vram(kVram);
  // The low byte of 31 * i repeats every 256 bytes; the shifted term adds one every 2,048, so data
  // read one codebook length off does not look the same.
  for (size_t i = 0; i < vram.size(); ++i) vram[i] = static_cast<uint8_t>(i * 31 + (i >> 11));
  return vram;
}

pvr::TextureInfo texture(uint32_t format, uint32_t w, uint32_t h, uint32_t address) {
  pvr::TextureInfo info;
  info.format = format;
  info.width = w;
  info.height = h;
  info.address = address;
  info.twiddled = 1;
  return info;
}

void put(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// xxhsum, the reference tool, over the same bytes.
std::string xxhsum_of(const std::vector<uint8_t>& bytes, const TempFolder& dir) {
  fs::path file = dir / "blob.bin";
  // The temporary stream closes at the end of this statement, so the file is complete before
  // xxhsum opens it. -H1 selects the 64-bit hash, printed as 16 hex digits at the start of the
  // line. Without the tool the result is empty and the caller's comparison fails.
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
  std::string command = "xxhsum -H1 " + file.string();
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return "";
  char line[256] = {};
  std::fgets(line, sizeof line, pipe);
  pclose(pipe);
  return std::string(line).substr(0, 16);
}

TEST(TexturePack, PackFileNames) {
  // A name needs an underscore, 16 hex digits and the extension, with letters in either case. The
  // refused ones break one part each: no underscore before the hash, a g among the digits, .pnx,
  // and a dash for the underscore.
  const std::pair<const char*, bool> names[] = {
      {"tree_00ff00ff00ff00ff.PNG", true}, {"Tree_00FF00FF00FF00FF.png", true},
      {"00ff00ff00ff00ff.png", false},     {"x_00ff00ff00ff00fg.png", false},
      {"a_00ff00ff00ff00ff.pnx", false},   {"a-00ff00ff00ff00ff.png", false},
  };
  for (auto [name, ok] : names) {
    uint64_t hash = 0;
    EXPECT_EQ(is_pack_file_name(name, hash), ok) << name;
    if (ok) {
      EXPECT_EQ(hash, 0x00ff00ff00ff00ffull) << name;
    }
  }
}

TEST(TexturePack, MipmappedVqBlobHashesTheCodebookAndTheTopLevel) {
  std::vector<uint8_t> vram = patterned_vram();
  pvr::TextureInfo info = texture(pvr::kTex565, 64, 64, 0x10000);
  info.vq = 1;
  info.mipmapped = 1;
  std::vector<uint8_t> expected = {'D', 'C', 'T', 'X'};
  put(expected, 1);
  put(expected, 64);
  put(expected, 64);
  // The word comes to 57. The hash covers this header too, so a change in its layout would rename
  // textures and cut them off from existing packs.
  put(expected, 1 | 1 << 3 | 1 << 4 | 1 << 5);
  expected.insert(expected.end(), vram.begin() + 0x10000, vram.begin() + 0x10000 + 2048);
  // The codebook is 256 entries of four 16-bit texels, 2,048 bytes. The smaller levels lie before
  // the largest: one byte each for 1x1 and 2x2, then 4, 16, 64 and 256, together 342. The 64x64
  // level has one index for each 2x2 block, so 32 * 32 = 1,024 bytes.
  expected.insert(expected.end(), vram.begin() + 0x10000 + 2048 + 342, vram.begin() + 0x10000 + 2048 + 342 + 1024);
  EXPECT_EQ(texture_blob(info, vram.data(), vram.size(), nullptr), expected);

  uint64_t hash = 0;
  ASSERT_TRUE(texture_pack_hash(info, vram.data(), vram.size(), nullptr, hash));
  TempFolder dir;
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
  EXPECT_EQ(xxhsum_of(expected, dir), hex);
  EXPECT_EQ(dump_file_name(info, hash), std::string("64x64_vq565mm_") + hex + ".png");
}

TEST(TexturePack, PaletteBlobsCarryTheEntriesInUse) {
  std::vector<uint8_t> vram(kVram, 3);
  pvr::TextureInfo info = texture(pvr::kTexPal8, 8, 8, 0x2000);
  // The texels now use two indices, 3 and 200, and the blob ends with just those entries counted
  // from palette_base: 259 and 456. Before them come 20 header bytes and 64 texel bytes.
  vram[0x2000 + 10] = 200;
  std::vector<uint32_t> palette(1024);
  for (uint32_t i = 0; i < 1024; ++i) palette[i] = 0xFF000000u | i;
  info.palette_base = 256;
  std::vector<uint8_t> blob = texture_blob(info, vram.data(), vram.size(), palette.data());
  std::vector<uint8_t> tail(blob.end() - 8, blob.end());
  std::vector<uint8_t> expected;
  put(expected, palette[3 + 256]);
  put(expected, palette[200 + 256]);
  EXPECT_EQ(tail, expected);
  EXPECT_EQ(blob.size(), 20u + 64u + 8u);
  EXPECT_EQ(dump_file_name(info, 0x1234), "8x8_pal8_0000000000001234.png");

  auto hash_with = [&](const std::vector<uint32_t>& pal, uint32_t base) {
    info.palette_base = base;
    uint64_t h = 0;
    EXPECT_TRUE(texture_pack_hash(info, vram.data(), vram.size(), pal.data(), h));
    return h;
  };
  uint64_t bank1 = hash_with(palette, 256);
  // Another bank has other colours under the same indices, so the hash changes. Entry 260, changed
  // below, is index 4, which no texel uses, so the hash must stay.
  EXPECT_NE(hash_with(palette, 512), bank1);
  std::vector<uint32_t> unused_changed = palette;
  unused_changed[256 + 4] ^= 0xFF;
  EXPECT_EQ(hash_with(unused_changed, 256), bank1);
  // Entries past the palette's end count as 0.
  pvr::TextureInfo high = texture(pvr::kTexPal4, 8, 8, 0x2000);
  // Byte 3 holds the four-bit indices 3 and 0, and byte 200 (0xC8) holds 8 and 12. From base 1023
  // only index 0 is inside the 1,024 entries; the others must give 0 and not read past the array.
  high.palette_base = 1008 + 15;
  std::vector<uint8_t> high_blob = texture_blob(high, vram.data(), vram.size(), palette.data());
  std::vector<uint8_t> entry(high_blob.end() - 4, high_blob.end());
  EXPECT_EQ(entry, (std::vector<uint8_t>{0, 0, 0, 0}));
}

TEST(TexturePack, NoBlobForWhatHasNoStableName) {
  std::vector<uint8_t> vram(kVram);
  std::vector<uint32_t> palette(1024);
  uint64_t hash;
  pvr::TextureInfo reserved = texture(pvr::kTexReserved, 8, 8, 0);
  // 64 x 64 texels of two bytes are 8,192 bytes. Starting two bytes later than at_end puts the
  // last texel outside video memory, while at_end finishes exactly on the last byte.
  pvr::TextureInfo past_end = texture(pvr::kTex1555, 64, 64, kVram - 64 * 64 * 2 + 2);
  pvr::TextureInfo at_end = texture(pvr::kTex1555, 64, 64, kVram - 64 * 64 * 2);
  pvr::TextureInfo paletted = texture(pvr::kTexPal4, 8, 8, 0);
  EXPECT_FALSE(texture_pack_hash(reserved, vram.data(), vram.size(), palette.data(), hash));
  EXPECT_FALSE(texture_pack_hash(past_end, vram.data(), vram.size(), palette.data(), hash));
  EXPECT_TRUE(texture_pack_hash(at_end, vram.data(), vram.size(), palette.data(), hash));
  EXPECT_FALSE(texture_pack_hash(paletted, vram.data(), vram.size(), nullptr, hash));
  EXPECT_FALSE(texture_pack_hash(at_end, nullptr, vram.size(), palette.data(), hash));
}

TEST(TexturePack, IndexingAFolderTree) {
  TempFolder dir;
  fs::create_directories(dir / "a" / "b");
  uint32_t pixel = 0xFF00FF00;
  png::write_file(dir / "a" / "one_0000000000000001.png", &pixel, 1, 1);
  png::write_file(dir / "a" / "b" / "copy_0000000000000001.PNG", &pixel, 1, 1);
  png::write_file(dir / "two_0000000000000002.png", &pixel, 1, 1);
  write_text(dir / "notes.txt", "x");
  TexturePack pack;
  std::string error;
  CaptureStderr();
  ASSERT_TRUE(pack.open(dir.path(), error)) << error;
  EXPECT_EQ(GetCapturedStderr(), "texture pack: 1 files repeat a hash already in the pack; ignored\n");
  EXPECT_EQ(pack.files(), 2u);
  TexturePack missing;
  EXPECT_FALSE(missing.open(dir / "nope", error));
  EXPECT_EQ(error, "not a directory: " + (dir / "nope").string());
}

TEST(TexturePack, ReplacementsLoadOnceAndReportProblemsOnce) {
  TempFolder dir;
  // Against a 64x64 original the wide picture has another shape and draws a warning; the square
  // one is merely larger and draws none.
  std::vector<uint32_t> wide(128 * 64, 0xFF0000FFu), square(128 * 128, 0xFF00FF00u);
  png::write_file(dir / "wide_00000000000000aa.png", wide.data(), 128, 64);
  png::write_file(dir / "square_00000000000000bb.png", square.data(), 128, 128);
  write_text(dir / "broken_00000000000000cc.png", "not a png");
  TexturePack pack;
  std::string error;
  ASSERT_TRUE(pack.open(dir.path(), error));
  pvr::TextureInfo info = texture(pvr::kTex565, 64, 64, 0);

  CaptureStderr();
  const png::Image* got = pack.find(info, 0xaa);
  EXPECT_EQ(GetCapturedStderr(),
            "texture pack: wide_00000000000000aa.png is 128x64, the original is 64x64; it will be stretched\n");
  ASSERT_NE(got, nullptr);
  EXPECT_EQ(got->width, 128u);

  CaptureStderr();
  EXPECT_NE(pack.find(info, 0xbb), nullptr);
  // 0xdd is not in the pack and gives null silently. 0xcc fails to decode, and the second find()
  // must remember that: one message, one counted failure.
  EXPECT_EQ(pack.find(info, 0xdd), nullptr);
  EXPECT_EQ(pack.find(info, 0xcc), nullptr);
  EXPECT_EQ(pack.find(info, 0xcc), nullptr);
  EXPECT_EQ(GetCapturedStderr(),
            "texture pack: " + (dir / "broken_00000000000000cc.png").string() + ": png: not a PNG file\n");
  EXPECT_EQ(pack.load_failures, 1u);

  // Kept pictures are not read again; past the budget they pass through the
  // scratch slot and are read each time.
  fs::remove(dir / "square_00000000000000bb.png");
  EXPECT_NE(pack.find(info, 0xbb), nullptr);
  TexturePack small;
  // Far below the 8,192 pixels of the wide picture, so it is not kept, and once its file is gone
  // the next find() fails.
  small.budget = 100;
  ASSERT_TRUE(small.open(dir.path(), error));
  EXPECT_NE(small.find(info, 0xaa), nullptr);
  fs::remove(dir / "wide_00000000000000aa.png");
  CaptureStderr();
  EXPECT_EQ(small.find(info, 0xaa), nullptr);
  EXPECT_NE(GetCapturedStderr().find("png: cannot open the file"), std::string::npos);
}

TEST(TexturePack, DumpsEachTextureOnce) {
  TempFolder dir;
  pvr::TextureInfo info = texture(pvr::kTex4444, 8, 8, 0);
  std::vector<uint32_t> texels(64, 0x80402010u);
  TexturePack pack;
  std::string error;
  ASSERT_TRUE(pack.start_dump(dir / "dump", error)) << error;
  pack.dump(info, 0x42, texels.data(), texels.size());
  pack.dump(info, 0x42, texels.data(), texels.size());
  pack.dump(info, 0x43, texels.data(), 10);  // too few texels: nothing
  EXPECT_EQ(pack.dumped, 1u);
  fs::path file = dir / "dump" / "8x8_4444_0000000000000042.png";
  png::Image back;
  ASSERT_TRUE(png::read_file(file, back, &error)) << error;
  EXPECT_EQ(back.rgba, texels);

  // A later run finds the earlier dump and leaves it alone.
  TexturePack later;
  ASSERT_TRUE(later.start_dump(dir / "dump", error));
  later.dump(info, 0x42, texels.data(), texels.size());
  EXPECT_EQ(later.dumped, 0u);

  write_text(dir / "file", "x");
  TexturePack blocked;
  EXPECT_FALSE(blocked.start_dump(dir / "file", error));
  EXPECT_EQ(error, "cannot create " + (dir / "file").string());

  TexturePack unwritable;
  ASSERT_TRUE(unwritable.start_dump(dir / "ro", error));
  // A folder under the picture's name stops the write even for root, whom permission bits would
  // not stop. It is made after start_dump(), so it cannot pass for an earlier dump.
  fs::create_directory(dir / "ro" / "8x8_4444_0000000000000099.png");
  CaptureStderr();
  unwritable.dump(info, 0x99, texels.data(), texels.size());
  EXPECT_EQ(GetCapturedStderr(),
            "texture dump: cannot write " + (dir / "ro" / "8x8_4444_0000000000000099.png").string() + "\n");
}

// A dump the system stops halfway (the file-size limit, as a full disk
// would) leaves no torn picture under the texture's name: a later run does
// not count it as dumped, and dumps it whole.
TEST(TexturePack, ADumpThatFailsLeavesNothingALaterRunCounts) {
  TempFolder dir;
  pvr::TextureInfo info = texture(pvr::kTex4444, 256, 256, 0);
  std::vector<uint32_t> texels(256 * 256);
  std::mt19937 random(5);
  // Noise does not compress, so the PNG stays near 256 KiB and meets the 4,096-byte limit partway
  // through.
  for (uint32_t& texel : texels) texel = static_cast<uint32_t>(random());
  const fs::path file = dir / "dump" / dump_file_name(info, 0x77);
  TexturePack pack;
  std::string error;
  ASSERT_TRUE(pack.start_dump(dir / "dump", error)) << error;

  rlimit before{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
  // By default SIGXFSZ ends the process; ignored, it lets the write fail with an error instead.
  // Just the soft limit is lowered, since an unprivileged process cannot raise a hard limit again.
  // Both settings are put back before the second dump, which has to succeed.
  const auto ignored = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = before;
  small.rlim_cur = 4096;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  CaptureStderr();
  pack.dump(info, 0x77, texels.data(), texels.size());
  const std::string err = GetCapturedStderr();
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &before), 0);
  std::signal(SIGXFSZ, ignored);

  EXPECT_EQ(err, "texture dump: cannot write " + file.string() + "\n");
  EXPECT_EQ(pack.dumped, 0u);
  // The whole folder has to be empty, so a temporary file left behind would fail the test too.
  std::vector<fs::path> left;
  for (const auto& entry : fs::directory_iterator(dir / "dump")) left.push_back(entry.path());
  EXPECT_TRUE(left.empty()) << left.front();

  TexturePack later;
  ASSERT_TRUE(later.start_dump(dir / "dump", error));
  later.dump(info, 0x77, texels.data(), texels.size());
  EXPECT_EQ(later.dumped, 1u);
  png::Image back;
  ASSERT_TRUE(png::read_file(file, back, &error)) << error;
  EXPECT_EQ(back.rgba, texels);
}

// A pack's picture that turned into a pipe after the pack was indexed is
// refused at once, without waiting for a writer, and reported once.
TEST(TexturePack, APipeInThePackIsRefusedWithoutWaiting) {
  TempFolder dir;
  write_text(dir / "pipe_00000000000000ee.png", "");
  TexturePack pack;
  std::string error;
  ASSERT_TRUE(pack.open(dir.path(), error)) << error;
  fs::remove(dir / "pipe_00000000000000ee.png");
  // Opening a pipe for reading normally waits for a writer, so a plain open would hang the test.
  // The swap comes after open() has indexed the name, so find() itself has to notice it.
  ASSERT_EQ(mkfifo((dir / "pipe_00000000000000ee.png").c_str(), 0644), 0);
  CaptureStderr();
  EXPECT_EQ(pack.find(texture(pvr::kTex565, 8, 8, 0), 0xee), nullptr);
  EXPECT_EQ(pack.find(texture(pvr::kTex565, 8, 8, 0), 0xee), nullptr);
  EXPECT_EQ(GetCapturedStderr(), "texture pack: " + (dir / "pipe_00000000000000ee.png").string() +
                                     ": png: cannot read the file: it is a pipe, not a file\n");
  EXPECT_EQ(pack.load_failures, 1u);
}

}  // namespace
}  // namespace korvo::render
