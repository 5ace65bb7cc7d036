/*
 * Turns bytes into a zlib stream and back. zlib_compress looks for repeats through two hash
 * tables, sends literals and matches through a BitWriter and appends the Adler-32 of the input.
 * zlib_decompress checks the header, has inflate unpack what lies between header and checksum,
 * then compares the Adler-32 of the result. inflate walks the blocks with one BitReader, so each
 * block starts at the bit where the last one ended. All blocks append to the same vector, because
 * a match may reach back into an earlier block.
 */
#include "render/png/zlib_stream.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace korvo::png {
namespace {

// Length symbol 257 + i means kLengthBase[i] plus a number held in kLengthExtra[i] further bits.
// Length 14 is index 9: base 13 and one extra bit holding 1. Distances work the same way with the
// symbol itself as index: 100 is symbol 13, base 97, with 3 in five extra bits.
constexpr uint16_t kLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                      31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                      2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr uint16_t kDistanceBase[30] = {1,    2,    3,    4,    5,    7,     9,     13,    17,  25,
                                        33,   49,   65,   97,   129,  193,   257,   385,   513, 769,
                                        1025, 1537, 2049, 3073, 4097, 6145,  8193,  12289, 16385, 24577};
constexpr uint8_t kDistanceExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                        6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
constexpr uint8_t kCodeLengthOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

constexpr unsigned kWindow = 32768;
constexpr int kMaxCandidates = 32;
constexpr unsigned kMaxMatch = 258;

// Huffman codes enter the stream from their top bit, while BitWriter and BitReader work from the
// lowest. Turned round here, a code can be written and looked up like any other number. With 3
// bits, 110 becomes 011.
uint32_t reverse_bits(uint32_t code, unsigned bits) {
  uint32_t reversed = 0;
  for (unsigned i = 0; i < bits; ++i) {
    reversed = (reversed << 1) | (code & 1);
    code >>= 1;
  }
  return reversed;
}

// --- Compressor --------------------------------------------------------------

// The fixed literal/length codes, already reversed into stream bit order.
struct FixedCodes {
  std::array<uint16_t, 288> code{};
  std::array<uint8_t, 288> bits{};
  std::array<uint8_t, 30> distance{};
  std::array<uint8_t, kMaxMatch + 1> length_symbol{};  // length -> index into kLengthBase

  FixedCodes() {
    for (unsigned s = 0; s < 288; ++s) {
      uint32_t c;
      unsigned n;
      if (s < 144) { c = 0x30 + s; n = 8; }
      else if (s < 256) { c = 0x190 + (s - 144); n = 9; }
      else if (s < 280) { c = s - 256; n = 7; }
      else { c = 0xC0 + (s - 280); n = 8; }
      code[s] = static_cast<uint16_t>(reverse_bits(c, n));
      bits[s] = static_cast<uint8_t>(n);
    }
    for (unsigned d = 0; d < 30; ++d) distance[d] = static_cast<uint8_t>(reverse_bits(d, 5));
    unsigned index = 0;
    for (unsigned len = 3; len <= kMaxMatch; ++len) {
      while (index + 1 < 29 && kLengthBase[index + 1] <= len) ++index;
      length_symbol[len] = static_cast<uint8_t>(index);
    }
  }
};

const FixedCodes& fixed_codes() {
  static const FixedCodes codes;
  return codes;
}

unsigned distance_symbol(unsigned distance) {
  // The largest base not above the distance.
  const uint16_t* it = std::upper_bound(std::begin(kDistanceBase), std::end(kDistanceBase), distance);
  return static_cast<unsigned>(it - std::begin(kDistanceBase)) - 1;
}

// Packs values from the lowest bit up. put leaves fewer than 8 bits pending, and flush pads those
// with 0 bits, so it must run before anything is appended to the vector directly. A value must
// have no bits set above its count, as they would spill into the next one.
class BitWriter {
 public:
  explicit BitWriter(Bytes& out) : out_(out) {}
  void put(uint32_t value, unsigned bits) {
    acc_ |= uint64_t{value} << pending_;
    pending_ += bits;
    while (pending_ >= 8) {
      out_.push_back(static_cast<uint8_t>(acc_));
      acc_ >>= 8;
      pending_ -= 8;
    }
  }
  void flush() {
    if (pending_ > 0) out_.push_back(static_cast<uint8_t>(acc_));
    acc_ = 0;
    pending_ = 0;
  }

