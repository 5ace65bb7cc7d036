/*
 * Gives textures names that depend on their contents, and uses those names to find replacement
 * pictures and to write dumps. texture_blob gathers what is hashed, texture_pack_hash turns it
 * into the 64-bit name, and that hash is then handed to find and dump. open fills the index that
 * find looks in, and start_dump sets the folder without which dump does nothing. Pictures are read
 * on first use and stay loaded while the budget allows.
 */
#include "render/texture_pack.h"

#include <xxhash.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <system_error>

namespace korvo::render {
namespace {

namespace fs = std::filesystem;

constexpr uint32_t kCodebookBytes = 2048;
constexpr uint32_t kPaletteEntries = 1024;

double ms_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Fixed little-endian order, so these bytes do not depend on the machine.
void put_u32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Sums in 64 bits, so a high address cannot wrap and pass; ending exactly at vram_size is allowed.
bool inside(uint64_t start, uint64_t size, size_t vram_size) { return start + size <= vram_size; }

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

// The blob's layout decides the names: a change to its order, header or palette rule gives
// textures new hashes, and existing packs no longer match.
std::vector<uint8_t> texture_blob(const pvr::TextureInfo& info, const uint8_t* vram, size_t vram_size,
                                  const uint32_t* palette) {
  const bool paletted = info.format == pvr::kTexPal4 || info.format == pvr::kTexPal8;
  if (info.format == pvr::kTexReserved || !vram || (paletted && !palette)) return {};

  // The top level's bytes: codebook and indices for VQ, texels otherwise.
  const uint64_t texels = uint64_t{info.width} * info.height;
  std::vector<std::pair<uint64_t, uint64_t>> ranges;  // (start, size)
  if (info.vq) {
    ranges.push_back({info.address, kCodebookBytes});
    // One index byte covers four texels, so a 64x64 texture has 1,024 of them.
    ranges.push_back({uint64_t{info.address} + kCodebookBytes + info.level_offset(), texels / 4});
  } else {
    uint64_t bytes = info.format == pvr::kTexPal4 ? texels / 2 : info.format == pvr::kTexPal8 ? texels : texels * 2;
    ranges.push_back({uint64_t{info.address} + info.level_offset(), bytes});
  }
  for (auto [start, size] : ranges) {
    if (!inside(start, size, vram_size)) return {};
  }

  std::vector<uint8_t> blob = {'D', 'C', 'T', 'X'};
  put_u32(blob, 1);
  put_u32(blob, info.width);
  put_u32(blob, info.height);
  put_u32(blob, (info.format & 7) | uint32_t{info.twiddled} << 3 | uint32_t{info.vq} << 4 |
                    uint32_t{info.mipmapped} << 5 | uint32_t{info.stride} << 6);
  const size_t data_start = blob.size();
  for (auto [start, size] : ranges) blob.insert(blob.end(), vram + start, vram + start + size);

  // Only palette entries the texels use are hashed, in rising index order, so changing another
  // colour keeps the name. In the 4-bit format the byte 0x3A marks entries 10 and 3.
  if (paletted) {
    std::array<bool, 256> used{};
    for (size_t i = data_start; i < blob.size(); ++i) {
      if (info.format == pvr::kTexPal8) {
        used[blob[i]] = true;
      } else {
        used[blob[i] & 15] = true;
        used[blob[i] >> 4] = true;
      }
    }
    for (uint32_t index = 0; index < used.size(); ++index) {
      if (!used[index]) continue;
      uint32_t entry = index + info.palette_base;
      put_u32(blob, entry < kPaletteEntries ? palette[entry] : 0);
    }
  }
  return blob;
}

bool texture_pack_hash(const pvr::TextureInfo& info, const uint8_t* vram, size_t vram_size,
                       const uint32_t* palette, uint64_t& hash) {
  std::vector<uint8_t> blob = texture_blob(info, vram, vram_size, palette);
  if (blob.empty()) return false;
  hash = XXH64(blob.data(), blob.size(), 0);
  return true;
}

// The parts are located from the end, so anything may stand before the underscore. In a name of 30
// characters the underscore is at 9 and the digits at 10 to 25. hash is written only on success.
bool is_pack_file_name(std::string_view name, uint64_t& hash) {
  if (name.size() < 21) return false;
  std::string_view ending = name.substr(name.size() - 4);
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  if (lower(ending[0]) != '.' || lower(ending[1]) != 'p' || lower(ending[2]) != 'n' || lower(ending[3]) != 'g')
    return false;
  std::string_view digits = name.substr(name.size() - 20, 16);
  if (name[name.size() - 21] != '_') return false;
  uint64_t value = 0;
  for (char c : digits) {
    int d = hex_digit(c);
    if (d < 0) return false;
    value = value << 4 | static_cast<uint64_t>(d);
  }
  hash = value;
  return true;
}

std::string dump_file_name(const pvr::TextureInfo& info, uint64_t hash) {
  std::string tag = info.vq ? "vq" : "";
  tag += pvr::texture_format_name(info.format);
  if (info.mipmapped) tag += "mm";
  char name[96];
  // Padding the hash to 16 digits lets is_pack_file_name read it back, so a dump folder can serve
  // as a pack.
  std::snprintf(name, sizeof name, "%ux%u_%s_%016llx.png", info.width, info.height, tag.c_str(),
                static_cast<unsigned long long>(hash));
  return name;
}

bool TexturePack::open(const fs::path& folder, std::string& error) {
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) {
    error = "not a directory: " + folder.string();
    return false;
  }
  size_t repeated = 0;
  fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
  for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    // A separate code, so an entry whose type cannot be read is skipped without ending the scan.
    std::error_code file_ec;
    if (!it->is_regular_file(file_ec)) continue;
    uint64_t hash;
    if (!is_pack_file_name(it->path().filename().string(), hash)) continue;
    // emplace keeps the path already there; which of two files comes first depends on the
    // directory iteration order.
    if (!index_.emplace(hash, it->path()).second) ++repeated;
  }
  if (ec) {
    error = "cannot read " + folder.string() + ": " + ec.message();
    return false;
  }
  if (repeated > 0)
    std::fprintf(stderr, "texture pack: %zu files repeat a hash already in the pack; ignored\n", repeated);
  return true;
}

