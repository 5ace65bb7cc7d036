// SHA-1 against the FIPS 180-1 messages and digests from Python's hashlib
// for lengths around the padding's block boundaries.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/sha1.h"

namespace korvo::host {
namespace {

std::string sha1_of(const std::string& text) {
    return sha1(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

TEST(Sha1, StandardMessages) {
    EXPECT_EQ(sha1_of(""), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
    EXPECT_EQ(sha1_of("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d");
    // These 56 bytes leave no room for the 0x80 marker and the 8-byte length in one 64-byte block,
    // so the padding spills into a second.
    EXPECT_EQ(sha1_of("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
              "84983e441c3bd26ebaae4aa1f95129e5e54670f1");
    // A million bytes is exactly 15625 blocks, so the padding forms a block of its own after a
    // long run of chained ones.
    EXPECT_EQ(sha1_of(std::string(1000000, 'a')), "34aa973cd4c4daa4f61eeb2bdbad27316534016f");
}

// Bytes (7i + 3) mod 256; the digests come from hashlib.
TEST(Sha1, LengthsAroundTheBlockBoundaries) {
    // At 55 bytes, data, marker and length fill one block exactly (55 + 1 + 8 = 64); 56 needs a
    // second. 119 is the same exact fit for two blocks.
    const struct {
        size_t length;
        const char* digest;
    } cases[] = {
        {1, "9842926af7ca0a8cca12604f945414f07b01e13d"},   {55, "ddf57317ef34bfee3b6df83d359098930eb278bc"},
        {56, "a0d492bb0fc889d0eca3bc137066ab6f4f74f369"},  {63, "c55856749bef509bdfe6bfebfc7bf4e793e82132"},
        {64, "bede92be29c3874e1b54ddc77988d606fc857a8e"},  {65, "b05a80522b053d6dc7e0a517d0e70212c7dad11f"},
        {119, "504e27376a6e0f0dba8295b85cb25dc4dfa17d23"}, {1000, "4231a8a50a10fa9758db8ec71fdef855b751048a"},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> bytes(c.length);
        // The cast keeps the low byte: i = 36 gives 255, and i = 37 gives 262, stored as 6.
        for (size_t i = 0; i < c.length; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + 3);
        EXPECT_EQ(sha1(bytes.data(), bytes.size()), c.digest) << c.length << " bytes";
    }
}

}  // namespace
}  // namespace korvo::host
