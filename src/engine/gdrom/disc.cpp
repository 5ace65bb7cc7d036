/*
 * Opens a disc image by picking the reader that fits the file extension, then refuses a disc with
 * more tracks than the table of contents can list. Failures, thrown exceptions included, come back
 * as null with a message.
 */
#include <algorithm>
#include <exception>
#include <filesystem>

#include "engine/gdrom/disc.h"
#include "engine/gdrom/disc_formats.h"

namespace korvo::gdrom {

// An empty track list counts as a CD.
uint32_t layout_disc_type(const std::vector<Track>& tracks) {
    bool high_density = std::any_of(tracks.begin(), tracks.end(), [](const Track& t) {
        return t.start_lba >= kHighDensityLba;
    });
    return high_density ? kDiscTypeGdRom : kDiscTypeCd;
}

std::unique_ptr<Disc> open_disc(const std::string& path, std::string& error) {
    try {
        std::string extension = std::filesystem::path(path).extension().string();
        // Only ASCII letters are folded, so the result does not depend on the locale.
        for (char& c : extension) {
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        }
        std::unique_ptr<Disc> disc;
        if (extension == ".gdi") {
            disc = open_gdi(path, error);
        } else if (extension == ".cue") {
            disc = open_cue(path, error);
        } else if (extension == ".chd") {
            disc = open_chd(path, error);
        } else {
            error = "unsupported disc image type: " + extension;
            return nullptr;
        }
        // The table of contents has room for 99 tracks.
        if (disc && disc->tracks.size() > kMaxTracks) {
            // Returning null here also destroys the disc that was opened.
            error = "disc lists " + std::to_string(disc->tracks.size()) +
                    " tracks, more than " + std::to_string(kMaxTracks);
            return nullptr;
        }
        return disc;
    } catch (const std::exception& e) {
        error = e.what();
        return nullptr;
    }
}

}  // namespace korvo::gdrom
