// korvo-disc: shows what the engine sees on a disc image (tracks, layout,
// boot file, ISO9660 files) and extracts the boot file.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/gdrom/disc.h"
#include "engine/gdrom/iso9660.h"
#include "engine/gdrom/printable_name.h"

namespace {

namespace fs = std::filesystem;
using korvo::gdrom::Disc;

constexpr const char* kUsage =
    "usage: korvo-disc IMAGE [--extract-boot PATH]\n"
    "Lists the tracks and files of a disc image (.gdi, .cue or .chd).\n"
    "  --extract-boot PATH  write the boot file named in the disc's IP.BIN to PATH\n"
    "                       (into PATH under its own name when PATH is a folder)\n";

// Needs only the fields and boot_track() of the opened disc, so the track table still appears when
// the file listing fails later.
void print_tracks(const Disc& disc) {
    std::printf("image: %s\n", disc.path.c_str());
    std::printf("layout: %s (disc type 0x%02x)\n",
                disc.disc_type == korvo::gdrom::kDiscTypeGdRom ? "GD-ROM" : "CD", disc.disc_type);
    std::printf("tracks:\n  track  type   start LBA     sectors  sector size\n");
    for (const korvo::gdrom::Track& t : disc.tracks) {
        std::printf("  %5u  %-5s  %9u  %10u  %11u\n", t.number, t.data ? "data" : "audio", t.start_lba,
                    t.sector_count, t.sector_size);
    }
    const korvo::gdrom::Track* boot = disc.boot_track();
    if (boot != nullptr) {
        std::printf("boot track: %u\n", boot->number);
    } else {
        std::printf("boot track: none (no data track)\n");
    }
}

// Returns false when the listing fails, which main turns into exit status 1. Names pass through
// printable_name because they come from the disc and may hold control bytes.
bool print_files(Disc& disc) {
    std::vector<korvo::gdrom::IsoEntry> entries;
    std::string error;
    std::string log;
    const bool listed = korvo::gdrom::list_iso9660(disc, entries, &error, &log);
    // Printed before the result is tested, so log lines gathered ahead of a failure are shown too;
    // stderr keeps them out of the listing on stdout.
    std::fputs(log.c_str(), stderr);
    if (!listed) {
        std::fprintf(stderr, "disc: cannot list the file system: %s\n", error.c_str());
        return false;
    }
    std::printf("files:\n        LBA        size  path\n");
    for (const korvo::gdrom::IsoEntry& e : entries) {
        std::printf("  %9u  %10u  %s%s\n", e.lba, e.size, korvo::gdrom::printable_name(e.path).c_str(),
                    e.directory ? "/" : "");
    }
    return true;
}

// A disc without a readable boot file is reported as a plain line here and does not change the
// exit status, unlike in extract_boot_file.
void print_boot_file(Disc& disc) {
    std::vector<uint8_t> data;
    std::string name;
    std::string error;
    if (disc.read_boot_file("", data, &name, &error)) {
        std::printf("boot file: %s (%zu bytes)\n", korvo::gdrom::printable_name(name).c_str(), data.size());
    } else {
        std::printf("boot file: none (%s)\n", error.c_str());
    }
}

// Reads the boot file before opening the target, so a failed read leaves an existing file at that
// path untouched.
bool extract_boot_file(Disc& disc, fs::path target) {
    std::vector<uint8_t> data;
    std::string name;
    std::string error;
    if (!disc.read_boot_file("", data, &name, &error)) {
        std::fprintf(stderr, "disc: %s\n", error.c_str());
        return false;
    }
    std::error_code ec;
    // The error_code overload does not throw on a failed lookup: a path that does not exist yet
    // gives false and is taken as the file to create.
    if (fs::is_directory(target, ec)) {
        // Listed names are single path components, so this stays in `target`.
        target /= fs::path(name).filename();
    }
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    // Closing flushes the buffered bytes, so the test below also catches a failure that shows only
    // then, such as a full disk. A failed open ends up there as well.
    out.close();
    if (!out) {
        std::fprintf(stderr, "disc: cannot write %s\n", target.string().c_str());
        return false;
    }
    std::printf("boot file: %s (%zu bytes) written to %s\n", korvo::gdrom::printable_name(name).c_str(),
                data.size(), target.string().c_str());
    return true;
}

}  // namespace

// Exits with 0 on success, 1 when the disc cannot be opened, listed or extracted from, and 2 for a
// mistake on the command line.
int main(int argc, char** argv) {
    std::string image;
    std::string boot_target;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "-h" || arg == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        std::string mistake;
        if (arg == "--extract-boot") {
            if (i + 1 < argc) {
                // Takes the next argument whatever it looks like, so PATH may begin with a dash;
                // the increment keeps the loop from reading it again as IMAGE.
                boot_target = argv[++i];
            } else {
                mistake = "--extract-boot needs a PATH";
            }
        } else if (arg.starts_with("-")) {
            mistake = "unknown option: " + arg;
        } else if (!image.empty()) {
            mistake = "one IMAGE at a time: " + image + " and " + arg + " given";
        } else {
            image = arg;
        }
        if (!mistake.empty()) {
            std::fprintf(stderr, "%s\n%s", mistake.c_str(), kUsage);
            return 2;
        }
    }
    if (image.empty()) {
        std::fprintf(stderr, "no IMAGE given\n%s", kUsage);
        return 2;
    }

    std::string error;
    std::unique_ptr<Disc> disc = korvo::gdrom::open_disc(image, error);
    if (!disc) {
        std::fprintf(stderr, "disc: %s\n", error.c_str());
        return 1;
    }
    print_tracks(*disc);
    bool ok = print_files(*disc);
    if (!boot_target.empty()) {
        // The call stands left of && so that extraction is still tried after a failed listing,
        // while that failure keeps the exit status at 1.
        ok = extract_boot_file(*disc, boot_target) && ok;
    } else if (ok) {
        print_boot_file(*disc);
    }
    return ok ? 0 : 1;
}
