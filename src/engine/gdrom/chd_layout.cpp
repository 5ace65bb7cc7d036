/*
 * Turns the metadata texts of a CHD into a track list in two steps: parse_chd_track_meta reads one
 * text into a ChdTrackMeta, and lay_out_chd_tracks places the collected entries one after another.
 * The layout keeps two running positions, the LBA on the disc and the frame in the CHD, which
 * drift apart because of group padding, postgaps and pregaps that are not stored.
 */
#include "engine/gdrom/chd_layout.h"

#include <algorithm>
#include <optional>

namespace korvo::gdrom {
namespace {

constexpr uint64_t kLargestLba = 0xFFFFFFFF;

struct ChdType {
    std::string_view name;
    uint32_t sector_size;
};

// The track types of CD and GD-ROM CHDs and the bytes each stores per frame.
constexpr ChdType kChdTypes[] = {
    {"AUDIO", 2352},       {"MODE1_RAW", 2352}, {"MODE2_RAW", 2352},      {"MODE1", 2048},
    {"MODE2_FORM1", 2048}, {"MODE2", 2336},     {"MODE2_FORM_MIX", 2336},
};

// Decimal digits with an optional plus sign; reading stops at the first other character.
std::optional<uint32_t> parse_count(std::string_view text) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    uint64_t value = 0;
    size_t digits = 0;
    for (char c : text) {
        if (c < '0' || c > '9') break;
        value = value * 10 + static_cast<uint64_t>(c - '0');
        // Checked after each digit, so the value is below 2^32 before the next multiplication and
        // the 64-bit product cannot wrap however many digits follow.
        if (value > 0xFFFFFFFF) return std::nullopt;
        ++digits;
    }
    if (digits == 0) return std::nullopt;
    return static_cast<uint32_t>(value);
}

bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

}  // namespace

bool parse_chd_track_meta(std::string_view text, ChdTrackMeta& out, std::string& error) {
    // Resets what an earlier call left; a text without a TRACK key therefore keeps track 0, which
    // lay_out_chd_tracks drops.
    out = {};
    while (!text.empty()) {
        while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
        size_t end = 0;
        while (end < text.size() && !is_blank(text[end])) ++end;
        std::string_view word = text.substr(0, end);
        text.remove_prefix(end);

        size_t colon = word.find(':');
        if (colon == std::string_view::npos) continue;
        std::string_view key = word.substr(0, colon);
        std::string_view value = word.substr(colon + 1);
        uint32_t* number = key == "TRACK"     ? &out.track
                           : key == "FRAMES"  ? &out.frames
                           : key == "PAD"     ? &out.pad
                           : key == "PREGAP"  ? &out.pregap
                           : key == "POSTGAP" ? &out.postgap
                                              : nullptr;
        if (number != nullptr) {
            auto parsed = parse_count(value);
            if (!parsed) {
                error = "CHD track metadata has a bad number: " + std::string(word);
                return false;
            }
            *number = *parsed;
        } else if (key == "TYPE") {
            out.type = value;
        } else if (key == "SUBTYPE") {
            out.subtype = value;
        } else if (key == "PGTYPE") {
            out.pgtype = value;
        }
    }
    return true;
}

bool lay_out_chd_tracks(std::vector<ChdTrackMeta> entries, std::vector<ChdTrack>& out,
                        std::string& error) {
    out.clear();
    std::erase_if(entries, [](const ChdTrackMeta& m) { return m.track == 0; });
    std::stable_sort(entries.begin(), entries.end(),
                     [](const ChdTrackMeta& a, const ChdTrackMeta& b) { return a.track < b.track; });

    uint64_t lba = 0;
    uint64_t frame = 0;
    for (const ChdTrackMeta& m : entries) {
        const std::string track_name = "CHD track " + std::to_string(m.track);
        auto type = std::find_if(std::begin(kChdTypes), std::end(kChdTypes),
                                 [&](const ChdType& t) { return t.name == m.type; });
        if (type == std::end(kChdTypes)) {
            error = track_name + ": unsupported type " + m.type;
            return false;
        }
        // A stored pregap ('V' types) takes the first frames of the track;
        // the track itself starts after it, as the same disc's CUE sheet has it.
        const bool pregap_stored = !m.pgtype.empty() && m.pgtype.front() == 'V';
        // With lba and frame at 600, a pregap of 150 and 1000 frames, a stored pregap gives start
        // 750, CHD frame 750 and 850 sectors; one that is not stored gives start 750, CHD frame
        // 600 and 1000 sectors.
        uint64_t start = lba + m.pregap;
        uint64_t first_frame = frame + (pregap_stored ? m.pregap : 0);
        uint64_t not_served = uint64_t{m.pad} + (pregap_stored ? m.pregap : 0);
        // Pad and a stored pregap are counted in FRAMES; if they use it all up, the count is
        // clamped to 0 instead of wrapping.
        uint64_t count = m.frames > not_served ? m.frames - not_served : 0;
        // start + count is one past the last sector, so it may equal 2^32; the sums are 64-bit
        // because in 32 bits they would wrap and pass.
        if (start + count > kLargestLba + 1 || first_frame > kLargestLba) {
            error = track_name + " lies past the last LBA";
            return false;
        }
        out.push_back({{m.track, static_cast<uint32_t>(start), static_cast<uint32_t>(count),
                        type->sector_size, m.type != "AUDIO"},
                       static_cast<uint32_t>(first_frame)});
        // Only the CHD position is rounded up to a group of four: 1001 frames advance it by 1004
        // but the LBA by 1001, plus the postgap and a pregap that is not stored.
        frame += (uint64_t{m.frames} + 3) / 4 * 4;
        lba += uint64_t{m.frames} + m.postgap + (pregap_stored ? 0 : m.pregap);
    }
    if (out.empty()) {
        error = "CHD has no CD track metadata";
        return false;
    }
    return true;
}

}  // namespace korvo::gdrom