 private:
  Bytes& out_;
  uint64_t acc_ = 0;
  unsigned pending_ = 0;
};

// Reads three bytes, so p needs that many left. The shift leaves 15 bits, 0 to 32767, exactly the
// slots of the head table.
uint32_t hash3(const uint8_t* p) {
  uint32_t v = (uint32_t{p[2]} << 16) | (uint32_t{p[1]} << 8) | p[0];
  return (v * 0x9E3779B1u) >> 17;
}

// --- Inflater ----------------------------------------------------------------

// Output appended through a raw pointer: the vector is grown ahead of the
// writes and cut to the bytes written when the block ends.
class Output {
 public:
  // size_ starts at what earlier blocks wrote, and only it tells the real length until the
  // destructor runs. A limit of 0 means none.
  Output(Bytes& out, size_t limit) : out_(out), size_(out.size()), limit_(limit) {}
  ~Output() { out_.resize(size_); }

  // Room for n more bytes; false when the output would pass the limit.
  bool reserve(size_t n) {
    size_t want = size_ + n;
    if (limit_ > 0 && want > limit_) return false;
    if (want > out_.size()) {
      // Doubling keeps reallocations few, and the limit caps it. The vector may move here, so
      // pointers from data() must be fetched afterwards.
      size_t grow = std::max<size_t>(want, out_.size() * 2);
      if (limit_ > 0) grow = std::min(grow, limit_);
      grow = std::max(grow, want);
      out_.resize(grow);
    }
    return true;
  }
  uint8_t* data() { return out_.data(); }
  size_t size() const { return size_; }
  void advance(size_t n) { size_ += n; }

 private:
  Bytes& out_;
  size_t size_;
  size_t limit_;
};

constexpr const char* kTooMuch = "inflate: more data than the image needs";

struct FixedTables {
  HuffmanTable literals;
  HuffmanTable distances;
  bool built = false;
  void build() {
    if (built) return;
    uint8_t lengths[288];
    std::fill(lengths, lengths + 144, 8);
    std::fill(lengths + 144, lengths + 256, 9);
    std::fill(lengths + 256, lengths + 280, 7);
    std::fill(lengths + 280, lengths + 288, 8);
    build_table(literals, lengths, 288);
    // Thirty 5-bit codes leave two of the 32 patterns unassigned; their entries stay 0 and
    // inflate_block refuses them.
    uint8_t dist[30];
    std::fill(dist, dist + 30, 5);
    build_table(distances, dist, 30);
    built = true;
  }
};

bool stored_block(BitReader& in, Bytes& out, size_t limit, std::string* error) {
  // Stored data starts on a byte boundary. The reader loads whole bytes, so count % 8 is what is
  // left of the byte last read from.
  in.drop(in.count % 8);
  uint32_t len = in.take(16);
  uint32_t nlen = in.take(16);
  if ((len ^ 0xFFFF) != nlen) {
    set_error(error, "inflate: stored block length check failed");
    return false;
  }
  // Whole bytes still in the bit buffer come first, then the input itself.
  size_t start = out.size();
  out.resize(start + len);
  uint8_t* dst = out.data() + start;
  uint32_t left = len;
  while (left > 0 && in.count >= 8) {
    *dst++ = static_cast<uint8_t>(in.buffer);
    in.drop(8);
    --left;
  }
  // The bit buffer is empty here, so the rest can be copied straight from the input. next advances
  // by the full amount even when bytes are missing, which is how past_end() notices the
  // truncation.
  if (left > 0) {
    size_t available = in.next < in.size ? in.size - in.next : 0;
    size_t copy = std::min<size_t>(left, available);
    if (copy > 0) std::memcpy(dst, in.data + in.next, copy);
    std::memset(dst + copy, 0, left - copy);
    in.next += left;
  }
  if (in.past_end()) {
    set_error(error, "inflate: truncated stored block");
    return false;
  }
  if (limit > 0 && out.size() > limit) {
    set_error(error, kTooMuch);
    return false;
  }
  return true;
}

bool dynamic_tables(BitReader& in, HuffmanTable& literals, HuffmanTable& distances,
                    std::string* error) {
  unsigned hlit = in.take(5) + 257;
  unsigned hdist = in.take(5) + 1;
  unsigned hclen = in.take(4) + 4;
  if (hlit > 286 || hdist > 30) {
    set_error(error, "inflate: too many codes in a dynamic block");
    return false;
  }
  uint8_t code_lengths[19] = {};
  for (unsigned i = 0; i < hclen; ++i) code_lengths[kCodeLengthOrder[i]] = static_cast<uint8_t>(in.take(3));
  HuffmanTable lengths_table;
  if (!build_table(lengths_table, code_lengths, 19)) {
    set_error(error, "inflate: bad code-length code");
    return false;
  }
  // One array for both sets, because a repeat may run from the last literal lengths into the first
  // distance lengths.
  uint8_t lengths[286 + 30] = {};
  unsigned total = hlit + hdist;
  unsigned n = 0;
  while (n < total) {
    uint16_t entry = lengths_table.max_bits ? lengths_table.entries[in.peek(lengths_table.max_bits)] : 0;
    if (entry == 0) {
      set_error(error, "inflate: bad code length");
      return false;
    }
    in.drop(entry & 15);
    // Past the end the reader supplies 0 bits, which could go on decoding as lengths, so
    // truncation is caught here.
    if (in.past_end()) {
      set_error(error, "inflate: bad code length");
      return false;
    }
    unsigned symbol = entry >> 4;
    if (symbol < 16) {
      lengths[n++] = static_cast<uint8_t>(symbol);
      continue;
    }
    unsigned repeat;
    uint8_t value = 0;
    // Symbol 16 copies the previous length 3 to 6 times, 17 writes 3 to 10 zeros and 18 writes 11
    // to 138.
    if (symbol == 16) {
      if (n == 0) {
        set_error(error, "inflate: repeat with no previous length");
        return false;
      }
      value = lengths[n - 1];
      repeat = 3 + in.take(2);
    } else if (symbol == 17) {
      repeat = 3 + in.take(3);
    } else {
      repeat = 11 + in.take(7);
    }
    if (n + repeat > total) {
      set_error(error, "inflate: code lengths overrun");
      return false;
    }
    std::fill(lengths + n, lengths + n + repeat, value);
    n += repeat;
  }
  if (lengths[256] == 0) {
    set_error(error, "inflate: no end-of-block code");
    return false;
  }
  if (!build_table(literals, lengths, hlit) || !build_table(distances, lengths + hlit, hdist)) {
    set_error(error, "inflate: over-subscribed Huffman code");
    return false;
  }
  return true;
}

}  // namespace

