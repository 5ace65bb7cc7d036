// libFuzzer target of the game configuration: any text is read without an
// escaping exception, and what is accepted keeps the rules the host and the
// translator rely on. The same text parsed twice gives the same result.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz/check.h"
#include "host/game_config.h"

namespace {

using korvo::host::GameConfig;

using korvo::fuzz::check;

bool is_id(const std::string& id) {
    for (const char c : id) {
        const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        if (!letter && c != '-' && c != '_') return false;
    }
    return true;
}

bool same(const GameConfig& a, const GameConfig& b) {
    return a.id == b.id && a.title == b.title && a.binary_path == b.binary_path && a.disc_image == b.disc_image &&
           a.load_address == b.load_address && a.link_address == b.link_address && a.entry == b.entry &&
           a.relocations.size() == b.relocations.size() && a.extra == b.extra && a.exclude == b.exclude &&
           a.symbols == b.symbols && a.hle == b.hle && a.hooks == b.hooks && a.pointers == b.pointers &&
           a.sweep == b.sweep;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    GameConfig config;
    std::string error;
    const bool ok = korvo::host::parse_game_config(text, "games/x", config, error);
    if (!ok) {
        check(!error.empty());
        return 0;
    }
    check(is_id(config.id));  // an empty id passes
    check(((config.load_address ^ config.link_address) & 0x1FFFFFFF) == 0);
    check((config.load_address & 1) == 0 && (config.entry & 1) == 0);
    check(config.config_dir == "games/x");
    for (const auto& r : config.relocations) check(r.entries.size() <= size);

    GameConfig again;
    std::string again_error;
    check(korvo::host::parse_game_config(text, "games/x", again, again_error) && same(config, again));
    return 0;
}
