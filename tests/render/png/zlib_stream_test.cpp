/*
 * Checks the compressor and the inflater from two sides. Round trips against system zlib show that
 * each side reads what the other writes, over inputs that favour runs, literals or a mixture.
 * Where exact bits matter, DeflateBits builds a stream field by field, either as the output
 * expected of the compressor or as input for inflate(), valid or with one thing wrong. inflate()
 * takes raw deflate data, while zlib_decompress() also checks the two-byte header and the Adler-32
 * around it, so those faults are tested through the latter.
 */
#include "render/png/zlib_stream.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <functional>
#include <random>
#include <string>

#include "render/png/deflate_bits.h"

namespace korvo::png {
namespace {

using test::DeflateBits;

// The standard fixes the output of mt19937, so a seed gives the same bytes on every run and
// platform. A shorter request is a prefix of a longer one with the same seed, which the distance
// test with seed 3 relies on.
Bytes random_bytes(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes b(n);
  for (auto& x : b) x = static_cast<uint8_t>(rng());
  return b;
}

// A picture-like input: smooth gradients with a little noise, as filtered
// PNG rows look.
Bytes picture_bytes(unsigned width, unsigned height) {
  std::mt19937 rng(7);
  Bytes b;
  for (unsigned y = 0; y < height; ++y) {
    // Each row starts with a filter-type byte from 0 to 4, then has four bytes a pixel: 512 x 256
    // gives 256 * (1 + 4 * 512) = 524,544 bytes.
    b.push_back(static_cast<uint8_t>(y % 5));
    for (unsigned x = 0; x < width; ++x) {
      b.push_back(static_cast<uint8_t>(x + y));
      b.push_back(static_cast<uint8_t>((x * y) >> 4));
      b.push_back(static_cast<uint8_t>(128 + (rng() % 3)));
      b.push_back(255);
    }
  }
  return b;
}

Bytes system_uncompress(const Bytes& stream, size_t size) {
  // One byte more than expected, so a stream that decodes to one byte too many fails the caller's
  // comparison by its length instead of stopping here with Z_BUF_ERROR. uncompress() sets out_size
  // to the length it wrote.
  Bytes out(size + 1);
  uLongf out_size = out.size();
  EXPECT_EQ(uncompress(out.data(), &out_size, stream.data(), stream.size()), Z_OK);
  out.resize(out_size);
  return out;
}

Bytes system_compress(const Bytes& data, int level) {
  uLongf size = compressBound(data.size());
  Bytes out(size);
  EXPECT_EQ(compress2(out.data(), &size, data.data(), data.size(), level), Z_OK);
  out.resize(size);
  return out;
}

std::vector<std::pair<const char*, Bytes>> inputs() {
  return {
      {"empty", {}},
      {"one byte", {42}},
      {"run", Bytes(1000, 'x')},
      {"long runs", [] {
         Bytes b;
         // Runs of 300 to 499 bytes, all longer than the 258 a single match can cover, so each
         // needs more than one match.
         for (int i = 0; i < 200; ++i) b.insert(b.end(), 300 + i, static_cast<uint8_t>(i));
         return b;
       }()},
      {"random 1 MiB", random_bytes(1 << 20, 1)},
      {"picture", picture_bytes(512, 256)},
      {"text", [] {
         std::string s;
         for (int i = 0; i < 4000; ++i) s += "the quick brown fox " + std::to_string(i * 37) + " jumps\n";
         return Bytes(s.begin(), s.end());
       }()},
  };
}

TEST(ZlibStream, EmptyInputIsTheSmallestStream) {
  Bytes stream = zlib_compress(nullptr, 0);
  // 0x7801 is 30,721 = 31 * 991, a multiple of 31 as the header check demands. Then come 10 bits:
  // final block, fixed codes and the seven zero bits of end of block, which pack into 03 00. The
  // Adler-32 of no data is 1, stored high byte first.
  EXPECT_EQ(stream, (Bytes{0x78, 0x01, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01}));
  Bytes out{1, 2, 3};
  std::string error;
  EXPECT_TRUE(zlib_decompress(stream.data(), stream.size(), out, 0, &error)) << error;
  EXPECT_TRUE(out.empty());
}

TEST(ZlibStream, SystemZlibReadsEveryStreamWeWrite) {
  for (const auto& [name, data] : inputs()) {
    Bytes stream = zlib_compress(data.data(), data.size());
    EXPECT_EQ(system_uncompress(stream, data.size()), data) << name;
  }
}

TEST(ZlibStream, WeReadEveryStreamSystemZlibWrites) {
  for (const auto& [name, data] : inputs()) {
    // Level 0 makes zlib store the data, so stored blocks are read as well as compressed ones.
    for (int level : {0, 1, 6, 9}) {
      Bytes stream = system_compress(data, level);
      Bytes out;
      std::string error;
      ASSERT_TRUE(zlib_decompress(stream.data(), stream.size(), out, data.size(), &error))
          << name << " level " << level << ": " << error;
      EXPECT_EQ(out, data) << name << " level " << level;
    }
  }
}

TEST(ZlibStream, ThousandEqualBytesAreOneLiteralAndFourMatches) {
  // 3 header bits, literal 'x' (8), three length-258 matches (8 + 5 each),
  // a length-225 match (8 + 5 extra + 5), end of block (7): 75 bits, 10 bytes.
  Bytes data(1000, 'x');
  Bytes stream = zlib_compress(data.data(), data.size());
  EXPECT_EQ(stream.size(), 2u + 10u + 4u);
  DeflateBits expected;
  // 1 + 3 * 258 + 225 = 1000. Distance code 0 is a distance of 1, so each match copies the byte
  // just before it and overlaps its own output. Huffman codes go through code(), as deflate packs
  // them from the top bit; plain fields go through bits(), packed from the lowest.
  expected.bits(1, 1).bits(1, 2).fixed('x');
  for (int i = 0; i < 3; ++i) expected.fixed(285).code(0, 5);
  expected.fixed(283).bits(225 - 195, 5).code(0, 5).fixed(256);
  Bytes body(stream.begin() + 2, stream.end() - 4);
  EXPECT_EQ(body, expected.bytes());
}

TEST(ZlibStream, MatchesReachBackAtMost32767Bytes) {
  // The block repeats after exactly 32,768 bytes: too far for the
  // compressor, so the copy costs literals; 32,767 is reached.
  Bytes block = random_bytes(32768, 3);
  Bytes far = block;
  far.insert(far.end(), block.begin(), block.begin() + 1000);
  Bytes near = random_bytes(32767, 3);
  near.insert(near.end(), near.begin(), near.begin() + 1000);
  Bytes far_stream = zlib_compress(far.data(), far.size());
  Bytes near_stream = zlib_compress(near.data(), near.size());
  // All literals cost 8 or 9 bits each with the fixed code; random data
  // has only a few short accidental matches besides.
  auto literal_bytes = [](const Bytes& data) {
    size_t bits = 0;
    for (uint8_t b : data) bits += b < 144 ? 8 : 9;
    return bits / 8;
  };
  // The slack of 100 bytes covers accidental matches. At distance 32,767 the repeat costs four
  // matches, about 14 bytes, where 1000 random literals cost about 1,055, so the 900 below has
  // room too.
  EXPECT_GT(far_stream.size(), literal_bytes(far) - 100);         // the repeat cost literals
  EXPECT_LT(near_stream.size() + 900, literal_bytes(near));       // the repeat matched
  EXPECT_EQ(system_uncompress(far_stream, far.size()), far);
  EXPECT_EQ(system_uncompress(near_stream, near.size()), near);
}

TEST(Inflate, AcceptsADistanceOf32768) {
  Bytes history = random_bytes(32768, 5);
  DeflateBits bits;
  // A stored block of the history, then a fixed block copying 10 bytes from
  // 32,768 back (distance code 29: base 24,577 + 8,191).
  bits.bits(0, 1).bits(0, 2).align().bits(32768, 16).bits(32768 ^ 0xFFFF, 16);
  for (uint8_t b : history) bits.byte(b);
  // Symbol 264 is length 10 without extra bits. The copy starts at the very first byte of the
  // output, so a window one byte too small would fail here.
  bits.bits(1, 1).bits(1, 2).fixed(264).code(29, 5).bits(8191, 13).fixed(256);
  Bytes stream = bits.bytes();
  Bytes out;
  std::string error;
  ASSERT_TRUE(inflate(stream.data(), stream.size(), out, 0, &error)) << error;
  ASSERT_EQ(out.size(), 32778u);
  EXPECT_TRUE(std::equal(out.begin() + 32768, out.end(), history.begin()));
}

// Raw deflate streams made by hand, one per way a stream can be wrong.
struct BadStream {
  const char* name;
  // Writes the whole raw stream. The error must equal message exactly, so a case has to reach its
  // own check without tripping an earlier one.
  std::function<void(DeflateBits&)> write;
  const char* message;
};

void dynamic_header(DeflateBits& b, unsigned hlit, unsigned hdist, unsigned hclen) {
  b.bits(1, 1).bits(2, 2).bits(hlit - 257, 5).bits(hdist - 1, 5).bits(hclen - 4, 4);
}

// Code-length code: symbols 0, 1, 2 and 18 all of length 2 (codes 00, 01,
// 10, 11), given in the stored order 16 17 18 0 8 7 9 6 10 5 11 4 12 3 13 2
// 14 1 15.
void simple_code_lengths(DeflateBits& b) {
  // All 19 lengths are written, so the header before them must have been given hclen = 19.
  const unsigned lengths[19] = {0, 0, 2, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 2, 0};
  for (unsigned l : lengths) b.bits(l, 3);
}
void zeros(DeflateBits& b, unsigned n) {  // n from 11 to 138
  b.code(3, 2).bits(n - 11, 7);
}

TEST(Inflate, EveryFaultGetsItsMessage) {
  // The fixed code has bit patterns for length symbol 286 and distance symbol 30, though neither
  // has a meaning, so they must be refused after decoding. Distance code 1 is a distance of 2,
  // with just one byte written. The cut fixed block has 3 + 8 bits, which leaves five in its
  // second byte, too few for any fixed literal/length code.
  const BadStream cases[] = {
      {"stored length check", [](DeflateBits& b) { b.bits(1, 1).bits(0, 2).align().bits(5, 16).bits(5, 16); },
       "inflate: stored block length check failed"},
      {"stored block cut", [](DeflateBits& b) {
         b.bits(1, 1).bits(0, 2).align().bits(10, 16).bits(10 ^ 0xFFFF, 16).byte(1).byte(2);
       }, "inflate: truncated stored block"},
      {"reserved type", [](DeflateBits& b) { b.bits(1, 1).bits(3, 2); }, "inflate: reserved block type"},
      {"too many codes", [](DeflateBits& b) { dynamic_header(b, 287, 1, 4); },
       "inflate: too many codes in a dynamic block"},
      {"bad code-length code", [](DeflateBits& b) {
         dynamic_header(b, 257, 1, 4);
         b.bits(1, 3).bits(1, 3).bits(1, 3).bits(0, 3);  // three codes of one bit
       }, "inflate: bad code-length code"},
      {"repeat first", [](DeflateBits& b) {
         dynamic_header(b, 257, 1, 4);
         // Codes of equal length go to symbols in rising order, so 0 gets code 0 and 16 gets code
         // 1. Symbol 16 repeats the previous length, and at the start there is none.
         b.bits(1, 3).bits(0, 3).bits(0, 3).bits(1, 3);  // 16 and 0, one bit each
         b.code(1, 1);                                   // symbol 16
       }, "inflate: repeat with no previous length"},
      {"lengths overrun", [](DeflateBits& b) {
         dynamic_header(b, 257, 1, 19);
         simple_code_lengths(b);
         zeros(b, 138);
         zeros(b, 138);  // 276 of 258
       }, "inflate: code lengths overrun"},
      {"no end of block", [](DeflateBits& b) {
         dynamic_header(b, 257, 1, 19);
         simple_code_lengths(b);
         // 138 + 120 = 258 fills the 257 literal/length codes and the one distance code with
         // zeros, so symbol 256 has no code.
         zeros(b, 138);
         zeros(b, 120);
       }, "inflate: no end-of-block code"},
      {"over-subscribed literals", [](DeflateBits& b) {
         dynamic_header(b, 257, 1, 19);
         simple_code_lengths(b);
         // With end of block below these make four one-bit codes where two fit. 3 + 138 + 115 =
         // 256 places the next length on symbol 256.
         b.code(1, 2).code(1, 2).code(1, 2);  // symbols 0..2: one bit each
         zeros(b, 138);
         zeros(b, 115);
         b.code(1, 2);                        // end of block: one bit
         b.code(1, 2);                        // the distance code
       }, "inflate: over-subscribed Huffman code"},
      {"invalid length symbol", [](DeflateBits& b) { b.bits(1, 1).bits(1, 2).fixed(65).fixed(286); },
       "inflate: invalid length symbol"},
      {"distance symbol 30", [](DeflateBits& b) { b.bits(1, 1).bits(1, 2).fixed(65).fixed(257).code(30, 5); },
       "inflate: bad distance code"},
      {"distance before start", [](DeflateBits& b) { b.bits(1, 1).bits(1, 2).fixed(65).fixed(257).code(1, 5); },
       "inflate: distance reaches before the start of the data"},
      {"cut inside a fixed block", [](DeflateBits& b) { b.bits(1, 1).bits(1, 2).fixed(65); },
       "inflate: bad literal/length code or truncated data"},
      {"cut inside a dynamic header", [](DeflateBits& b) {
         dynamic_header(b, 257, 1, 19);
         simple_code_lengths(b);
         zeros(b, 138);
       }, "inflate: bad code length"},
  };
  for (const BadStream& c : cases) {
    DeflateBits bits;
    c.write(bits);
    Bytes stream = bits.bytes();
    Bytes out;
    std::string error;
    EXPECT_FALSE(inflate(stream.data(), stream.size(), out, 0, &error)) << c.name;
    EXPECT_EQ(error, c.message) << c.name;
  }
}

TEST(Inflate, DistanceTableWithoutCodesWorksUntilTheFirstMatch) {
  // Literal 'A' in one bit, end of block and length 3 in two; the only
  // distance length is 0, so the block has no distance codes at all.
  auto stream_with = [](bool match) {
    DeflateBits b;
    dynamic_header(b, 258, 1, 19);
    simple_code_lengths(b);
    zeros(b, 65);                  // 0..64
    b.code(1, 2);                  // 65 'A': 1
    zeros(b, 138);                 // 66..203
    zeros(b, 52);                  // 204..255
    // Ordered by length and then by symbol, the codes are 'A' = 0, 256 = 10 and 257 = 11, the
    // values written below. 65 + 1 + 138 + 52 + 2 + 1 = 259 lengths match the header's 258 + 1.
    b.code(2, 2).code(2, 2);       // 256, 257: 2
    b.code(0, 2);                  // distance 0: 0
    b.code(0, 1).code(0, 1);       // 'A' 'A'
    if (match) b.code(3, 2);       // length 3, then a distance that cannot be
    b.code(2, 2);                  // end of block
    return b.bytes();
  };
  Bytes out;
  std::string error;
  Bytes plain = stream_with(false);
  ASSERT_TRUE(inflate(plain.data(), plain.size(), out, 0, &error)) << error;
  EXPECT_EQ(out, (Bytes{'A', 'A'}));
  Bytes with_match = stream_with(true);
  out.clear();
  EXPECT_FALSE(inflate(with_match.data(), with_match.size(), out, 0, &error));
  EXPECT_EQ(error, "inflate: bad distance code");
}

TEST(ZlibStream, HeaderFaults) {
  std::string error;
  Bytes out;
  Bytes short_stream = {0x78, 0x01, 0x03, 0x00, 0x00};
  EXPECT_FALSE(zlib_decompress(short_stream.data(), short_stream.size(), out, 0, &error));
  EXPECT_EQ(error, "zlib: stream too short");

  // 0x88 names deflate but a window of 64 KiB, twice the largest allowed, and 0x8801 leaves 4 when
  // divided by 31.
  Bytes bad_cmf = {0x88, 0x01, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01};
  EXPECT_FALSE(zlib_decompress(bad_cmf.data(), bad_cmf.size(), out, 0, &error));
  EXPECT_EQ(error, "zlib: bad header");

  // Bit 0x20 announces a preset dictionary. The header must still be a multiple of 31, or it would
  // be refused as a bad header first; 0x7820 = 31 * 992 already is one.
  uint8_t flg = 0x20;
  while ((0x78 * 256 + flg) % 31 != 0) ++flg;
  Bytes dict = {0x78, flg, 0, 0, 0, 0, 0x03, 0x00, 0, 0, 0, 1};
  EXPECT_FALSE(zlib_decompress(dict.data(), dict.size(), out, 0, &error));
  EXPECT_EQ(error, "zlib: preset dictionaries are not supported");

  Bytes data(100, 7);
  Bytes stream = zlib_compress(data.data(), data.size());
  // The compressed data stays whole, so the changed checksum alone fails the call.
  stream.back() ^= 1;
  EXPECT_FALSE(zlib_decompress(stream.data(), stream.size(), out, 0, &error));
  EXPECT_EQ(error, "zlib: Adler-32 mismatch");
}

TEST(ZlibStream, TheExpectedSizeIsALimit) {
  Bytes data = picture_bytes(64, 64);
  Bytes stream = zlib_compress(data.data(), data.size());
  Bytes out;
  std::string error;
  EXPECT_FALSE(zlib_decompress(stream.data(), stream.size(), out, data.size() - 1, &error));
  EXPECT_EQ(error, "inflate: more data than the image needs");
  // Fewer bytes than stated is no error. The vector is used again after a failure, so anything
  // left in it must be gone.
  EXPECT_TRUE(zlib_decompress(stream.data(), stream.size(), out, data.size() + 1, &error));
  EXPECT_EQ(out, data);
}

TEST(ZlibStream, AStatedSizeDoesNotReserveMoreThanTheStreamCanHold) {
  Bytes data(10, 1);
  Bytes stream = zlib_compress(data.data(), data.size());
  Bytes out;
  std::string error;
  // A claimed 1 TiB must not be reserved. Deflate's best is 258 bytes from two bits, that is 1,032
  // bytes for each byte of stream, which bounds the useful capacity. size_t{1} keeps the shift out
  // of int, where 40 is too far.
  EXPECT_TRUE(zlib_decompress(stream.data(), stream.size(), out, size_t{1} << 40, &error)) << error;
  EXPECT_LE(out.capacity(), stream.size() * 1032);
}

}  // namespace
}  // namespace korvo::png
