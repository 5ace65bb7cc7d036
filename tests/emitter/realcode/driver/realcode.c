/* The checks of the real-code program, one per library. Every line printed
 * is a size, a hash or a verdict, so the same program gives the same text on
 * every machine that runs it correctly. */
#include "realcode.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#define XXH_STATIC_LINKING_ONLY
#include "bzlib.h"
#include "lz4.h"
#include "lz4frame.h"
#include "lz4hc.h"
#include "xxhash.h"
#include "zlib.h"
#define ZSTD_STATIC_LINKING_ONLY
#include "zstd.h"

/* 98304 bytes, which check_lz4 cuts into exactly two 48 KiB blocks. */
#define INPUT_BYTES (96u * 1024u)

/* ---- output ---------------------------------------------------------- */

static void put_text(const char *text) { realcode_output(text, strlen(text)); }

/* Fills the buffer from its end, because the digits come out lowest first. The do-while makes 0
   print as "0", and 24 characters leave room for the 20 digits of the largest 64-bit value. */
static void put_unsigned(unsigned long long value) {
  char digits[24];
  size_t at = sizeof digits;
  do {
    digits[--at] = (char)('0' + value % 10);
    value /= 10;
  } while (value);
  realcode_output(digits + at, sizeof digits - at);
}

/* Prints exactly `width` digits with leading zeros, so columns never depend on the value. `width`
   must not exceed 16, the size of the buffer. */
static void put_hex(unsigned long long value, int width) {
  char digits[16];
  for (int i = width - 1; i >= 0; --i, value >>= 4) digits[i] = "0123456789abcdef"[value & 15];
  realcode_output(digits, (size_t)width);
}

/* Hashes the packed bytes, not the restored ones: two builds print the same line only if their
   compressors produced the same stream, even when both round trips succeed. */
static void put_round_trip(const char *name, size_t packed, const void *data, int restored) {
  put_text(name);
  put_text(": ");
  put_unsigned(packed);
  put_text(" bytes, xxh32 ");
  put_hex(XXH32(data, packed, 0), 8);
  put_text(restored ? ", round trip ok\n" : ", round trip FAILED\n");
}

/* ---- input ----------------------------------------------------------- */

/* Text-like data from a fixed vocabulary with numbers and a few noisy runs:
 * compressible, but not trivially. */
static void make_input(unsigned char *out, size_t size) {
  static const char *const words[] = {
      "the ",    "river ",  "boat ",  "skims ", "over ",  "water ", "and ",   "light ",
      "falls ",  "through ", "reeds ", "while ", "wind ",  "turns ", "north ", "again ",
      "slowly ", "engine ", "hums ",  "under ", "a ",     "grey ",  "sky ",   "of ",
  };
  /* A fixed seed and 32-bit wraparound give the same sequence on every machine. */
  uint32_t state = 0x2545F491u;
  size_t at = 0;
  while (at < size) {
    state = state * 1664525u + 1013904223u;
    /* Takes the upper 16 bits, since the low bits of a generator with a power-of-two modulus
       repeat after short periods. */
    uint32_t pick = state >> 16;
    const char *piece;
    char number[12];
    /* About one pick in 64. Its low four bits are then 0, so it can never also be a number pick,
       which needs them to be 1. */
    if ((pick & 63) == 0) {
      /* A short run of noise. */
      for (unsigned i = 0; i < 12 && at < size; ++i) {
        state = state * 1664525u + 1013904223u;
        out[at++] = (unsigned char)(state >> 24);
      }
      continue;
    }
    /* About one pick in 16 becomes a decimal number: 4097 has low bits 0001 and gives "4097 ". A
       pick is at most 65535, so there are at most five digits, and with the space and terminator
       they fit in `number`. */
    if ((pick & 15) == 1) {
      unsigned value = pick % 100000u, n = 0;
      char reversed[8];
      do {
        reversed[n++] = (char)('0' + value % 10);
        value /= 10;
      } while (value);
      for (unsigned i = 0; i < n; ++i) number[i] = reversed[n - 1 - i];
      number[n] = ' ';
      /* The copy loop below stops at this terminator, as it does for the vocabulary words. */
      number[n + 1] = 0;
      piece = number;
    } else {
      piece = words[pick % (sizeof words / sizeof words[0])];
    }
    while (*piece && at < size) out[at++] = (unsigned char)*piece++;
  }
}

