/*
 * Hashes a whole buffer in one call: full 64-byte blocks go straight from the input to compress,
 * then a padded tail of one or two blocks follows, with the five state words carried from block to
 * block.
 */
#include "host/sha1.h"

#include <array>
#include <cstdio>

namespace korvo::host {
namespace {

constexpr uint32_t rotl(uint32_t v, int n) { return (v << n) | (v >> (32 - n)); }

// Updates h in place, so blocks must be fed in order.
void compress(std::array<uint32_t, 5>& h, const uint8_t* block) {
    uint32_t w[80];
    for (int i = 0; i < 16; ++i) {
        // SHA-1 words are big-endian; shifting makes this independent of the host's byte order.
        w[i] = uint32_t{block[4 * i]} << 24 | uint32_t{block[4 * i + 1]} << 16 |
               uint32_t{block[4 * i + 2]} << 8 | uint32_t{block[4 * i + 3]};
    }
    for (int i = 16; i < 80; ++i) w[i] = rotl(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
    uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
    for (int i = 0; i < 80; ++i) {
        uint32_t f, k;
        if (i < 20) {
            f = (b & c) | (~b & d);
            k = 0x5A827999;
        } else if (i < 40) {
            f = b ^ c ^ d;
            k = 0x6ED9EBA1;
        } else if (i < 60) {
            f = (b & c) | (b & d) | (c & d);
            k = 0x8F1BBCDC;
        } else {
            f = b ^ c ^ d;
            k = 0xCA62C1D6;
        }
        const uint32_t t = rotl(a, 5) + f + e + k + w[i];
        e = d;
        d = c;
        c = rotl(b, 30);
        b = a;
        a = t;
    }
    h[0] += a;
    h[1] += b;
    h[2] += c;
    h[3] += d;
    h[4] += e;
}

}  // namespace

std::string sha1(const uint8_t* data, size_t size) {
    std::array<uint32_t, 5> h{0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
    size_t done = 0;
    // Comparing the remainder avoids overflow in done + 64; an empty input skips straight to the
    // tail.
    for (; size - done >= 64; done += 64) compress(h, data + done);

    // The tail, the 0x80 marker, zeros and the bit length in one or two blocks.
    uint8_t tail[128] = {};
    const size_t rest = size - done;
    for (size_t i = 0; i < rest; ++i) tail[i] = data[done + i];
    tail[rest] = 0x80;
    // The marker and length need 9 bytes: a rest of 55 fills one block exactly, while 56 needs
    // two.
    const size_t blocks = rest + 1 + 8 <= 64 ? 1 : 2;
    const uint64_t bits = static_cast<uint64_t>(size) * 8;
    // The length ends big-endian at the last byte: 3 input bytes are 24 bits, so that byte is
    // 0x18.
    for (int i = 0; i < 8; ++i) tail[blocks * 64 - 1 - i] = static_cast<uint8_t>(bits >> (8 * i));
    for (size_t b = 0; b < blocks; ++b) compress(h, tail + 64 * b);

    char text[41];
    std::snprintf(text, sizeof text, "%08x%08x%08x%08x%08x", h[0], h[1], h[2], h[3], h[4]);
    return text;
}

}  // namespace korvo::host
