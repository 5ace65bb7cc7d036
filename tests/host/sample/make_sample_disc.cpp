// Makes the sample program's disc in three forms (GDI, CUE, CHD) and the
// configuration the host runs it with:
//
//   korvo_make_sample_disc BOOT_FILE OUT_DIR
//
// The disc is a GD-ROM layout: a data track and an audio track in the
// single-density area, and at LBA 45000 a file system with IP.BIN naming
// 1ST_READ.BIN (the sample program) and DATA.BIN (a pattern it reads).

#include <cstdio>
#include <filesystem>
#include <string>

#include "engine/gdrom/disc_fixture.h"
#include "host/sha1.h"

namespace fixture = korvo::gdrom::fixture;
namespace fs = std::filesystem;

namespace {

// Builds the disc from a boot file in one pass: an ISO file system from a temporary folder, three
// raw track files, the GDI and CUE sheets that describe them, a CHD when the tool for it is
// present, and last the host's configuration. The order matters, since the CHD is made from the
// finished GDI and its tracks. The configuration carries the SHA-1 of the same bytes that went
// into 1ST_READ.BIN.
constexpr uint32_t kDataBytes = 5 * 2048 + 100;

// Load and link addresses name the same memory: 0x8C010000 without its top three bits is
// 0x0C010000. The folder in the binary path is one this program does not create.
void write_config(const fs::path& out, const std::string& sha1) {
    fixture::write_text(out / "sample.toml",
                        "# The sample program as the host runs it, made by the build: the boot\n"
                        "# file comes off the disc and must be this build's.\n"
                        "[game]\n"
                        "id = \"korvo_sample\"\n"
                        "title = \"Korvo sample program\"\n"
                        "region = \"USA\"\n\n"
                        "[disc]\n"
                        "image = \"disc.gdi\"\n"
                        "sha1_1st_read = \"" + sha1 + "\"\n\n"
                        "[binary]\n"
                        "path = \"not-extracted/1ST_READ.BIN\"\n"
                        "load_address = 0x8C010000\n"
                        "link_address = 0x0C010000\n"
                        "entry = 0x0C010000\n");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: korvo_make_sample_disc BOOT_FILE OUT_DIR\n");
        return 2;
    }
    const fs::path out = argv[2];
    fs::create_directories(out);
    const fixture::Bytes boot = fixture::read_file(argv[1]);
    // A missing boot file and an empty one both end here.
    if (boot.empty()) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    if (!fixture::have_iso_tool()) {
        std::fprintf(stderr, "no genisoimage or xorriso: the sample disc is not made\n");
        return 1;
    }
    const fs::path tree = out / "tree";
    // Clears what an interrupted run may have left, which would otherwise end up in the file
    // system.
    fs::remove_all(tree);
    fixture::write_file(tree / "1ST_READ.BIN", boot);
    // The size, 10,340 bytes, is no multiple of 2048, so the sample program has to round up and
    // read 6 sectors.
    fixture::write_file(tree / "DATA.BIN", fixture::pattern(kDataBytes, 7));
    const fixture::Bytes iso = fixture::make_iso(tree, fixture::ip_bin("1ST_READ.BIN"),
                                                 korvo::gdrom::kHighDensityLba + korvo::gdrom::kFadOffset, out);
    fs::remove_all(tree);

    fixture::Bytes track1;
    // Each sector gets a different pattern, so sectors can be told apart. The 300 sectors plus a
    // gap of 150 put track 2 at LBA 450, as the GDI sheet says.
    for (uint32_t lba = 0; lba < 300; ++lba) {
        const fixture::Bytes raw = fixture::mode1_raw_sector(lba, fixture::pattern(2048, 100 + lba));
        track1.insert(track1.end(), raw.begin(), raw.end());
    }
    fixture::write_file(out / "track01.bin", track1);
    fixture::Bytes audio(200 * 2352, 0);
    fixture::write_file(out / "track02.raw", audio);
    // The CUE sheet keeps the gap inside the file: 150 sectors at 75 a second are the 00:02:00 of
    // INDEX 01. The GDI sheet gives absolute LBAs and uses the file without it.
    audio.insert(audio.begin(), 150 * 2352, 0);
    fixture::write_file(out / "track02-pregap.raw", audio);
    fixture::write_file(out / "track03.bin", fixture::to_raw_track(iso, korvo::gdrom::kHighDensityLba));
    fixture::write_text(out / "disc.gdi",
                        "3\n"
                        "1 0 4 2352 track01.bin 0\n"
                        "2 450 0 2352 track02.raw 0\n"
                        "3 45000 4 2352 track03.bin 0\n");
    fixture::write_text(out / "disc.cue",
                        "REM SINGLE-DENSITY AREA\n"
                        "FILE \"track01.bin\" BINARY\n"
                        "  TRACK 01 MODE1/2352\n"
                        "    INDEX 01 00:00:00\n"
                        "FILE \"track02-pregap.raw\" BINARY\n"
                        "  TRACK 02 AUDIO\n"
                        "    INDEX 00 00:00:00\n"
                        "    INDEX 01 00:02:00\n"
                        "REM HIGH-DENSITY AREA\n"
                        "FILE \"track03.bin\" BINARY\n"
                        "  TRACK 03 MODE1/2352\n"
                        "    INDEX 01 00:00:00\n");
    // Without chdman the CHD is left out and the run still succeeds; only a failed conversion is
    // an error.
    if (fixture::have_chdman() && !fixture::make_chd(out / "disc.gdi", out / "disc.chd")) {
        std::fprintf(stderr, "chdman could not make %s\n", (out / "disc.chd").string().c_str());
        return 1;
    }
    write_config(out, korvo::host::sha1(boot.data(), boot.size()));
    return 0;
}