/* ---- one check per library ------------------------------------------- */

static void check_hashes(const unsigned char *input, size_t size) {
  put_text("xxh32 ");
  put_hex(XXH32(input, size, 0x9E3779B1u), 8);
  put_text(" xxh64 ");
  put_hex(XXH64(input, size, 0x27D4EB2F165667C5ull), 16);
  put_text("\nxxh3-64 ");
  put_hex(XXH3_64bits(input, size), 16);
  XXH128_hash_t wide = XXH3_128bits_withSeed(input, size, 42);
  /* High half first, so the two halves read as one 128-bit number. */
  put_text(" xxh3-128 ");
  put_hex(wide.high64, 16);
  put_hex(wide.low64, 16);
  put_text("\n");

  /* Streaming in uneven pieces must give the one-shot value. */
  XXH3_state_t *state = XXH3_createState();
  XXH3_64bits_reset(state);
  /* Steps run 1, 4, 13, 40 and so on, each three times the last plus one. For 98304 bytes the
     first ten cover 44281, and the eleventh piece is cut to the remaining 54023. */
  for (size_t at = 0, step = 1; at < size; at += step, step = step * 3 + 1) {
    size_t piece = size - at < step ? size - at : step;
    XXH3_64bits_update(state, input + at, piece);
  }
  int same = XXH3_64bits_digest(state) == XXH3_64bits(input, size);
  XXH3_freeState(state);
  put_text(same ? "xxh3 streaming ok\n" : "xxh3 streaming FAILED\n");

  put_text("crc32 ");
  /* 0 and 1 are the starting values zlib defines for CRC-32 and Adler-32. */
  put_hex(crc32(0, input, (uInt)size), 8);
  put_text(" adler32 ");
  put_hex(adler32(1, input, (uInt)size), 8);
  put_text("\n");
}

/* Tries the block, high-compression and frame interfaces in turn. Each overwrites `packed` and
   `restored`, so its line must be printed before the next one starts. Returns 1 only if all three
   round trips match. */
static int check_lz4(const unsigned char *input, size_t size, unsigned char *packed,
                     size_t capacity, unsigned char *restored) {
  /* Blocks below 64 KiB: larger ones pick a hash by pointer width, and the
   * output would differ between a 32-bit and a 64-bit build. */
  enum { BLOCK = 48 * 1024 };
  int ok = 1;
  size_t fast = 0;
  int same = 1;
  /* Blocks are packed end to end at offset `fast` with no stored lengths, so each is unpacked at
     once, while `made` still holds its compressed size. */
  for (size_t at = 0; at < size; at += BLOCK) {
    int piece = (int)(size - at < BLOCK ? size - at : BLOCK);
    int made = LZ4_compress_default((const char *)input + at, (char *)packed + fast, piece,
                                    (int)(capacity - fast));
    int back = made > 0 ? LZ4_decompress_safe((const char *)packed + fast, (char *)restored + at,
                                              made, piece)
                        : -1;
    /* One bad block clears `same` for good; the -1 used for a failed compression can never equal
       `piece`. */
    same &= made > 0 && back == piece;
    fast += made > 0 ? (size_t)made : 0;
  }
  same &= memcmp(input, restored, size) == 0;
  put_round_trip("lz4", fast, packed, same);
  ok &= same;

  int hc = LZ4_compress_HC((const char *)input, (char *)packed, (int)size, (int)capacity, 9);
  int back = LZ4_decompress_safe((const char *)packed, (char *)restored, hc, (int)size);
  same = hc > 0 && back == (int)size && memcmp(input, restored, size) == 0;
  put_round_trip("lz4hc-9", (size_t)hc, packed, same);
  ok &= same;

  LZ4F_preferences_t preferences;
  memset(&preferences, 0, sizeof preferences);
  /* The frame carries a checksum of the whole content, which the decoder verifies at the end of
     the frame. */
  preferences.frameInfo.contentChecksumFlag = LZ4F_contentChecksumEnabled;
  preferences.frameInfo.blockSizeID = LZ4F_max64KB;
  preferences.frameInfo.blockMode = LZ4F_blockIndependent;
  size_t frame = LZ4F_compressFrame(packed, capacity, input, size, &preferences);
  LZ4F_dctx *dctx = NULL;
  size_t made = 0;
  same = 0;
  /* The context is created only when there is a valid frame, and is freed inside this branch. */
  if (!LZ4F_isError(frame) && !LZ4F_isError(LZ4F_createDecompressionContext(&dctx, LZ4F_VERSION))) {
    /* LZ4F_decompress returns 0 once the frame is complete and otherwise a hint for the next input
       size; starting at 1 lets the loop begin. */
    size_t in_at = 0, hint = 1;
    while (hint != 0 && in_at < frame) {
      size_t out_room = size - made, in_room = frame - in_at;
      /* Small input pieces walk the frame decoder's buffering paths. */
      if (in_room > 4099) in_room = 4099;
      /* Both sizes go in as the room available and come back as the bytes produced and consumed,
         which is why they are set afresh each round and then added to the positions. */
      hint = LZ4F_decompress(dctx, restored + made, &out_room, packed + in_at, &in_room, NULL);
      if (LZ4F_isError(hint)) break;
      made += out_room;
      in_at += in_room;
    }
    same = hint == 0 && made == size && memcmp(input, restored, size) == 0;
    LZ4F_freeDecompressionContext(dctx);
  }
  /* A failed LZ4F call returns an error code in the same size_t, which must not be used as a
     length to hash. */
  put_round_trip("lz4frame", LZ4F_isError(frame) ? 0 : frame, packed, same);
  return ok & same;
}

