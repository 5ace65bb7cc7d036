/*
 * Turns TOML text into a GameConfig. Loading first checks that the path names a regular file of
 * limited size, then hands the text to the parser, which resets the configuration and runs four
 * section readers in order until one fails. The readers share one convention: a null node means
 * the key is absent, and false means failure with the message in error. Relative paths are joined
 * to the folder of the configuration.
 */
#include "host/game_config.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <system_error>

#include <toml++/toml.h>

namespace korvo::host {
namespace {

constexpr uint64_t kU32Max = 0xFFFFFFFFu;
// A game configuration is a few kilobytes of text.
constexpr size_t kMaxConfigBytes = size_t{4} << 20;

// Used for messages, so a path that cannot be converted still yields an error text instead of an
// exception.
std::string narrow(const std::filesystem::path& path) {
    try {
        return path.string();
    } catch (const std::exception&) {
        // A name the narrow code page cannot hold: show it as UTF-8 instead.
        const std::u8string utf8 = path.u8string();
        return std::string(utf8.begin(), utf8.end());
    }
}

// "game.id" is the key "id" of the table "game"; a missing or non-table parent
// makes every key under it missing.
const toml::node* lookup(const toml::table& root, std::string_view parent, std::string_view key) {
    const toml::table* table = root.get_as<toml::table>(parent);
    return table ? table->get(key) : nullptr;
}

// Decides what an absent key means: an optional one succeeds and leaves the caller's output at its
// default, a required one fails with a message.
bool missing(std::string_view name, std::string& error, bool required) {
    if (!required) {
        return true;
    }
    error = std::string(name) + " is required";
    return false;
}

bool read_string(const toml::node* node, std::string_view name, std::string& out,
                 std::string& error, bool required) {
    if (!node) {
        return missing(name, error, required);
    }
    if (const auto* text = node->as_string()) {
        out = text->get();
        return true;
    }
    error = std::string(name) + " must be a string";
    return false;
}

// The number a node stands for as a 32-bit guest value, if it stands for one.
std::optional<uint32_t> as_u32(const toml::node& node) {
    // A boolean is accepted as a number too, so true under an integer key reads as 1.
    if (const auto* flag = node.as_boolean()) {
        return flag->get() ? 1u : 0u;
    }
    if (const auto* integer = node.as_integer()) {
        const int64_t value = integer->get();
        // 0xFFFFFFFF is still accepted; 0x100000000 and -1 are not.
        if (value >= 0 && static_cast<uint64_t>(value) <= kU32Max) {
            return static_cast<uint32_t>(value);
        }
        return std::nullopt;
    }
    if (const auto* real = node.as_floating_point()) {
        const double value = real->get();
        // A float counts if it is whole and in range: 4096.0 gives 4096, while 0.5 and inf give
        // nothing. The range test has to come before the cast, because converting an out-of-range
        // double to uint32_t is undefined.
        if (std::isfinite(value) && value == std::trunc(value) && value >= 0.0 &&
            value <= static_cast<double>(kU32Max)) {
            return static_cast<uint32_t>(value);
        }
    }
    return std::nullopt;
}

bool read_u32(const toml::node* node, std::string_view name, uint32_t& out, std::string& error,
              bool required) {
    if (!node) {
        return missing(name, error, required);
    }
    if (const auto value = as_u32(*node)) {
        out = *value;
        return true;
    }
    error = std::string(name) + " must be an unsigned 32-bit integer";
    return false;
}

// Cannot fail: a missing key, or a value that is neither a boolean nor an integer, gives the
// fallback. A non-zero integer counts as true.
bool read_flag(const toml::node* node, bool fallback) {
    if (!node) {
        return fallback;
    }
    if (const auto* flag = node->as_boolean()) {
        return flag->get();
    }
    if (const auto* integer = node->as_integer()) {
        return integer->get() != 0;
    }
    return fallback;
}

// Appends to out instead of replacing it, which read_relocation relies on to put a single entry
// first. An absent key adds nothing; after a bad element, the ones before it stay in out.
bool read_address_list(const toml::node* node, std::string_view name, std::vector<uint32_t>& out,
                       std::string& error) {
    if (!node) {
        return true;
    }
    const toml::array* array = node->as_array();
    if (!array) {
        error = std::string(name) + " must be an array of addresses";
        return false;
    }
    for (const toml::node& element : *array) {
        const auto value = as_u32(element);
        if (!value) {
            error = std::string(name) + " entries must be unsigned 32-bit integers";
            return false;
        }
        out.push_back(*value);
    }
    return true;
}

// A table key as strtoul with base 0 reads it on a platform whose unsigned
// long is 32 bits: an out-of-range magnitude saturates, a minus sign negates.
// Empty keys and keys with anything after the number are not addresses.
std::optional<uint32_t> parse_address_key(const std::string& key) {
    if (key.empty()) {
        return std::nullopt;
    }
    const char* begin = key.c_str();
    char* end = nullptr;
    // strtoull sets errno on overflow but does not clear it, so an older ERANGE would be mistaken
    // for one from this key. Base 0 takes the base from the prefix: 0x10 is 16, 010 is 8 and 10 is
    // 10.
    errno = 0;
    const unsigned long long raw = std::strtoull(begin, &end, 0);
    // Comparing with the full size also rejects a key with an embedded null character, where
    // strtoull stops early.
    if (end != begin + key.size()) {
        return std::nullopt;
    }
    // The magnitude does not fit 64 bits; it saturates with or without a minus sign.
    if (errno == ERANGE) {
        return static_cast<uint32_t>(kU32Max);
    }
    // strtoull skips leading white space and applies the sign itself, so the sign has to be found
    // again in the text.
    const char* first = begin;
    while (*first == ' ' || (*first >= '\t' && *first <= '\r')) {
        ++first;
    }
    if (*first == '-') {
        // For "-1" raw is 2^64 - 1, so the magnitude comes out as 1 and the result is 0xFFFFFFFF.
        // For "-0x100000000" the magnitude is 2^32, one too many for 32 bits, and the result
        // saturates.
        const uint64_t magnitude = 0 - static_cast<uint64_t>(raw);
        if (magnitude > kU32Max) {
            return static_cast<uint32_t>(kU32Max);
        }
        return static_cast<uint32_t>(0 - static_cast<uint32_t>(magnitude));
    }
    return raw > kU32Max ? static_cast<uint32_t>(kU32Max) : static_cast<uint32_t>(raw);
}

bool read_address_map(const toml::node* node, std::string_view name,
                      std::map<uint32_t, std::string>& out, std::string& error) {
    if (!node) {
        return true;
    }
    const toml::table* table = node->as_table();
    if (!table) {
        error = std::string(name) + " must be a table of \"0xADDRESS\" = \"name\"";
        return false;
    }
    for (auto&& [key, value] : *table) {
        // Copied into a string because strtoull needs terminated text, which a view does not
        // promise.
        const std::string key_text(key.str());
        const auto address = parse_address_key(key_text);
        const auto* label = value.as_string();
        if (!address || !label) {
            error = std::string(name) + ": key " + key_text +
                    " must be an address and the value a name";
            return false;
        }
        // 0x10 and 16 are different TOML keys but the same address, so they share one slot and the
        // one visited later wins.
        out[*address] = label->get();
    }
    return true;
}

// Compares ASCII ranges directly, so the result does not depend on the locale as isalnum would.
bool is_id_char(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
           c == '-' || c == '_';
}

bool read_relocation(const toml::table& table, Relocation& out, std::string& error) {
    if (!read_u32(table.get("source"), "relocations.source", out.source, error, true) ||
        !read_u32(table.get("size"), "relocations.size", out.size, error, true) ||
        !read_u32(table.get("dest"), "relocations.dest", out.dest, error, true)) {
        return false;
    }
    // A table may give both "entry" and "entries": the single address goes in first and the list
    // is appended to it.
    if (const toml::node* entry = table.get("entry")) {
        uint32_t address = 0;
        if (!read_u32(entry, "relocations.entry", address, error, true)) {
            return false;
        }
        out.entries.push_back(address);
    }
    if (!read_address_list(table.get("entries"), "relocations.entries", out.entries, error)) {
        return false;
    }
    out.no_fold = read_flag(table.get("no_fold"), false);
    out.overlay = read_flag(table.get("overlay"), false);
    return true;
}

bool read_game_and_disc(const toml::table& root, const std::filesystem::path& folder,
                        GameConfig& config, std::string& error) {
    std::string image;
    if (!read_string(lookup(root, "game", "id"), "game.id", config.id, error, true) ||
        !read_string(lookup(root, "game", "title"), "game.title", config.title, error, true) ||
        !read_string(lookup(root, "game", "region"), "game.region", config.region, error, false) ||
        !read_string(lookup(root, "game", "product"), "game.product", config.product, error,
                     false) ||
        !read_string(lookup(root, "disc", "sha1_1st_read"), "disc.sha1_1st_read",
                     config.sha1_1st_read, error, false) ||
        !read_string(lookup(root, "disc", "chd_sha1"), "disc.chd_sha1", config.chd_sha1, error,
                     false) ||
        !read_string(lookup(root, "disc", "image"), "disc.image", image, error, false)) {
        return false;
    }
    // An empty string is treated like a missing key and leaves disc_image unset. An absolute path
    // replaces the folder, as the path operator / does.
    if (!image.empty()) {
        config.disc_image = folder / std::filesystem::path(image);
    }
    for (const char c : config.id) {
        if (!is_id_char(c)) {
            error = "game.id must be [A-Za-z0-9_-]+";
            return false;
        }
    }
    return true;
}

bool read_binary(const toml::table& root, const std::filesystem::path& folder, GameConfig& config,
                 std::string& error) {
    std::string path;
    if (!read_string(lookup(root, "binary", "path"), "binary.path", path, error, true)) {
        return false;
    }
    config.binary_path = folder / std::filesystem::path(path);
    // The node is kept because an absent link address and an explicit 0 must be told apart: only
    // absence falls back to the load address.
    const toml::node* link = lookup(root, "binary", "link_address");
    if (!read_u32(lookup(root, "binary", "load_address"), "binary.load_address",
                  config.load_address, error, true) ||
        !read_u32(link, "binary.link_address", config.link_address, error, false) ||
        !read_u32(lookup(root, "binary", "entry"), "binary.entry", config.entry, error, true)) {
        return false;
    }
    if (!link) {
        config.link_address = config.load_address;
    }
    // The low 29 bits select the physical address. 0x8C010000 and 0xAC010000 differ by 0x20000000,
    // which the mask removes, so they pass; 0x8C010000 and 0x8C020000 differ by 0x00030000 and
    // fail.
    if (((config.load_address ^ config.link_address) & 0x1FFFFFFF) != 0) {
        error = "binary.load_address and binary.link_address must alias the same RAM";
        return false;
    }
    // SH-4 instructions are two bytes long and aligned to two. The link address needs no test of
    // its own, because the comparison above already made its lowest bit equal to that of the load
    // address.
    if ((config.load_address & 1) != 0 || (config.entry & 1) != 0) {
        error = "binary addresses must be even";
        return false;
    }
    return true;
}

bool read_relocations(const toml::table& root, GameConfig& config, std::string& error) {
    const toml::array* array = root.get_as<toml::array>("relocations");
    if (!array) {
        return true;  // absent, or not an array of tables: nothing to relocate
    }
    for (const toml::node& element : *array) {
        const toml::table* table = element.as_table();
        if (!table) {
            error = "relocations entries must be tables";
            return false;
        }
        Relocation relocation;
        if (!read_relocation(*table, relocation, error)) {
            return false;
        }
        // Added once the whole table has been read, so the list holds no half-filled relocation.
        config.relocations.push_back(std::move(relocation));
    }
    return true;
}

bool read_translation_keys(const toml::table& root, const std::filesystem::path& folder,
                           GameConfig& config, std::string& error) {
    std::string symbols;
    if (!read_address_list(lookup(root, "functions", "extra"), "functions.extra", config.extra,
                           error) ||
        !read_address_list(lookup(root, "functions", "exclude"), "functions.exclude",
                           config.exclude, error) ||
        !read_string(lookup(root, "functions", "symbols"), "functions.symbols", symbols, error,
                     false)) {
        return false;
    }
    if (!symbols.empty()) {
        config.symbols = folder / std::filesystem::path(symbols);
    }
    // Both settings are on by default, and a value of the wrong type leaves them on, where the
    // keys above would fail.
    config.pointers = read_flag(lookup(root, "functions", "pointers"), true);
    config.sweep = read_flag(lookup(root, "functions", "sweep"), true);
    // These are top-level tables whose keys are the addresses themselves, so they are taken from
    // the root directly and not through lookup.
    return read_address_map(root.get("hle"), "hle", config.hle, error) &&
           read_address_map(root.get("hooks"), "hooks", config.hooks, error);
}

}  // namespace

bool parse_game_config(std::string_view text, const std::filesystem::path& folder,
                       GameConfig& config, std::string& error) {
    toml::table root;
    try {
        root = toml::parse(text);
    } catch (const toml::parse_error& failure) {
        error = "TOML parse error: " + std::string(failure.description()) + " at line " +
                std::to_string(failure.source().begin.line);
        return false;
    }
    // Reset after the text has parsed: a syntax error leaves the caller's configuration as it was,
    // while a later error leaves it partly filled. The lists must start empty because the readers
    // append to them. The folder must not be a reference to this configuration's own config_dir,
    // which the reset clears.
    config = GameConfig{};
    config.config_dir = folder;
    return read_game_and_disc(root, folder, config, error) &&
           read_binary(root, folder, config, error) && read_relocations(root, config, error) &&
           read_translation_keys(root, folder, config, error);
}

bool load_game_config(const std::filesystem::path& path, GameConfig& config, std::string& error) {
    // Only a regular file is opened: a FIFO would block the start for ever
    // and a device such as /dev/zero never ends.
    std::error_code status_error;
    // The error_code form reports a failure without throwing. Symbolic links are followed, so a
    // link to a regular file is accepted.
    const std::filesystem::file_status status = std::filesystem::status(path, status_error);
    if (status_error || !std::filesystem::exists(status) || std::filesystem::is_directory(status)) {
        error = "cannot open " + narrow(path);
        return false;
    }
    if (!std::filesystem::is_regular_file(status)) {
        error = "cannot open " + narrow(path) + " (not a regular file)";
        return false;
    }
    std::ifstream in(path);
    if (!in) {
        error = "cannot open " + narrow(path);
        return false;
    }
    // Read one byte past the limit, so a file that grows meanwhile is caught too.
    std::string text(kMaxConfigBytes + 1, '\0');
    // Reaching the end of the file early is the normal case here and sets the stream's fail bit,
    // so gcount, not the stream state, tells how much arrived.
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<size_t>(in.gcount()));
    // Exactly 4194304 bytes still pass; the extra byte in the buffer is what reveals a longer
    // file.
    if (text.size() > kMaxConfigBytes) {
        error = narrow(path) + ": larger than " + std::to_string(kMaxConfigBytes >> 20) +
                " MB, too large for a game configuration";
        return false;
    }
    if (!parse_game_config(text, path.parent_path(), config, error)) {
        error = narrow(path) + ": " + error;
        return false;
    }
    return true;
}

}  // namespace korvo::host