void set_error(std::string* error, const char* message) {
  if (error) *error = message;
}

void put_u32_be(Bytes& out, uint32_t value) {
  out.push_back(static_cast<uint8_t>(value >> 24));
  out.push_back(static_cast<uint8_t>(value >> 16));
  out.push_back(static_cast<uint8_t>(value >> 8));
  out.push_back(static_cast<uint8_t>(value));
}

// a starts at 1 and sums the bytes; b sums the successive values of a. The single byte 0x61 gives
// a = b = 98, so 0x00620062; no bytes give 1.
uint32_t adler32(const uint8_t* data, size_t size) {
  constexpr uint32_t kMod = 65521;
  // 5552 bytes is the longest run whose sums cannot overflow 32 bits.
  uint32_t a = 1, b = 0;
  while (size > 0) {
    size_t run = std::min<size_t>(size, 5552);
    size -= run;
    for (size_t i = 0; i < run; ++i) {
      a += data[i];
      b += a;
    }
    data += run;
    a %= kMod;
    b %= kMod;
  }
  return (b << 16) | a;
}

Bytes zlib_compress(const uint8_t* data, size_t size) {
  const FixedCodes& fixed = fixed_codes();
  Bytes out;
  out.reserve(size / 2 + 64);
  out.push_back(0x78);
  out.push_back(0x01);
  // head holds the newest position for each hash. prev, indexed by position modulo the window,
  // holds the one before it with the same hash; -1 ends a chain.
  std::vector<int64_t> head(kWindow, -1);
  std::vector<int64_t> prev(kWindow, -1);
  BitWriter bits(out);
  bits.put(3, 3);  // final block, fixed codes

  auto insert = [&](size_t p) {
    uint32_t h = hash3(data + p);
    prev[p % kWindow] = head[h];
    head[h] = static_cast<int64_t>(p);
  };
  auto literal = [&](uint8_t byte) { bits.put(fixed.code[byte], fixed.bits[byte]); };

  size_t pos = 0;
  while (pos < size) {
    if (size - pos < 3) {
      literal(data[pos]);
      ++pos;
      continue;
    }
    const uint8_t* here = data + pos;
    size_t max_len = std::min<size_t>(kMaxMatch, size - pos);
    size_t best = 0, best_distance = 0;
    int64_t candidate = head[hash3(here)];
    for (int examined = 0; candidate >= 0 && examined < kMaxCandidates; ++examined) {
      size_t c = static_cast<size_t>(candidate);
      // Keeps the distance at 32767 or less. Within that range the slot in prev still belongs to
      // c, as the position that would reuse it, c + 32768, is not inserted yet.
      if (pos - c > kWindow - 1) break;
      const uint8_t* there = data + c;
      // A longer match must agree at index best, so one comparison drops candidates that cannot
      // win. best is below max_len here, which keeps the index in range.
      if (best == 0 || there[best] == here[best]) {
        size_t n = 0;
        while (n < max_len && there[n] == here[n]) ++n;
        if (n > best) {
          best = n;
          best_distance = pos - c;
          if (n == max_len) break;
        }
      }
      int64_t next = prev[c % kWindow];
      if (next < 0 || next >= candidate) break;
      candidate = next;
    }
    // Candidates share only a hash, so best may be 1 or 2, too short for a length code. Length 14
    // at distance 100 goes out as symbol 266, extra bit 1, distance code 13, then 3 in five bits.
    if (best >= 3) {
      unsigned index = fixed.length_symbol[best];
      unsigned symbol = 257 + index;
      bits.put(fixed.code[symbol], fixed.bits[symbol]);
      if (kLengthExtra[index]) bits.put(static_cast<uint32_t>(best - kLengthBase[index]), kLengthExtra[index]);
      unsigned d = distance_symbol(static_cast<unsigned>(best_distance));
      bits.put(fixed.distance[d], 5);
      if (kDistanceExtra[d]) bits.put(static_cast<uint32_t>(best_distance - kDistanceBase[d]), kDistanceExtra[d]);
      // Positions inside the match are indexed too, so later matches can start there. The last two
      // of the input have no three bytes to hash.
      for (size_t p = pos; p < pos + best; ++p) {
        if (size - p >= 3) insert(p);
      }
      pos += best;
    } else {
      literal(data[pos]);
      insert(pos);
      ++pos;
    }
  }
  bits.put(fixed.code[256], fixed.bits[256]);
  bits.flush();
  put_u32_be(out, adler32(data, size));
  return out;
}

