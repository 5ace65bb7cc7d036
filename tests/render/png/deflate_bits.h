// A bit writer for hand-made deflate streams in tests: values go in least
// significant bit first, Huffman codes most significant bit first, as the
// format stores them.
#pragma once

#include <cstdint>
#include <vector>

namespace korvo::png::test {

class DeflateBits {
 public:
  DeflateBits& bits(uint32_t value, unsigned count) {
    for (unsigned i = 0; i < count; ++i) put((value >> i) & 1);
    return *this;
  }
  DeflateBits& code(uint32_t value, unsigned count) {
    for (unsigned i = count; i-- > 0;) put((value >> i) & 1);
    return *this;
  }
  // A symbol of the fixed literal/length code.
  DeflateBits& fixed(unsigned symbol) {
    if (symbol < 144) return code(0x30 + symbol, 8);
    if (symbol < 256) return code(0x190 + symbol - 144, 9);
    if (symbol < 280) return code(symbol - 256, 7);
    return code(0xC0 + symbol - 280, 8);
  }
  DeflateBits& align() {
    while (used_ != 0) put(0);
    return *this;
  }
  DeflateBits& byte(uint8_t b) { return bits(b, 8); }
  std::vector<uint8_t> bytes() const { return out_; }

 private:
  void put(unsigned bit) {
    if (used_ == 0) out_.push_back(0);
    out_.back() |= static_cast<uint8_t>(bit << used_);
    used_ = (used_ + 1) % 8;
  }
  std::vector<uint8_t> out_;
  unsigned used_ = 0;
};

}  // namespace korvo::png::test
