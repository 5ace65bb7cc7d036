#include "host/boot_file.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "engine/gdrom/disc.h"
#include "engine/mem/dc_memory.h"
#include "host/game_config.h"
#include "host/sha1.h"

namespace korvo::host {
namespace {

constexpr size_t kMaxBootRead = size_t{mem::kMainRamSize} + 1;

}  // namespace

int load_boot_file(const GameConfig& config, gdrom::Disc* disc, std::vector<uint8_t>& image, std::FILE* err) {
    std::error_code ec;
    std::ifstream file;
    // A folder would open and read as empty: it is no extracted file.
    if (!std::filesystem::is_directory(config.binary_path, ec)) file.open(config.binary_path, std::ios::binary);
    if (file.is_open()) {
        // One byte more than RAM holds is enough to refuse it later; a
        // device that never ends is not read to its end.
        image.resize(kMaxBootRead);
        file.read(reinterpret_cast<char*>(image.data()), static_cast<std::streamsize>(image.size()));
        if (!file.bad()) {
            image.resize(static_cast<size_t>(file.gcount()));
            return kBootLoaded;
        }
        image.clear();
    }
    if (disc == nullptr) {
        std::fprintf(err, "cannot read %s\n", config.binary_path.string().c_str());
        return kBootSetupError;
    }
    std::vector<uint8_t> bytes;
    std::string used_name;
    if (!disc->read_boot_file("", bytes, &used_name)) {
        std::fprintf(err, "disc: no boot file in the image's filesystem\n");
        return kBootSetupError;
    }
    const std::string digest = sha1(bytes.data(), bytes.size());
    if (!config.sha1_1st_read.empty() && digest != config.sha1_1st_read) {
        std::fprintf(err,
                     "disc: %s has SHA-1 %s, but this build was made from %s.\n"
                     "This is a different release or revision of the game; it cannot run here.\n",
                     used_name.c_str(), digest.c_str(), config.sha1_1st_read.c_str());
        return kBootWrongRelease;
    }
    image = std::move(bytes);
    return kBootLoaded;
}

bool boot_image_fits(uint32_t load_address, size_t size) {
    return size <= mem::kMainRamSize - (load_address & (mem::kMainRamSize - 1));
}

}  // namespace korvo::host
