#pragma once
// Front end for the whole image: which functions exist, where each one's
// code ends, and which addresses inside them can be resumed.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "emitter/code_image.h"
#include "emitter/function_model.h"
#include "host/game_config.h"

namespace korvo::emitter {

struct ImageModel {
    std::map<uint32_t, Function> functions;  // by start (29-bit)
};

// Discovers the functions from the configuration's translation keys (entry,
// relocation entries, extra, symbols, pointers, sweep; exclude wins) and the
// calls and transfers of the code itself.
ImageModel analyse_image(const CodeImage& image, const host::GameConfig& config,
                         const std::vector<uint32_t>& symbol_addresses);

}  // namespace korvo::emitter
