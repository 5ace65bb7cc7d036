// libFuzzer target of texture packs: a folder tree made from the input is
// opened as a pack (the walk and the names), and every hash its names give
// is looked up (the pictures' loading, the budget of loaded pictures).
// Input: a byte for the budget (its value times 16 KB), a byte of flags (bit
// 0: the found pictures are dumped and the dump folder read back), a byte
// for the texture's size, then the tree as input-file records (see
// fuzz/input_files.h).

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "fuzz/check.h"
#include "fuzz/input_files.h"
#include "fuzz/scratch_folder.h"
#include "render/texture_pack.h"

namespace {

namespace fs = std::filesystem;
using korvo::render::TexturePack;

constexpr size_t kMaxRecords = 48;
constexpr uint64_t kBudgetStep = 16 * 1024;

using korvo::fuzz::check;

const korvo::fuzz::ScratchFolder& scratch() {
    static const korvo::fuzz::ScratchFolder folder("texture-pack-fuzz");
    return folder;
}

// Every hash a name in the tree gives, as the pack's walk would find them.
std::set<uint64_t> hashes_below(const fs::path& folder) {
    std::set<uint64_t> hashes;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        uint64_t hash = 0;
        std::error_code type_ec;
        if (it->is_regular_file(type_ec) && korvo::render::is_pack_file_name(it->path().filename().string(), hash)) {
            hashes.insert(hash);
        }
    }
    return hashes;
}

void run(const uint8_t* head, std::string_view records) {
    const fs::path pack_folder = scratch() / "pack";
    std::error_code ec;
    fs::create_directories(pack_folder, ec);
    korvo::fuzz::make_input_files(pack_folder, korvo::fuzz::read_input_files(records, kMaxRecords));

    TexturePack pack;
    pack.budget = uint64_t{head[0]} * kBudgetStep;
    std::string error;
    if (!pack.open(pack_folder, error)) return;
    const std::set<uint64_t> hashes = hashes_below(pack_folder);
    check(pack.files() == hashes.size());

    korvo::pvr::TextureInfo info;
    info.width = 8u << (head[2] & 7);
    info.height = 8u << (head[2] >> 3 & 7);
    const bool dump = (head[1] & 1) != 0;
    const fs::path dump_folder = scratch() / "dump";
    if (dump) check(pack.start_dump(dump_folder, error));
    std::set<uint64_t> found;
    for (uint64_t hash : hashes) {
        const korvo::png::Image* picture = pack.find(info, hash);
        if (picture == nullptr) continue;
        check(picture->width > 0 && picture->height > 0 &&
              picture->rgba.size() == uint64_t{picture->width} * picture->height);
        const uint32_t width = picture->width, height = picture->height;
        // A second look finds the same picture, kept or loaded again.
        const korvo::png::Image* again = pack.find(info, hash);
        check(again != nullptr && again->width == width && again->height == height);
        found.insert(hash);
        if (dump) {
            const std::vector<uint32_t> texels(size_t{info.width} * info.height, 0xFF00FF00u);
            pack.dump(info, hash, texels.data(), texels.size());
        }
    }
    uint64_t absent = 0x0123456789ABCDEF;
    while (hashes.count(absent) != 0) ++absent;
    check(pack.find(info, absent) == nullptr);
    check(found.size() + pack.load_failures == hashes.size());
    if (dump) {
        // What was dumped is a pack again, under the same hashes.
        TexturePack dumped;
        check(dumped.open(dump_folder, error));
        check(dumped.files() == pack.dumped && pack.dumped == found.size());
        for (uint64_t hash : found) check(dumped.find(info, hash) != nullptr);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    run(data, std::string_view(reinterpret_cast<const char*>(data + 3), size - 3));
    scratch().clear();
    return 0;
}
