// libFuzzer target of CHD images: the input is the file, opened as a disc
// the way the program opens one (libchdr's header, map and metadata, then
// our track layout), and a bounded number of its sectors is read (libchdr's
// hunk decompression). A sector that reads once reads the same again after
// other hunks were read in between.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/gdrom/disc.h"
#include "fuzz/check.h"
#include "fuzz/scratch_folder.h"

namespace {

using namespace korvo::gdrom;

constexpr size_t kMaxReads = 48;

using korvo::fuzz::check;

const std::string& image_path() {
    static const korvo::fuzz::ScratchFolder folder("chd-fuzz");
    static const std::string path = (folder / "input.chd").string();
    return path;
}

// Each track's first, middle and last sector, as far as the budget goes.
std::vector<uint32_t> sectors_to_read(const Disc& disc) {
    std::vector<uint32_t> lbas;
    for (const Track& t : disc.tracks) {
        if (t.sector_count == 0) continue;
        for (uint32_t at : {0u, t.sector_count / 2, t.sector_count - 1}) {
            if (lbas.size() < kMaxReads) lbas.push_back(t.start_lba + at);
        }
    }
    return lbas;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& path = image_path();
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data),
                                                                  static_cast<std::streamsize>(size));
    std::string error;
    std::unique_ptr<Disc> disc = open_disc(path, error);
    if (!disc) {
        check(!error.empty());
        return 0;
    }
    check(!disc->tracks.empty() && disc->tracks.size() <= kMaxTracks);
    for (const Track& t : disc->tracks) check(is_served_sector_size(t.sector_size));

    const std::vector<uint32_t> lbas = sectors_to_read(*disc);
    std::vector<std::array<uint8_t, kRawSectorBytes>> first(lbas.size());
    std::vector<bool> read(lbas.size());
    for (size_t i = 0; i < lbas.size(); ++i) read[i] = disc->read_sector(lbas[i], first[i]);
    // Backwards, so the hunk cache holds another hunk than the one asked for.
    for (size_t i = lbas.size(); i-- > 0;) {
        std::array<uint8_t, kRawSectorBytes> again;
        if (read[i] && disc->read_sector(lbas[i], again)) {
            const size_t bytes = disc->track_for(lbas[i])->sector_size;
            check(std::memcmp(first[i].data(), again.data(), bytes) == 0);
        }
    }
    std::array<uint32_t, kTocWords> toc;
    disc->toc(0, toc);
    disc->toc(1, toc);
    return 0;
}
