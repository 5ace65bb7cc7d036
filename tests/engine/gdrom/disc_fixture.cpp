/*
 * Builds the discs that the tests read, on disk or in memory. On disk, make_gd_image writes a file
 * tree, make_iso has an outside program turn it into a file system through run, and the result is
 * wrapped in raw sectors and described by a GDI and a CUE sheet. In memory, MemoryDisc serves
 * sectors filled by put_user_data or by the hand-made ISO9660 helpers. Contents come from pattern,
 * so a test can rebuild the expected bytes from a seed. Check have_iso_tool before make_iso or
 * make_gd_image, which throw without a tool.
 */
#include "disc_fixture.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>

extern char** environ;

namespace korvo::gdrom::fixture {
namespace {

// These paths come from the build; an empty one means the tool was not found, which is what the
// have_ functions test.
const std::string kGenisoimage = KORVO_TEST_GENISOIMAGE;
const std::string kXorriso = KORVO_TEST_XORRISO;
const std::string kChdman = KORVO_TEST_CHDMAN;

// Packs two decimal digits into one byte, so 45 becomes 0x45. The value must be below 100.
uint8_t bcd(uint32_t value) {
    return static_cast<uint8_t>(value / 10 * 16 + value % 10);
}

}  // namespace

TempDir::TempDir() {
    std::string pattern = (fs::temp_directory_path() / "korvo-disc-XXXXXX").string();
    // mkdtemp replaces the X's in place, so it needs a writable buffer, and the string then holds
    // the real folder name.
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    fs::remove_all(path_, ec);
}

void write_file(const fs::path& path, std::span<const uint8_t> bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // A failed open also sets the stream's fail state, so this catches it as well.
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

void write_text(const fs::path& path, const std::string& text) {
    write_file(path, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

// A file that cannot be opened gives an empty result, not an exception.
Bytes read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Bytes pattern(size_t size, uint32_t seed) {
    Bytes out(size);
    // The multiplier is odd, so two different seeds never start from the same state.
    uint32_t x = seed * 2654435761u + 12345;
    for (uint8_t& b : out) {
        x = x * 1103515245u + 12345u;
        // The low bits of such a generator repeat after short periods, so the byte is taken from
        // bits 16 to 23.
        b = static_cast<uint8_t>(x >> 16);
    }
    return out;
}

Bytes mode1_raw_sector(uint32_t lba, std::span<const uint8_t> user_data) {
    Bytes raw(2352, 0);
    // The sync mark is 00, ten FF bytes, 00; the zero fill already supplies both ends.
    std::fill_n(raw.begin() + 1, 10, uint8_t{0xFF});
    const uint32_t fad = lba + kFadOffset;
    // Minute, second and frame, at 75 frames a second. With an offset of 150, LBA 45000 is FAD
    // 45150, or 10:02:00, stored as 0x10 0x02 0x00.
    raw[12] = bcd(fad / 4500);
    raw[13] = bcd(fad / 75 % 60);
    raw[14] = bcd(fad % 75);
    raw[15] = 1;
    std::copy_n(user_data.begin(), std::min<size_t>(user_data.size(), kUserDataBytes), raw.begin() + 16);
    return raw;
}

Bytes to_raw_track(std::span<const uint8_t> image, uint32_t lba) {
    Bytes out;
    // The address advances with each 2048-byte step, so every header matches its place on the
    // disc. A short last piece is zero-padded by mode1_raw_sector.
    for (size_t off = 0; off < image.size(); off += kUserDataBytes, ++lba) {
        Bytes raw = mode1_raw_sector(lba, image.subspan(off, std::min(kUserDataBytes, image.size() - off)));
        out.insert(out.end(), raw.begin(), raw.end());
    }
    return out;
}

Bytes ip_bin(const std::string& boot_name) {
    // 0x8000 bytes are 16 sectors of 2048, the whole system area ahead of the volume descriptor.
    Bytes out(0x8000, 0);
    const std::string hardware = "SEGA SEGAKATANA ";
    std::copy(hardware.begin(), hardware.end(), out.begin());
    std::string name = boot_name;
    // The name field is 16 bytes wide: resize pads a shorter name and cuts a longer one.
    name.resize(16, ' ');
    std::copy(name.begin(), name.end(), out.begin() + 0x60);
    return out;
}

// Returns -1 when the pipe or the start fails or a signal ends the program; `output` is left alone
// if nothing was started. argv[0] must be a path, as posix_spawn does not search PATH.
int run(const std::vector<std::string>& argv, std::string* output) {
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 2);
    posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    int spawned = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must drop its own write end, or the read loop below would never see the end of
    // the output.
    close(pipe_fds[1]);
    std::string text;
    char buffer[4096];
    ssize_t n = 0;
    while ((n = read(pipe_fds[0], buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(n));
    close(pipe_fds[0]);
    if (spawned != 0) return -1;
    int status = 0;
    // Waiting comes after the pipe is drained; a child blocked on a full pipe would otherwise
    // never exit.
    waitpid(pid, &status, 0);
    if (output != nullptr) *output = text;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool have_iso_tool() {
    return !kGenisoimage.empty() || !kXorriso.empty();
}

bool have_chdman() {
    return !kChdman.empty();
}

const std::string& chdman_path() {
    return kChdman;
}

// The work files have fixed names, so calls running at the same time need separate `work` folders,
// and `work` must lie outside `tree` or they would land in the image.
Bytes make_iso(const fs::path& tree, std::span<const uint8_t> system_area, uint32_t first_sector,
               const fs::path& work) {
    const fs::path area = work / "system-area.bin";
    const fs::path iso = work / "image.iso";
    write_file(area, system_area);
    std::vector<std::string> argv;
    if (!kGenisoimage.empty()) {
        argv = {kGenisoimage};
    } else {
        argv = {kXorriso, "-as", "mkisofs"};
    }
    argv.insert(argv.end(), {"-quiet", "-V", "KORVO_TEST", "-G", area.string(), "-o", iso.string()});
    // The second number of -C is the sector the image will start at, and the writer adds it to the
    // extents it records.
    if (first_sector != 0) argv.insert(argv.end(), {"-C", "0," + std::to_string(first_sector)});
    argv.push_back(tree.string());
    std::string output;
    if (run(argv, &output) != 0) throw std::runtime_error("ISO9660 image not made: " + output);
    Bytes image = read_file(iso);
    fs::remove(iso);
    fs::remove(area);
    return image;
}

bool make_chd(const fs::path& sheet, const fs::path& chd) {
    return run({kChdman, "createcd", "-i", sheet.string(), "-o", chd.string(), "-f"}) == 0 && fs::exists(chd);
}

GdImage make_gd_image(const fs::path& folder) {
    GdImage image;
    image.files = {
        {"1ST_READ.BIN", pattern(5000, 1)},
        {"DATA/FILE.BIN", pattern(12000, 2)},
        {"DATA/SUB/DEEP.BIN", pattern(100, 3)},
    };
    const fs::path tree = folder / "tree";
    for (const auto& [name, bytes] : image.files) write_file(tree / name, bytes);
    // The file system records frame addresses, so the offset is added here. Track 3 below is given
    // the plain LBA because mode1_raw_sector adds the offset itself.
    Bytes iso = make_iso(tree, ip_bin("1ST_READ.BIN"), kHighDensityLba + kFadOffset, folder);
    fs::remove_all(tree);

    Bytes track1;
    for (uint32_t lba = 0; lba < 300; ++lba) {
        // Seeds 100 to 399 give each sector its own contents, apart from the files' seeds 1 to 3
        // and the audio's 4.
        Bytes raw = mode1_raw_sector(lba, pattern(kUserDataBytes, 100 + lba));
        track1.insert(track1.end(), raw.begin(), raw.end());
    }
    write_file(folder / "track01.bin", track1);
    // chdman reads GDI track files from their start, so the GDI's audio file
    // holds the track alone; the CUE's holds the 150-sector pregap before it.
    Bytes audio = pattern(200 * 2352, 4);
    write_file(folder / "track02.raw", audio);
    audio.insert(audio.begin(), 150 * 2352, 0);
    write_file(folder / "track02-pregap.raw", audio);
    write_file(folder / "track03.bin", to_raw_track(iso, kHighDensityLba));

    image.gdi = folder / "disc.gdi";
    // After the track count, each row gives number, start LBA, type (4 data, 0 audio), sector
    // size, file and offset. Track 2 starts at 450: 300 sectors of track 1 plus the 150 of pregap.
    write_text(image.gdi,
               "3\n"
               "1 0 4 2352 track01.bin 0\n"
               "2 450 0 2352 track02.raw 0\n"
               "3 45000 4 2352 track03.bin 0\n");
    image.cue = folder / "disc.cue";
    // INDEX times count from the start of each file, so 00:02:00 is 2 x 75 = 150 sectors, the
    // length of the zeros put before the audio.
    write_text(image.cue,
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
    return image;
}

// A read needs both a track covering `lba` and stored bytes. On failure `out` is untouched; on
// success bytes beyond the stored data or the track's sector size are zero.
bool MemoryDisc::read_sector(uint32_t lba, RawSector out) {
    const Track* t = track_for(lba);
    auto found = sectors.find(lba);
    if (t == nullptr || found == sectors.end()) return false;
    std::fill(out.begin(), out.end(), uint8_t{0});
    std::copy_n(found->second.begin(), std::min<size_t>(found->second.size(), t->sector_size), out.begin());
    return true;
}

// Adds no track, so the caller must set one up for these sectors to be readable. 5000 bytes at LBA
// 30 fill 30, 31 and 904 bytes of 32.
void MemoryDisc::put_user_data(uint32_t lba, std::span<const uint8_t> image) {
    for (size_t off = 0; off < image.size(); off += kUserDataBytes, ++lba) {
        Bytes sector(kUserDataBytes, 0);
        std::copy_n(image.begin() + static_cast<ptrdiff_t>(off), std::min(kUserDataBytes, image.size() - off),
                    sector.begin());
        sectors[lba] = std::move(sector);
    }
}

namespace {

// Little-endian copy first, then big-endian: 0x12345678 becomes 78 56 34 12 12 34 56 78.
void put_both_endian(uint8_t* p, uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        p[i] = static_cast<uint8_t>(value >> (8 * i));
        p[7 - i] = static_cast<uint8_t>(value >> (8 * i));
    }
}

}  // namespace

Bytes volume_descriptor(uint32_t root_extent, uint32_t root_size) {
    Bytes pvd(kUserDataBytes, 0);
    pvd[0] = 1;
    std::memcpy(pvd.data() + 1, "CD001", 5);
    pvd[6] = 1;
    // The root directory's record sits inside the descriptor at byte 156, named by a single zero
    // byte. Descriptor fields not set here stay zero.
    put_record(pvd, 156, root_extent, root_size, true, std::string(1, '\0'));
    return pvd;
}

size_t put_record(Bytes& sector, size_t pos, uint32_t extent, uint32_t size, bool directory,
                  const std::string& name) {
    // Rounds 33 plus the name length up to an even number: a 4-character name gives 38, a
    // 10-character one 44. The caller must leave that much room after `pos`.
    const size_t length = (33 + name.size() + 1) & ~size_t{1};
    uint8_t* r = sector.data() + pos;
    r[0] = static_cast<uint8_t>(length);
    put_both_endian(r + 2, extent);
    put_both_endian(r + 10, size);
    r[25] = directory ? 2 : 0;
    r[32] = static_cast<uint8_t>(name.size());
    std::memcpy(r + 33, name.data(), name.size());
    return pos + length;
}

// Everything goes in one sector, so the entries must fit in 2048 bytes with the two leading
// records. For the root directory, pass its own extent as `parent`.
Bytes directory_sector(uint32_t self, uint32_t parent, const std::vector<DirEntry>& entries) {
    Bytes sector(kUserDataBytes, 0);
    size_t pos = put_record(sector, 0, self, kUserDataBytes, true, std::string(1, '\0'));
    pos = put_record(sector, pos, parent, kUserDataBytes, true, std::string(1, '\1'));
    for (const DirEntry& e : entries) pos = put_record(sector, pos, e.extent, e.size, e.directory, e.name);
    return sector;
}

}  // namespace korvo::gdrom::fixture
