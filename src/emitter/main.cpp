// korvo_emitter: translates a game's SH-4 boot binary ahead of time into the
// C++ sources of the generated function family.
//
//   korvo_emitter --config FILE --out DIR [--binary FILE] [--parts N]

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "emitter/code_image.h"
#include "emitter/image_model.h"
#include "emitter/image_writer.h"
#include "emitter/symbols_file.h"
#include "emitter/written_literals.h"
#include "host/game_config.h"

namespace {

using namespace korvo::emitter;

constexpr const char* kUsage =
    "usage: korvo_emitter --config FILE --out DIR [--binary FILE] [--parts N]\n"
    "  --config FILE  the game's TOML (games/<id>/<id>.toml)\n"
    "  --out DIR      where decls.h, table.cpp and part_NNN.cpp are written\n"
    "  --binary FILE  the boot binary, in place of the configuration's binary.path\n"
    "  --parts N      how many part files the functions are spread over (default 8)\n";

// A path left empty means the option was not given: parse_options insists on config and out, while
// an empty binary is handed to load_code_image as it is.
struct Options {
    std::filesystem::path config;
    std::filesystem::path out;
    std::filesystem::path binary;
    int parts = 8;
};

int fail(const std::string& message) {
    std::fprintf(stderr, "korvo_emitter: %s\n", message.c_str());
    return 1;
}

// Each option takes the next argument as its value, whatever that looks like: in "--config --out"
// the path is "--out". Given twice, an option keeps its last value. On false, error holds the
// message and options may be partly filled.
bool parse_options(int argc, char** argv, Options& options, std::string& error) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Nothing follows the last argument when it is reached here, so it cannot be complete: a
        // final --out needs a value, a final --help is unknown.
        if (i + 1 >= argc) {
            error = arg == "--config" || arg == "--out" || arg == "--binary" || arg == "--parts"
                        ? arg + " needs a value"
                        : "unknown option: " + arg;
            return false;
        }
        const std::string value = argv[++i];
        if (arg == "--config") {
            options.config = value;
        } else if (arg == "--out") {
            options.out = value;
        } else if (arg == "--binary") {
            options.binary = value;
        } else if (arg == "--parts") {
            char* end = nullptr;
            const long parts = std::strtol(value.c_str(), &end, 10);
            // An empty value leaves end at the terminator too, but strtol then gives 0, which the
            // lower limit rejects. A number too large for long comes back as LONG_MAX and fails
            // the upper limit, so the cast to int loses nothing.
            if (*end != '\0' || parts < 1 || parts > 4096) {
                error = "--parts must be a number from 1 to 4096";
                return false;
            }
            options.parts = static_cast<int>(parts);
        } else {
            error = "unknown option: " + arg;
            return false;
        }
    }
    if (options.config.empty() || options.out.empty()) {
        error = "--config and --out are required";
        return false;
    }
    return true;
}

// Accepts play_2 but neither 2play nor a__b, since C++ reserves names with a double underscore.
// The casts keep bytes above 127 within the range the cctype functions accept.
bool is_identifier(const std::string& name) {
    if (name.empty() || std::isdigit(static_cast<unsigned char>(name[0]))) return false;
    for (char c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
    }
    return name.find("__") == std::string::npos;
}

std::string hex32(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08x", value);
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    std::string error;
    // A bad command line ends with status 2 and the usage text, failures after it with status 1.
    if (!parse_options(argc, argv, options, error)) {
        std::fprintf(stderr, "korvo_emitter: %s\n%s", error.c_str(), kUsage);
        return 2;
    }
    korvo::host::GameConfig config;
    if (!korvo::host::load_game_config(options.config, config, error)) return fail(error);

    CodeImage image;
    if (!load_code_image(config, options.binary, image, error)) return fail(error);

    std::vector<uint32_t> symbols;
    if (config.symbols && !read_symbols_file(*config.symbols, symbols, error)) return fail(error);

    ImageModel model = analyse_image(image, config, symbols);
    // Loads of words the code itself writes read memory; what the first
    // analysis folded from them may have been wrong, so it runs again.
    while (mark_written_literals(model, image)) model = analyse_image(image, config, symbols);

    WriteOptions write;
    write.out_dir = options.out;
    write.parts = options.parts;
    write.source_name = options.config.filename().string();
    // The hooks are all checked before write_image runs, so a wrong one stops the program first.
    // Lookups and patches use the address to_link gives, messages the one in the configuration.
    for (const auto& [address, name] : config.hooks) {
        const uint32_t start = to_link(address);
        if (!is_identifier(name)) {
            return fail(options.config.string() + ": hooks: " + name + " at " + hex32(address) +
                        " is not a function name");
        }
        // The map is keyed by start address, so an address in the middle of a function is refused
        // as well.
        if (!model.functions.count(start)) {
            return fail(options.config.string() + ": hooks: no translated function starts at " +
                        hex32(address) + " for " + name);
        }
        write.patches[start] = name;
    }
    if (!write_image(model, image, write, error)) return fail(error);

    size_t relocated = 0;
    for (const auto& [start, fn] : model.functions) relocated += fn.segment != 0;
    std::printf("korvo_emitter: %zu functions (%zu in relocated code) from %s\n", model.functions.size(),
                relocated, options.config.string().c_str());
    return 0;
}
