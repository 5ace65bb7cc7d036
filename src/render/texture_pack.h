// Texture packs and texture dumps. A texture's stable name is a 64-bit hash
// over everything that decides how it looks: size and format, its bytes in
// video memory and the palette entries it uses. A pack is a folder tree of
// PNG files whose names end in that hash; a dump writes every texture not
// written before as a PNG named after its size, format and hash.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/pvr/texture.h"
#include "render/png/png.h"

namespace korvo::render {

// The hash's input; empty for the reserved format, no video memory, data
// reaching past vram_size, or a palette format without a palette (1,024
// converted entries).
std::vector<uint8_t> texture_blob(const pvr::TextureInfo& info, const uint8_t* vram, size_t vram_size,
                                  const uint32_t* palette);
bool texture_pack_hash(const pvr::TextureInfo& info, const uint8_t* vram, size_t vram_size,
                       const uint32_t* palette, uint64_t& hash);
// Names ending in "_", 16 hexadecimal digits and ".png", 21 characters at
// least; the digits are the hash.
bool is_pack_file_name(std::string_view name, uint64_t& hash);
std::string dump_file_name(const pvr::TextureInfo& info, uint64_t hash);

class TexturePack {
 public:
  uint32_t replaced = 0;       // counted by the texture cache
  uint32_t load_failures = 0;
  uint32_t dumped = 0;
  double hash_ms = 0;          // counted by the texture cache
  double load_ms = 0;
  double dump_ms = 0;
  uint64_t hashed = 0;         // counted by the texture cache
  uint64_t budget = 0x40000000;  // bytes of pictures kept loaded

  bool open(const std::filesystem::path& folder, std::string& error);
  bool start_dump(const std::filesystem::path& folder, std::string& error);
  // The replacement for a texture, or null. A picture loaded past the budget
  // stays valid only until the next call.
  const png::Image* find(const pvr::TextureInfo& info, uint64_t hash);
  void dump(const pvr::TextureInfo& info, uint64_t hash, const uint32_t* texels, size_t count);

  bool has_files() const { return !index_.empty(); }
  bool dumping() const { return !dump_folder_.empty(); }
  size_t files() const { return index_.size(); }

 private:
  struct Loaded {
    bool failed = false;
    png::Image picture;
  };
  std::unordered_map<uint64_t, std::filesystem::path> index_;
  std::unordered_map<uint64_t, Loaded> loaded_;
  uint64_t used_ = 0;
  png::Image scratch_;
  std::filesystem::path dump_folder_;
  std::unordered_set<uint64_t> dumped_hashes_;
};

}  // namespace korvo::render