// Assigns canonical codes: shorter ones first, then by symbol. Lengths 1, 2, 2 give codes 0, 10,
// 11, and the four slots hold symbols 0, 1, 0, 2, since the short code fills each slot whose low
// bit matches. Lengths must not exceed 15. Returning false leaves the table as it was.
bool build_table(HuffmanTable& table, const uint8_t* lengths, unsigned count) {
  unsigned counts[16] = {};
  unsigned max_bits = 0;
  for (unsigned s = 0; s < count; ++s) {
    counts[lengths[s]]++;
    if (lengths[s] > max_bits) max_bits = lengths[s];
  }
  counts[0] = 0;
  int left = 1;
  for (unsigned len = 1; len <= 15; ++len) {
    // left is the number of codes still free at this length; below 0 there are more codes than bit
    // patterns. An incomplete code passes, and its unused patterns stay 0.
    left = 2 * left - static_cast<int>(counts[len]);
    if (left < 0) return false;
  }
  unsigned next_code[16] = {};
  unsigned code = 0;
  for (unsigned len = 1; len <= 15; ++len) {
    code = (code + counts[len - 1]) << 1;
    next_code[len] = code;
  }
  table.max_bits = max_bits;
  table.entries.assign(size_t{1} << max_bits, 0);
  const size_t size = table.entries.size();
  for (unsigned s = 0; s < count; ++s) {
    unsigned len = lengths[s];
    if (len == 0) continue;
    uint32_t r = reverse_bits(next_code[len]++, len);
    uint16_t entry = static_cast<uint16_t>(s * 16 + len);
    for (size_t i = r; i < size; i += size_t{1} << len) table.entries[i] = entry;
  }
  return true;
}

