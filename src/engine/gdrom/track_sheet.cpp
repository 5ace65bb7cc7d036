/*
 * Turns the text of a GDI or CUE sheet into tracks with a start LBA, a sector count and a byte
 * offset into their file. Lines are taken apart by Words, whose calls consume the text from left
 * to right and so must follow the order of the columns. A GDI line states its own LBA and becomes
 * a track at once. The CUE parser has to derive LBAs: it first collects files, tracks and indexes
 * while adding up file lengths, then computes the tracks in a second loop.
 */
#include "engine/gdrom/track_sheet.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <map>
#include <string_view>

namespace korvo::gdrom {
namespace {

// Positions and counts are worked out in 64 bits and held to this bound before they are narrowed
// to the 32-bit track fields.
constexpr uint64_t kLargestLba = 0xFFFFFFFF;

bool is_blank(char c) {
    // The carriage return matters for sheets with CRLF line ends, where getline can leave it at
    // the end of the line.
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// Splits one sheet line into whitespace-separated words and file names.
class Words {
public:
    // Keeps a view, not a copy: the line must stay unchanged while this object or a word taken
    // from it is in use.
    explicit Words(std::string_view line) : rest_(line) {}

    std::string_view word() {
        skip_blanks();
        size_t end = 0;
        while (end < rest_.size() && !is_blank(rest_[end])) ++end;
        std::string_view w = rest_.substr(0, end);
        rest_.remove_prefix(end);
        return w;
    }

    // A double-quoted name (which may hold blanks) or the next word.
    std::string name() {
        skip_blanks();
        if (rest_.empty() || rest_.front() != '"') return std::string(word());
        rest_.remove_prefix(1);
        size_t close = rest_.find('"');
        std::string_view n = rest_.substr(0, close);
        // Without a closing quote the rest of the line is the name, and nothing is left for later
        // words.
        rest_.remove_prefix(close == std::string_view::npos ? rest_.size() : close + 1);
        return std::string(n);
    }

    std::string_view remainder() {
        skip_blanks();
        return rest_;
    }

private:
    void skip_blanks() {
        while (!rest_.empty() && is_blank(rest_.front())) rest_.remove_prefix(1);
    }

    std::string_view rest_;
};

// A whole word of decimal digits that fits `limit`.
std::optional<uint64_t> parse_number(std::string_view text, uint64_t limit) {
    if (text.empty()) return std::nullopt;
    uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        uint64_t digit = static_cast<uint64_t>(c - '0');
        // Tests before multiplying, so value cannot pass the limit or wrap. With limit 4294967295
        // and value 429496729, a digit 5 is accepted, but a digit 6 gives (4294967295 - 6) / 10 =
        // 429496728 and is refused.
        if (value > (limit - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

std::optional<uint32_t> parse_u32(std::string_view text) {
    auto value = parse_number(text, 0xFFFFFFFF);
    if (!value) return std::nullopt;
    return static_cast<uint32_t>(*value);
}

// Leading digits of `text`, saturating far above any real position.
uint64_t leading_digits(std::string_view text) {
    // Leaves room for the arithmetic in msf_sectors: even with its three parts at this cap the
    // result is about 4.6e15, well inside 64 bits.
    constexpr uint64_t kCap = 1'000'000'000'000;
    uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') break;
        value = std::min(kCap, value * 10 + static_cast<uint64_t>(c - '0'));
    }
    return value;
}

// mm:ss:ff as a sector count; missing parts count as 0.
uint64_t msf_sectors(std::string_view text) {
    // Parts fill from the left: 00:02:10 is 2 * 75 + 10 = 160 sectors, while a lone 02 counts as
    // minutes and gives 9000.
    std::array<uint64_t, 3> parts{};
    for (uint64_t& part : parts) {
        size_t colon = text.find(':');
        part = leading_digits(text.substr(0, colon));
        if (colon == std::string_view::npos) break;
        text.remove_prefix(colon + 1);
    }
    return (parts[0] * 60 + parts[1]) * 75 + parts[2];
}

std::string upper(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return out;
}

std::string join(const std::string& folder, const std::string& name) {
    if (folder.empty()) return name;
    return (std::filesystem::path(folder) / name).string();
}

bool next_line(std::istream& sheet, std::string& line, bool& first) {
    if (!std::getline(sheet, line)) return false;
    // A UTF-8 byte order mark would otherwise stick to the first word and hide a FILE command
    // there.
    if (first && line.starts_with("\xEF\xBB\xBF")) line.erase(0, 3);
    first = false;
    return true;
}

struct CueMode {
    std::string_view name;
    uint32_t sector_size;
    bool data;
};

constexpr CueMode kCueModes[] = {
    {"AUDIO", 2352, false},     {"MODE1/2048", 2048, true}, {"MODE1/2352", 2352, true},
    {"MODE2/2048", 2048, true}, {"MODE2/2336", 2336, true}, {"MODE2/2352", 2352, true},
    {"CDI/2336", 2336, true},   {"CDI/2352", 2352, true},
};

const CueMode* find_cue_mode(std::string_view mode) {
    std::string key = upper(mode);
    for (const CueMode& m : kCueModes) {
        if (m.name == key) return &m;
    }
    return nullptr;
}

}  // namespace

bool parse_gdi_sheet(std::istream& sheet, const std::string& folder, const FileSizeOf& size_of,
                     std::vector<SheetTrack>& out, std::string& error) {
    out.clear();
    std::string line;
    bool first = true;
    if (!next_line(sheet, line, first)) {
        error = "empty GDI";
        return false;
    }
    // The first line holds the track count, which the track lines make redundant.
    while (next_line(sheet, line, first)) {
        Words words(line);
        auto number = parse_u32(words.word());
        auto lba = parse_u32(words.word());
        auto type = parse_u32(words.word());
        auto size = parse_u32(words.word());
        // Blank lines and lines without four leading numbers are passed over, not treated as
        // errors.
        if (!number || !lba || !type || !size) continue;
        std::string file = join(folder, words.name());
        uint64_t offset = parse_number(words.word(), ~uint64_t{0}).value_or(0);

        auto file_size = size_of(file);
        if (!file_size) {
            error = "GDI track file missing: " + file;
            return false;
        }
        std::string track_name = "GDI track " + std::to_string(*number);
        if (!is_served_sector_size(*size)) {
            error = track_name + ": unsupported sector size " + std::to_string(*size);
            return false;
        }
        // Keeps the unsigned subtraction below from wrapping; an offset exactly at the end passes
        // and gives a track of 0 sectors.
        if (offset > *file_size) {
            error = track_name + ": offset " + std::to_string(offset) + " is past the end of " + file;
            return false;
        }
        // Rounds down, so a partial sector at the end is dropped: 5000 bytes at 2352 give 2
        // sectors.
        uint64_t count = std::min<uint64_t>((*file_size - offset) / *size, kLargestLba);
        out.push_back({{*number, *lba, static_cast<uint32_t>(count), *size, *type == 4}, file, offset});
    }
    if (out.empty()) {
        error = "GDI lists no tracks";
        return false;
    }
    return true;
}

bool parse_cue_sheet(std::istream& sheet, const std::string& folder, const FileSizeOf& size_of,
                     std::vector<SheetTrack>& out, std::string& error) {
    struct CueFile {
        std::string path;
        uint64_t size = 0;
        uint64_t base_lba = 0;
        uint32_t sector_size = 0;  // of its tracks; 0 until one is listed
    };
    struct CueTrack {
        uint32_t number;
        bool data;
        uint32_t sector_size;
        // An index into files, since a pointer could dangle when the vector grows.
        size_t file;
    };
    std::vector<CueFile> files;
    std::vector<CueTrack> cue_tracks;
    std::map<uint32_t, uint64_t> index01;
    uint64_t running_lba = 0;
    bool file_pending = false;  // the current file's sectors are not yet counted

    // The running LBA moves past a file once its sector size is known.
    auto settle_file = [&] {
        if (!file_pending) return;
        const CueFile& f = files.back();
        // 2352 stands in only for a file that has no TRACK line by the time it is settled.
        running_lba += f.size / (f.sector_size != 0 ? f.sector_size : 2352);
        file_pending = false;
    };

    out.clear();
    std::string line;
    bool first = true;
    while (next_line(sheet, line, first)) {
        Words words(line);
        std::string command = upper(words.word());
        if (command == "FILE") {
            // The previous file must be counted first, because running_lba becomes the base of the
            // new one: after a file of 1411200 bytes at 2352, the next starts 600 sectors later.
            settle_file();
            std::string path = join(folder, words.name());
            auto size = size_of(path);
            if (!size) {
                error = "cue track file missing: " + path;
                return false;
            }
            files.push_back({path, *size, running_lba, 0});
            file_pending = true;
        } else if (command == "TRACK") {
            if (files.empty()) {
                error = "cue TRACK before any FILE";
                return false;
            }
            std::string_view number_text = words.word();
            auto number = parse_u32(number_text);
            if (!number) {
                error = "cue track number unreadable: " + std::string(number_text);
                return false;
            }
            std::string_view mode_text = words.word();
            const CueMode* mode = find_cue_mode(mode_text);
            if (mode == nullptr) {
                error = "cue track " + std::to_string(*number) + ": unsupported mode " +
                        std::string(mode_text);
                return false;
            }
            CueFile& file = files.back();
            // settle_file divides a file's length by one sector size, so the tracks of a file must
            // agree on it.
            if (file.sector_size != 0 && file.sector_size != mode->sector_size) {
                error = "cue file mixes sector sizes: " + file.path;
                return false;
            }
            file.sector_size = mode->sector_size;
            cue_tracks.push_back({*number, mode->data, mode->sector_size, files.size() - 1});
        } else if (command == "INDEX") {
            if (cue_tracks.empty()) continue;
            // Indexes other than 1 are ignored; an unreadable number is an empty optional, which
            // also differs from 1.
            if (parse_number(words.word(), 0xFFFFFFFF) != 1u) continue;
            index01[cue_tracks.back().number] = msf_sectors(words.word());
        } else if (command == "REM") {
            if (words.remainder().find("HIGH-DENSITY AREA") != std::string_view::npos) {
                // Settling first clears file_pending; otherwise the earlier file's length would be
                // added on top of the high-density start at the next FILE.
                settle_file();
                running_lba = kHighDensityLba;
            }
        }
    }
    if (cue_tracks.empty()) {
        error = "cue lists no tracks";
        return false;
    }

    for (const CueTrack& t : cue_tracks) {
        const CueFile& file = files[t.file];
        auto found = index01.find(t.number);
        // A track without INDEX 01 starts at the beginning of its file.
        uint64_t index = found == index01.end() ? 0 : found->second;
        std::string track_name = "cue track " + std::to_string(t.number);
        // Comparing in sectors before multiplying keeps index * sector_size within the file size,
        // so neither that product nor the subtraction below can wrap.
        if (index > file.size / t.sector_size) {
            error = track_name + ": INDEX 01 is past the end of " + file.path;
            return false;
        }
        // The index counts from the start of the file: 00:02:00 in a file based at LBA 600 gives
        // 750.
        uint64_t start = file.base_lba + index;
        if (start > kLargestLba) {
            error = track_name + " starts past the last LBA";
            return false;
        }
        uint64_t offset = index * t.sector_size;
        uint64_t count = std::min<uint64_t>((file.size - offset) / t.sector_size, kLargestLba);
        out.push_back({{t.number, static_cast<uint32_t>(start), static_cast<uint32_t>(count),
                        t.sector_size, t.data},
                       file.path,
                       offset});
    }
    return true;
}

}  // namespace korvo::gdrom
