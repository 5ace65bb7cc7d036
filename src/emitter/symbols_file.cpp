/*
 * Reads symbols line by line and appends the accepted addresses to the caller's list. Blank lines
 * and # lines are skipped, while the first malformed line ends the read with an error giving its
 * number. Addresses appended before that stay in the list.
 */
#include "emitter/symbols_file.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace korvo::emitter {
namespace {

bool parse_address(const std::string& text, uint32_t& out) {
    if (text.empty()) return false;
    char* end = nullptr;
    const unsigned long long value = std::strtoull(text.c_str(), &end, 16);
    // strtoull stops at the first character that is not hex and returns its maximum on overflow,
    // so these tests catch both.
    if (*end != '\0' || value > 0xFFFFFFFFull) return false;
    out = static_cast<uint32_t>(value);
    return true;
}

}  // namespace

bool read_symbols_file(const std::filesystem::path& path, std::vector<uint32_t>& addresses,
                       std::string& error) {
    std::ifstream file(path);
    if (!file) {
        error = "cannot open symbols file " + path.string();
        return false;
    }
    std::string line;
    for (int number = 1; std::getline(file, line); ++number) {
        std::istringstream words(line);
        std::vector<std::string> fields;
        for (std::string w; words >> w;) fields.push_back(w);
        if (fields.empty() || fields[0][0] == '#') continue;
        uint32_t address = 0;
        const bool nm_line = fields.size() == 3 && fields[1].size() == 1;
        if ((fields.size() != 2 && !nm_line) || !parse_address(fields[0], address)) {
            error = path.string() + ":" + std::to_string(number) +
                    ": expected an address and a name";
            return false;
        }
        // Checked after the address is parsed, so a malformed address is an error even on a data
        // symbol's line.
        if (nm_line && fields[1] != "T" && fields[1] != "t") continue;
        addresses.push_back(address);
    }
    return true;
}

}  // namespace korvo::emitter
