// CHD images through libchdr: sectors are cut out of one decompressed hunk,
// which stays cached so sequential reads decompress each hunk once.

#include <libchdr/chd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "engine/gdrom/chd_layout.h"
#include "engine/gdrom/disc_formats.h"

namespace korvo::gdrom {
namespace {

constexpr uint32_t kNoHunk = 0xFFFFFFFF;
constexpr uint32_t kMaxHunkBytes = 16 * 1024 * 1024;
constexpr uint32_t kMetadataBytes = 511;
// A GD-ROM holds about 1.3 GB of CD frames.
constexpr uint64_t kMaxLogicalBytes = uint64_t{2} << 30;
constexpr uint64_t kMapHeaderBytes = 16;
// A disc's metadata is a track entry per track and a few more.
constexpr uint32_t kMaxMetadataEntries = 256;
constexpr uint64_t kMetadataHeaderBytes = 16;
constexpr uint32_t kFirstCdVersion = 3;
constexpr uint32_t kLastVersion = 5;
constexpr size_t kV5HeaderBytes = 124;

uint64_t big_endian(const uint8_t* p, size_t bytes) {
    uint64_t value = 0;
    for (size_t i = 0; i < bytes; ++i) value = value << 8 | p[i];
    return value;
}

// CD metadata first, then GD-ROM metadata; every entry of every tag is used.
constexpr uint32_t kTrackTags[] = {
    CDROM_TRACK_METADATA_TAG,
    CDROM_TRACK_METADATA2_TAG,
    GDROM_OLD_METADATA_TAG,
    GDROM_TRACK_METADATA_TAG,
};

class ChdDisc final : public Disc {
public:
    ~ChdDisc() override {
        if (handle_ != nullptr) chd_close(handle_);
    }

    bool open(std::string& error) {
        if (!check_header(error)) return false;
        chd_error code = chd_open(path.c_str(), CHD_OPEN_READ, nullptr, &handle_);
        if (code != CHDERR_NONE) {
            handle_ = nullptr;
            error = std::string("chd_open: ") + chd_error_string(code);
            return false;
        }
        hunk_bytes_ = chd_get_header(handle_)->hunkbytes;
        frames_per_hunk_ = hunk_bytes_ / kChdFrameBytes;
        hunk_.assign(hunk_bytes_, 0);

        std::vector<ChdTrackMeta> entries;
        if (!read_track_metadata(entries, error)) return false;
        if (!lay_out_chd_tracks(std::move(entries), chd_tracks_, error)) return false;
        for (const ChdTrack& t : chd_tracks_) tracks.push_back(t.track);
        disc_type = layout_disc_type(tracks);
        return true;
    }

    bool read_sector(uint32_t lba, RawSector out) override {
        auto found = std::find_if(chd_tracks_.begin(), chd_tracks_.end(),
                                  [lba](const ChdTrack& t) { return t.track.holds(lba); });
        if (found == chd_tracks_.end()) return false;
        const Track& t = found->track;
        const uint32_t frame = lba - t.start_lba + found->chd_frame;
        const uint32_t hunk = frame / frames_per_hunk_;
        if (hunk != cached_hunk_) {
            // A failed read may have written part of the buffer: it no
            // longer holds the hunk it held.
            cached_hunk_ = kNoHunk;
            if (chd_read(handle_, hunk, hunk_.data()) != CHDERR_NONE) return false;
            cached_hunk_ = hunk;
        }
        std::memcpy(out.data(), hunk_.data() + (frame % frames_per_hunk_) * kChdFrameBytes, t.sector_size);
        // CHDs store audio samples big-endian.
        if (!t.data) {
            for (uint32_t i = 0; i + 1 < t.sector_size; i += 2) std::swap(out[i], out[i + 1]);
        }
        return true;
    }

private:
    // libchdr sizes its hunk buffers and its hunk map from the header while
    // it opens the file, before we could look: a header asking for
    // gigabytes is refused first. The header is read here, not with
    // chd_read_header, which guesses a version 3 or 4 header's unit size
    // from a file record it never filled in.
    bool check_header(std::string& error) const {
        std::ifstream in(path, std::ios::binary);
        uint8_t head[kV5HeaderBytes] = {};
        in.read(reinterpret_cast<char*>(head), sizeof head);
        // Anything else is no CHD, or one libchdr refuses: chd_open says which.
        if (in.gcount() < 16 || std::memcmp(head, "MComprHD", 8) != 0) return true;
        const uint32_t version = static_cast<uint32_t>(big_endian(head + 12, 4));
        if (version > kLastVersion) return true;
        if (version < kFirstCdVersion) {
            // Versions 1 and 2 held hard disks only; libchdr divides by a
            // field of theirs that a damaged header leaves zero.
            error = "CHD version " + std::to_string(version) + " holds no CD";
            return false;
        }
        const bool v5 = version == kLastVersion;
        const uint64_t logical = big_endian(head + (v5 ? 32 : 28), 8);
        const uint64_t hunk_bytes = big_endian(head + (v5 ? 56 : version == 4 ? 44 : 76), 4);
        const uint64_t map = v5 ? big_endian(head + 40, 8) : 0;
        const uint64_t metadata = big_endian(head + (v5 ? 48 : 36), 8);
        const bool compressed = big_endian(head + (v5 ? 16 : 20), 4) != 0;
        // libchdr keeps one state per codec: named twice, it is set up and
        // freed twice.
        for (size_t i = 0; v5 && i < 4; ++i) {
            for (size_t j = i + 1; j < 4; ++j) {
                const uint64_t codec = big_endian(head + 16 + 4 * i, 4);
                if (codec != 0 && codec == big_endian(head + 16 + 4 * j, 4)) {
                    error = "CHD names one codec twice";
                    return false;
                }
            }
        }
        if (hunk_bytes < kChdFrameBytes) {
            error = "CHD hunk smaller than one CD frame";
            return false;
        }
        if (hunk_bytes > kMaxHunkBytes) {
            error = "CHD hunk too large: " + std::to_string(hunk_bytes) + " bytes";
            return false;
        }
        const uint64_t hunks = v5 ? (logical + hunk_bytes - 1) / hunk_bytes : big_endian(head + 24, 4);
        if (logical > kMaxLogicalBytes || hunks * hunk_bytes > kMaxLogicalBytes + hunk_bytes) {
            error = "CHD too large for a disc: " + std::to_string(logical) + " bytes";
            return false;
        }
        if (!check_metadata_chain(metadata, error)) return false;
        // A compressed map is allocated at the length its own first four
        // bytes give: that much must follow in the file.
        if (v5 && compressed) {
            uint8_t length[4] = {};
            in.clear();
            in.seekg(static_cast<std::streamoff>(std::min<uint64_t>(map, INT64_MAX)));
            in.read(reinterpret_cast<char*>(length), sizeof length);
            std::error_code size_error;
            const uint64_t file_bytes = std::filesystem::file_size(path, size_error);
            if (!in || size_error || map > file_bytes ||
                big_endian(length, 4) + kMapHeaderBytes > file_bytes - map) {
                error = "CHD hunk map runs past the end of the file";
                return false;
            }
        }
        return true;
    }

