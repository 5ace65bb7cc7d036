#pragma once
// The game configuration: one TOML file that names the game, the release the
// build was made from, the boot file with its addresses, and the settings the
// ahead-of-time translator used. The host reads part of it at run time; the
// translator reads all of it.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvo::host {

// Image code that the game copies elsewhere and runs there.
struct Relocation {
    uint32_t source = 0;            // where the code lies in the image (link space)
    uint32_t size = 0;              // bytes copied
    uint32_t dest = 0;              // where the copy runs
    std::vector<uint32_t> entries;  // function entries in the copy
    bool no_fold = false;
    bool overlay = false;
};

struct GameConfig {
    std::filesystem::path config_dir;  // folder of the configuration file
    std::string id;
    std::string title;
    std::string region;
    std::string product;
    std::string sha1_1st_read;  // expected boot-file SHA-1, lower-case hex; empty: no check
    std::string chd_sha1;
    std::optional<std::filesystem::path> disc_image;
    std::filesystem::path binary_path;
    uint32_t load_address = 0;
    uint32_t link_address = 0;  // same RAM as load_address, possibly another mirror
    uint32_t entry = 0;
    std::vector<Relocation> relocations;
    std::vector<uint32_t> extra;
    std::vector<uint32_t> exclude;
    std::optional<std::filesystem::path> symbols;
    bool pointers = true;
    bool sweep = true;
    std::map<uint32_t, std::string> hle;
    std::map<uint32_t, std::string> hooks;
};

// Reads the file at path into config. On failure error holds one line:
// "cannot open <path>", or "<path>: <what is wrong>".
bool load_game_config(const std::filesystem::path& path, GameConfig& config, std::string& error);

// Parses TOML text; relative paths in it are taken from folder. Stops at the
// first problem, leaving its message (without a path prefix) in error.
bool parse_game_config(std::string_view text, const std::filesystem::path& folder,
                       GameConfig& config, std::string& error);

}  // namespace korvo::host
