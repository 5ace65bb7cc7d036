#pragma once
// Where the code at the run's untranslated call targets came from: each
// target's RAM bytes looked up in the boot image, for the end-of-run report.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace korvo::host {

// A key is tried at its first places in the image only, and a match is
// counted up to a length: a run of equal bytes or a repeating image then
// costs a few places per target rather than every one of them.
constexpr size_t kImageKeyBytes = 32;
constexpr uint32_t kImagePlacesPerKey = 16;
constexpr size_t kImageMatchLimit = 64 * 1024;

// One line per target whose 32 RAM bytes occur in the image: "in the image"
// when they occur at the target's own place (tried first), else where they
// match as a relocation's source, the longest match of the places tried and
// the first of equal ones. `ram` is the 16 MB main RAM; targets outside it,
// and targets not found, add nothing.
std::string search_image(const uint8_t* ram, const std::vector<uint8_t>& image, uint32_t link_address,
                         const std::vector<uint32_t>& targets);

}  // namespace korvo::host