/* Hands zlib zeroed memory, so its working state starts out the same on every machine. */
static voidpf zlib_alloc(voidpf opaque, uInt items, uInt size) {
  (void)opaque;
  return calloc(items, size);
}

static void zlib_free(voidpf opaque, voidpf address) {
  (void)opaque;
  free(address);
}

static int check_zlib(const unsigned char *input, size_t size, unsigned char *packed,
                      size_t capacity, unsigned char *restored) {
  static const int levels[] = {1, 6, 9};
  int ok = 1;
  for (unsigned i = 0; i < sizeof levels / sizeof levels[0]; ++i) {
    z_stream stream;
    memset(&stream, 0, sizeof stream);
    /* The Init calls use these callbacks, so they must be set first, and again after the later
       memset clears them. */
    stream.zalloc = zlib_alloc;
    stream.zfree = zlib_free;
    size_t packed_size = 0;
    int same = 0;
    if (deflateInit(&stream, levels[i]) == Z_OK) {
      stream.next_in = (Bytef *)input;
      stream.avail_in = (uInt)size;
      stream.next_out = packed;
      stream.avail_out = (uInt)capacity;
      /* A single Z_FINISH call returns Z_STREAM_END only if the whole stream fitted in `capacity`;
         any other result skips the unpacking and reports a failure. */
      int result = deflate(&stream, Z_FINISH);
      /* Saved here because the same z_stream is cleared and reused for inflating. */
      packed_size = stream.total_out;
      deflateEnd(&stream);
      if (result == Z_STREAM_END) {
        memset(&stream, 0, sizeof stream);
        stream.zalloc = zlib_alloc;
        stream.zfree = zlib_free;
        if (inflateInit(&stream) == Z_OK) {
          stream.next_in = packed;
          stream.avail_in = (uInt)packed_size;
          /* A small window of output at a time exercises the slow paths. */
          int inflated = Z_OK;
          /* Each call gets at most 3000 bytes of room: 32 full windows make 96000 bytes and the
             last holds 2304. With no room left, inflate either finishes the stream or returns
             Z_BUF_ERROR, so the loop cannot spin. */
          while (inflated == Z_OK) {
            stream.next_out = restored + stream.total_out;
            size_t room = size - stream.total_out;
            stream.avail_out = (uInt)(room < 3000 ? room : 3000);
            inflated = inflate(&stream, Z_NO_FLUSH);
          }
          same = inflated == Z_STREAM_END && stream.total_out == size &&
                 memcmp(input, restored, size) == 0;
          inflateEnd(&stream);
        }
      }
    }
    char name[] = "deflate-0";
    /* The array is a local copy of the literal, so its last character can be replaced; this works
       for single-digit levels only. */
    name[8] = (char)('0' + levels[i]);
    put_round_trip(name, packed_size, packed, same);
    ok &= same;
  }
  return ok;
}