bool TexturePack::start_dump(const fs::path& folder, std::string& error) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (!fs::is_directory(folder, ec)) {
    error = "cannot create " + folder.string();
    return false;
  }
  dump_folder_ = folder;
  // Textures already in the folder's top level count as done and are not written again.
  for (fs::directory_iterator it(folder, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
    uint64_t hash;
    if (is_pack_file_name(it->path().filename().string(), hash)) dumped_hashes_.insert(hash);
  }
  return true;
}

// Pointers into loaded_ stay valid because an unordered_map does not move its elements when it
// grows, and nothing here erases any.
const png::Image* TexturePack::find(const pvr::TextureInfo& info, uint64_t hash) {
  auto file = index_.find(hash);
  if (file == index_.end()) return nullptr;
  if (auto it = loaded_.find(hash); it != loaded_.end()) return it->second.failed ? nullptr : &it->second.picture;

  auto start = std::chrono::steady_clock::now();
  png::Image picture;
  std::string error;
  bool ok = png::read_file(file->second, picture, &error);
  load_ms += ms_since(start);
  if (!ok) {
    std::fprintf(stderr, "texture pack: %s: %s\n", file->second.string().c_str(), error.c_str());
    ++load_failures;
    // Remembering the failure means a bad file is read and reported once.
    loaded_[hash].failed = true;
    return nullptr;
  }
  // Cross-multiplying compares the proportions without rounding: 512x256 for 256x128 gives 65536
  // on both sides.
  if (uint64_t{picture.width} * info.height != uint64_t{picture.height} * info.width) {
    std::fprintf(stderr, "texture pack: %s is %ux%u, the original is %ux%u; it will be stretched\n",
                 file->second.filename().string().c_str(), picture.width, picture.height, info.width, info.height);
  }
  const uint64_t bytes = uint64_t{picture.rgba.size()} * 4;
  // A picture that does not fit goes to scratch_, replacing the one before, and is read from disk
  // again on each request.
  if (used_ + bytes <= budget) {
    used_ += bytes;
    Loaded& entry = loaded_[hash];
    entry.picture = std::move(picture);
    return &entry.picture;
  }
  scratch_ = std::move(picture);
  return &scratch_;
}

void TexturePack::dump(const pvr::TextureInfo& info, uint64_t hash, const uint32_t* texels, size_t count) {
  if (dump_folder_.empty()) return;
  // The hash is marked before the write, so a texture whose write fails is not tried again.
  if (!dumped_hashes_.insert(hash).second) return;
  if (count < size_t{info.width} * info.height) return;
  fs::path file = dump_folder_ / dump_file_name(info, hash);
  auto start = std::chrono::steady_clock::now();
  bool ok = png::write_file(file, texels, info.width, info.height);
  dump_ms += ms_since(start);
  if (ok) ++dumped;
  else std::fprintf(stderr, "texture dump: cannot write %s\n", file.string().c_str());
}

}  // namespace korvo::render
