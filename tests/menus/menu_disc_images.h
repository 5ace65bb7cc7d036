// Disc images made at test time for the disc check's tests: a one-track CD
// by genisoimage or xorriso with its CUE and GDI sheets, and the boot file's
// digest as tools outside the project see it.
#pragma once

#include <filesystem>
#include <string>

namespace vantrel::frontend::test {

// image.iso in `folder`, whose boot area names
// 1ST_READ.BIN, and disc.cue and disc.gdi over it.
void make_cd_files(const std::filesystem::path& folder, bool with_boot_file);

// The SHA-1 of the image's 1ST_READ.BIN by isoinfo or xorriso and sha1sum;
// empty when they fail.
std::string outside_sha1(const std::filesystem::path& iso);

// genisoimage or xorriso, and isoinfo or xorriso with sha1sum.
bool have_disc_tools();
std::string upper(std::string text);

}  // namespace vantrel::frontend::test