static int check_zstd(const unsigned char *input, size_t size, unsigned char *packed,
                      size_t capacity, unsigned char *restored) {
  static const int levels[] = {1, 3, 9};
  int ok = 1;
  for (unsigned i = 0; i < sizeof levels / sizeof levels[0]; ++i) {
    /* The row-based match finder is chosen by the host's vector unit;
     * fixing it keeps the output the same everywhere. */
    ZSTD_CCtx *cctx = ZSTD_createCCtx();
    /* Parameters stay with the context and must be set before ZSTD_compress2 reads them. */
    ZSTD_CCtx_setParameter(cctx, ZSTD_c_compressionLevel, levels[i]);
    ZSTD_CCtx_setParameter(cctx, ZSTD_c_useRowMatchFinder, ZSTD_ps_disable);
    /* Stores a content checksum in the frame, which ZSTD_decompress verifies. */
    ZSTD_CCtx_setParameter(cctx, ZSTD_c_checksumFlag, 1);
    size_t packed_size = ZSTD_compress2(cctx, packed, capacity, input, size);
    ZSTD_freeCCtx(cctx);
    int same = 0;
    if (!ZSTD_isError(packed_size)) {
      size_t back = ZSTD_decompress(restored, size, packed, packed_size);
      same = !ZSTD_isError(back) && back == size && memcmp(input, restored, size) == 0;
    } else {
      /* The value is an error code here, so put_round_trip must not see it as a length. */
      packed_size = 0;
    }
    char name[] = "zstd-0";
    name[5] = (char)('0' + levels[i]);
    put_round_trip(name, packed_size, packed, same);
    ok &= same;
  }
  return ok;
}

static int check_bzip2(const unsigned char *input, size_t size, unsigned char *packed,
                       size_t capacity, unsigned char *restored) {
  /* Holds the buffer's capacity going in and the compressed length coming out; `back` works the
     same way for the unpacked side. */
  unsigned packed_size = (unsigned)capacity;
  /* Block size 1 means 100,000-byte blocks, the smallest; then come verbosity 0 and work factor
     30. */
  int result = BZ2_bzBuffToBuffCompress((char *)packed, &packed_size, (char *)input,
                                        (unsigned)size, 1, 0, 30);
  int same = 0;
  if (result == BZ_OK) {
    unsigned back = (unsigned)size;
    result = BZ2_bzBuffToBuffDecompress((char *)restored, &back, (char *)packed, packed_size, 0, 0);
    same = result == BZ_OK && back == size && memcmp(input, restored, size) == 0;
  } else {
    packed_size = 0;
  }
  put_round_trip("bzip2-1", packed_size, packed, same);
  return same;
}

/* Runs every check over one shared input and one pair of work buffers. Returns 0 when all round
   trips match, 1 when one fails and 2 when memory runs out, which the host build passes on as its
   exit status. */
int realcode_main(void) {
  size_t size = INPUT_BYTES;
  /* 98304 + 12288 + 1024 = 111616 bytes. The spare 13312 covers data that grows when packed;
     bzip2, for one, asks for 1 percent plus 600 bytes. */
  size_t capacity = size + size / 8 + 1024;
  unsigned char *input = malloc(size);
  unsigned char *packed = malloc(capacity);
  unsigned char *restored = malloc(size);
  if (!input || !packed || !restored) {
    put_text("out of memory\n");
    return 2;
  }
  make_input(input, size);
  put_text("input ");
  put_unsigned(size);
  put_text(" bytes\n");

  check_hashes(input, size);
  int ok = check_lz4(input, size, packed, capacity, restored);
  /* `&=` does not short-circuit, so the remaining checks run and print their lines even after a
     failure. */
  ok &= check_zlib(input, size, packed, capacity, restored);
  ok &= check_zstd(input, size, packed, capacity, restored);
  ok &= check_bzip2(input, size, packed, capacity, restored);
  put_text(ok ? "all round trips ok\n" : "a round trip FAILED\n");
  free(restored);
  free(packed);
  free(input);
  return ok ? 0 : 1;
}
