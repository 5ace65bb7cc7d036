#pragma once
// How a CHD's CD and GD-ROM track metadata becomes tracks: LBAs on the disc
// and the CHD frames that hold them (2448-byte frames, tracks padded to
// groups of four frames).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/gdrom/disc.h"

namespace korvo::gdrom {

constexpr uint32_t kChdFrameBytes = 2448;

struct ChdTrackMeta {
    uint32_t track = 0;
    std::string type;
    std::string subtype;
    uint32_t frames = 0;
    uint32_t pad = 0;
    uint32_t pregap = 0;
    std::string pgtype;
    uint32_t postgap = 0;
};

struct ChdTrack {
    Track track;
    uint32_t chd_frame = 0;  // the frame that holds the track's first LBA
};

// One metadata text ("TRACK:1 TYPE:MODE1_RAW FRAMES:1000 ..."); false with
// `error` set when a number cannot be read.
bool parse_chd_track_meta(std::string_view text, ChdTrackMeta& out, std::string& error);

// Tracks in TRACK order; entries with TRACK 0 are dropped. False with `error`
// set on an unknown track type or a layout past the last LBA.
bool lay_out_chd_tracks(std::vector<ChdTrackMeta> entries, std::vector<ChdTrack>& out,
                        std::string& error);

}  // namespace korvo::gdrom