bool inflate_block(BitReader& in, const HuffmanTable& literals, const HuffmanTable& distances,
                   Bytes& out, size_t limit, std::string* error) {
  Output output(out, limit);
  const uint16_t* lit = literals.entries.data();
  const uint16_t* dist = distances.entries.data();
  const unsigned lit_bits = literals.max_bits;
  const unsigned dist_bits = distances.max_bits;
  const uint64_t end_bits = uint64_t{in.size} * 8;
  for (;;) {
    // A match needs at most 15 + 5 + 15 + 13 = 48 bits, so one refill covers a whole turn. The
    // lookup below reads buffer directly and relies on it.
    if (in.count < 48) in.refill();
    uint16_t entry = lit_bits ? lit[in.buffer & ((uint64_t{1} << lit_bits) - 1)] : 0;
    unsigned code_bits = entry & 15;
    in.drop(code_bits);
    // The data may end inside a match; that match is still written from 0 bits, and this check
    // refuses the stream on the next turn.
    if (entry == 0 || in.consumed_bits() > end_bits) {
      set_error(error, "inflate: bad literal/length code or truncated data");
      return false;
    }
    unsigned symbol = entry >> 4;
    if (symbol < 256) {
      if (!output.reserve(1)) {
        set_error(error, kTooMuch);
        return false;
      }
      output.data()[output.size()] = static_cast<uint8_t>(symbol);
      output.advance(1);
      continue;
    }
    if (symbol == 256) return true;
    if (symbol > 285) {
      set_error(error, "inflate: invalid length symbol");
      return false;
    }
    unsigned index = symbol - 257;
    size_t length = kLengthBase[index] + in.take(kLengthExtra[index]);
    uint16_t dentry = dist_bits ? dist[in.peek(dist_bits)] : 0;
    unsigned dsymbol = dentry >> 4;
    if (dentry == 0 || dsymbol > 29) {
      set_error(error, "inflate: bad distance code");
      return false;
    }
    in.drop(dentry & 15);
    size_t distance = kDistanceBase[dsymbol] + in.take(kDistanceExtra[dsymbol]);
    if (distance > output.size()) {
      set_error(error, "inflate: distance reaches before the start of the data");
      return false;
    }
    if (!output.reserve(length)) {
      set_error(error, kTooMuch);
      return false;
    }
    uint8_t* dst = output.data() + output.size();
    const uint8_t* src = dst - distance;
    if (distance >= length) {
      std::memcpy(dst, src, length);
    } else {
      // Overlapping: each byte may repeat one just written.
      for (size_t i = 0; i < length; ++i) dst[i] = src[i];
    }
    output.advance(length);
  }
}

bool inflate(const uint8_t* data, size_t size, Bytes& out, size_t limit, std::string* error) {
  BitReader in;
  in.data = data;
  in.size = size;
  FixedTables fixed;
  HuffmanTable literals, distances;
  bool final_block = false;
  // Once the input is used up, the reader's zeros read as a non-final stored block whose length
  // and complement are both 0. That fails its check, so the loop ends on truncated data too.
  while (!final_block) {
    final_block = in.take(1) != 0;
    unsigned type = in.take(2);
    bool ok;
    switch (type) {
      case 0:
        ok = stored_block(in, out, limit, error);
        break;
      case 1:
        fixed.build();
        ok = inflate_block(in, fixed.literals, fixed.distances, out, limit, error);
        break;
      case 2:
        ok = dynamic_tables(in, literals, distances, error) &&
             inflate_block(in, literals, distances, out, limit, error);
        break;
      default:
        set_error(error, "inflate: reserved block type");
        return false;
    }
    if (!ok) return false;
  }
  if (in.past_end()) {
    set_error(error, "inflate: truncated data");
    return false;
  }
  return true;
}

// expected is an upper limit handed to inflate, 0 for none; a shorter result still returns true.
// On failure out may hold part of the data.
bool zlib_decompress(const uint8_t* data, size_t size, Bytes& out, size_t expected,
                     std::string* error) {
  out.clear();
  if (size <= 5) {
    set_error(error, "zlib: stream too short");
    return false;
  }
  unsigned cmf = data[0], flg = data[1];
  // Low four bits of 8 mean deflate, values from 0x80 on ask for a window above 32768, and both
  // bytes together must divide by 31: 0x7801 is 31 * 991.
  if ((cmf & 0x0F) != 8 || cmf >= 0x80 || (cmf * 256 + flg) % 31 != 0) {
    set_error(error, "zlib: bad header");
    return false;
  }
  if (flg & 0x20) {
    set_error(error, "zlib: preset dictionaries are not supported");
    return false;
  }
  if (expected > 0) {
    // A stated size is only a claim: deflate expands at most 1032:1, so a
    // short stream never makes us reserve more than it could produce.
    size_t most = size > SIZE_MAX / 1032 ? SIZE_MAX : size * 1032;
    out.reserve(std::min(expected, most));
  }
  // The last four bytes are held back so the inflater cannot take checksum bytes for codes.
  if (!inflate(data + 2, size - 6, out, expected, error)) return false;
  uint32_t stored = (uint32_t{data[size - 4]} << 24) | (uint32_t{data[size - 3]} << 16) |
                    (uint32_t{data[size - 2]} << 8) | data[size - 1];
  if (adler32(out.data(), out.size()) != stored) {
    set_error(error, "zlib: Adler-32 mismatch");
    return false;
  }
  return true;
}

}  // namespace korvo::png
