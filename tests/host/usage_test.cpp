// The usage text byte for byte against a golden file made from the table of
// options and descriptions independently of this code.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "host/options.h"

namespace korvo::host {
namespace {

TEST(Usage, MatchesTheGoldenText) {
    std::ifstream file(std::string(std::getenv("KORVO_TEST_DATA")) + "/usage.golden", std::ios::binary);
    ASSERT_TRUE(file) << "usage.golden";
    const std::string golden{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    EXPECT_EQ(usage_text("korvo"), golden);
}

}  // namespace
}  // namespace korvo::host