    // libchdr follows the metadata chain from its start for every entry it
    // looks up: a chain that loops would keep it reading for ever. A link
    // past 2^63 is a negative position to libchdr's seek, which fails and
    // leaves libchdr reading wherever its file stood; a link past the end
    // ends the chain there as it does libchdr's.
    bool check_metadata_chain(uint64_t entry, std::string& error) const {
        std::ifstream in(path, std::ios::binary);
        for (uint32_t count = 0; entry != 0; ++count) {
            if (entry > static_cast<uint64_t>(INT64_MAX)) {
                error = "CHD metadata link outside the file";
                return false;
            }
            uint8_t raw[kMetadataHeaderBytes];
            in.clear();
            in.seekg(static_cast<std::streamoff>(entry));
            if (!in.read(reinterpret_cast<char*>(raw), sizeof raw)) return true;
            if (count == kMaxMetadataEntries) {
                error = "CHD metadata has no end (more than " + std::to_string(kMaxMetadataEntries) + " entries)";
                return false;
            }
            entry = big_endian(raw + 8, 8);
        }
        return true;
    }

    bool read_track_metadata(std::vector<ChdTrackMeta>& entries, std::string& error) {
        for (uint32_t tag : kTrackTags) {
            for (uint32_t index = 0;; ++index) {
                char text[kMetadataBytes + 1] = {};
                uint32_t length = 0;
                uint32_t result_tag = 0;
                uint8_t flags = 0;
                if (chd_get_metadata(handle_, tag, index, text, kMetadataBytes, &length, &result_tag,
                                     &flags) != CHDERR_NONE) {
                    break;
                }
                ChdTrackMeta meta;
                // The text ends at its first zero byte; the buffer keeps one.
                if (!parse_chd_track_meta(text, meta, error)) return false;
                if (meta.track == 0) continue;
                entries.push_back(std::move(meta));
                if (entries.size() > kMaxTracks) {
                    error = "CHD lists more than " + std::to_string(kMaxTracks) + " tracks";
                    return false;
                }
            }
        }
        return true;
    }

    chd_file* handle_ = nullptr;
    uint32_t hunk_bytes_ = 0;
    uint32_t frames_per_hunk_ = 0;
    uint32_t cached_hunk_ = kNoHunk;
    std::vector<uint8_t> hunk_;
    std::vector<ChdTrack> chd_tracks_;  // in TRACK order, parallel to `tracks`
};

}  // namespace

std::unique_ptr<Disc> open_chd(const std::string& path, std::string& error) {
    auto disc = std::make_unique<ChdDisc>();
    disc->path = path;
    if (!disc->open(error)) return nullptr;
    return disc;
}

}  // namespace korvo::gdrom
