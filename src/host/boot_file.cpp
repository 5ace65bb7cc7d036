#include "host/boot_file.h"

#include <string>

#include "engine/gdrom/disc.h"
#include "engine/mem/dc_memory.h"
#include "host/game_config.h"
#include "host/sha1.h"
#include "platform/player_file.h"

namespace korvo::host {

int load_boot_file(const GameConfig& config, gdrom::Disc* disc, std::vector<uint8_t>& image, std::FILE* err) {
    // Only a regular file is read: a folder, a pipe or a device counts as
    // no extracted file, and a pipe is never waited on. A file larger than
    // RAM cannot fit at any load address; it is refused by its size alone.
    const platform::PlayerFile file = platform::read_player_file(config.binary_path, mem::kMainRamSize);
    if (file) {
        image.assign(file.bytes.begin(), file.bytes.end());
        return kBootLoaded;
    }
    image.clear();
    if (file.failed == platform::PlayerFile::Failed::too_large) {
        std::fprintf(err, "the boot file is %llu bytes, but RAM holds only %u bytes from its load address 0x%08x\n",
                     static_cast<unsigned long long>(file.size),
                     mem::kMainRamSize - (config.load_address & (mem::kMainRamSize - 1)), config.load_address);
        return kBootSetupError;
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
