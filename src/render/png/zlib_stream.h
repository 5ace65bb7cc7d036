// zlib streams (RFC 1950) around our own deflate compressor and inflater
// (RFC 1951). They serve the PNG codec only: the compressor writes one block
// of fixed Huffman codes with greedy hash-chain matching; the inflater reads
// every block type and stops as soon as the output would pass the size the
// caller expects.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace korvo::png {

using Bytes = std::vector<uint8_t>;

// A single-level decoding table: 2^max_bits entries of symbol * 16 + code
// length; 0 marks bit patterns that belong to no code.
struct HuffmanTable {
  std::vector<uint16_t> entries;
  unsigned max_bits = 0;
};

// Bits of the input, least significant first. Bytes loaded at or past the end
// read as 0; callers compare consumed_bits() with the input's size where
// running past the end matters.
struct BitReader {
  const uint8_t* data = nullptr;
  size_t size = 0;
  size_t next = 0;       // index of the next byte to load
  uint64_t buffer = 0;
  unsigned count = 0;    // valid bits in buffer

  void refill() {
    while (count <= 56) {
      uint64_t byte = next < size ? data[next] : 0;
      buffer |= byte << count;
      ++next;
      count += 8;
    }
  }
  uint32_t peek(unsigned bits) {
    if (count < bits) refill();
    return static_cast<uint32_t>(buffer & ((uint64_t{1} << bits) - 1));
  }
  void drop(unsigned bits) {
    buffer >>= bits;
    count -= bits;
  }
  uint32_t take(unsigned bits) {
    uint32_t value = peek(bits);
    drop(bits);
    return value;
  }
  uint64_t consumed_bits() const { return uint64_t{next} * 8 - count; }
  bool past_end() const { return consumed_bits() > uint64_t{size} * 8; }
};

Bytes zlib_compress(const uint8_t* data, size_t size);
bool zlib_decompress(const uint8_t* data, size_t size, Bytes& out, size_t expected,
                     std::string* error);
bool inflate(const uint8_t* data, size_t size, Bytes& out, size_t limit, std::string* error);
bool inflate_block(BitReader& in, const HuffmanTable& literals, const HuffmanTable& distances,
                   Bytes& out, size_t limit, std::string* error);
bool build_table(HuffmanTable& table, const uint8_t* lengths, unsigned count);
void put_u32_be(Bytes& out, uint32_t value);
void set_error(std::string* error, const char* message);
uint32_t adler32(const uint8_t* data, size_t size);

}  // namespace korvo::png
