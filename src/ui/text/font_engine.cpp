/*
 * Keeps the loaded font faces and hands out per-size versions of them. load_font_face reads a
 * file, opens it with FreeType and appends it to the one shared state; the position in that list
 * is the FaceId the other calls take. sized_face opens the same bytes again for each pixel size on
 * first use and keeps the result, while plain metrics are scaled from the font units read at
 * loading. Pointers and ids stay valid until shutdown_fonts, which releases everything in
 * dependency order and resets the state for a fresh start.
 */
#include "ui/text/font_engine.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include <hb-ft.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <unordered_set>
#include <vector>

#include "ui/text/face_store.h"
#include "ui/ui.h"

namespace vantrel::ui::text {

namespace {

// Font files above this are refused before they are read.
constexpr size_t max_font_file = size_t{64} << 20;
// Sizes one face may be used at; past it a size is refused (logged).
constexpr size_t max_sizes_per_face = 64;
// Missing code points logged per face before the log goes quiet.
constexpr size_t max_missing_logged = 256;

// One loaded file. It has no destructor of its own for `base`, so whoever drops an entry must call
// FT_Done_Face first, while `bytes` still exists.
struct LoadedFace {
  std::string path;
  std::string family;  // as loaded
  std::string family_key;  // ASCII lower case, for matching
  int weight = 400;
  int face_index = 0;
  // The file's bytes; FreeType reads them in place for as long as the face
  // lives, so they never move.
  std::unique_ptr<const std::string> bytes;
  FT_Face base = nullptr;
  // Vertical metrics in font units.
  int units_per_em = 0;
  // All three count as positive distances: the descender's sign is flipped when it is read.
  int ascender = 0, descender = 0, line_gap = 0;
  // Held by pointer, so a SizedFace handed out stays put when the vector grows.
  std::vector<std::unique_ptr<SizedFace>> sizes;
  std::unordered_set<char32_t> missing_logged;
  bool missing_log_full = false;
  // Shared by every reason sized_face has to refuse, so a face logs just the first of them.
  bool size_refusal_logged = false;
};

// The text part's share of the layer's one state, emptied by shutdown.
struct FontState {
  // Started by the first load that gets as far as needing it, then shared by all faces.
  FT_Library library = nullptr;
  std::vector<std::unique_ptr<LoadedFace>> faces;
  AtlasBudget budget{default_atlas_budget, 0, false};
};

FontState fonts;

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// Null for a negative id or one past the end. The sign is tested first because the cast would turn
// a negative id into a huge index.
LoadedFace* loaded(FaceId face) {
  if (face < 0 || static_cast<size_t>(face) >= fonts.faces.size()) return nullptr;
  return fonts.faces[static_cast<size_t>(face)].get();
}

// Browsers take the typographic metrics when the face asks for them
// (USE_TYPO_METRICS), else hhea's, which FreeType reports as the face's.
void read_vertical_metrics(LoadedFace& face) {
  FT_Face ft = face.base;
  face.units_per_em = ft->units_per_EM;
  const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(ft, FT_SFNT_OS2));
  // FreeType marks an absent OS/2 table with version 0xFFFF; bit 7 of fsSelection is
  // USE_TYPO_METRICS.
  if (os2 != nullptr && os2->version != 0xFFFF && (os2->fsSelection & (1u << 7)) != 0) {
    face.ascender = os2->sTypoAscender;
    face.descender = -os2->sTypoDescender;
    face.line_gap = os2->sTypoLineGap;
  } else {
    face.ascender = ft->ascender;
    face.descender = -ft->descender;
    // FreeType's height is the distance between baselines, and its descender is negative. With
    // height 1300, ascender 950 and descender -250 the gap is 1300 - 950 - 250 = 100.
    face.line_gap = ft->height - ft->ascender + ft->descender;
  }
}

// Divides by units_per_em, which load_font_face has checked is not zero.
FaceMetrics metrics_at(const LoadedFace& face, int pixel_size) {
  FaceMetrics out;
  out.pixel_size = pixel_size;
  float scale = static_cast<float>(pixel_size) / static_cast<float>(face.units_per_em);
  out.ascender = static_cast<float>(face.ascender) * scale;
  out.descender = static_cast<float>(face.descender) * scale;
  out.line_gap = static_cast<float>(face.line_gap) * scale;
  auto round_half_up = [](float value) { return static_cast<int>(std::floor(value + 0.5f)); };
  out.ascent = round_half_up(out.ascender);
  out.descent = round_half_up(out.descender);
  // Each part is rounded on its own and then summed, so the normal line height is a whole number
  // of pixels. With 1000 units per em, ascender 950, descender 250 and no gap, 15 px gives 14.25
  // and 3.75, so 14 + 4 = 18. A negative gap counts as 0 in the sum.
  out.rounded_line_gap = std::max(0, round_half_up(out.line_gap));
  out.line_height_normal = out.ascent + out.descent + out.rounded_line_gap;
  return out;
}

}  // namespace

SizedFace::~SizedFace() {
  // The HarfBuzz font holds its own reference to the FreeType face, so both have to be released.
  // Either may still be null when sized_face gave up halfway.
  if (hb != nullptr) hb_font_destroy(hb);
  if (ft != nullptr) FT_Done_Face(ft);
}

// The pointer belongs to the store; callers must not delete it or keep it past shutdown_fonts.
SizedFace* sized_face(FaceId face, int pixel_size) {
  LoadedFace* entry = loaded(face);
  if (entry == nullptr) return nullptr;
  if (pixel_size < min_pixel_size || pixel_size > max_pixel_size) {
    if (!entry->size_refusal_logged) {
      entry->size_refusal_logged = true;
      logf(LogType::warning, "font %s: size %d px is outside %d-%d px; its text is not drawn", entry->path.c_str(),
           pixel_size, min_pixel_size, max_pixel_size);
    }
    return nullptr;
  }
  // Looked up before the limit is checked, so sizes already made keep working once the face has
  // reached it.
  for (auto& sized : entry->sizes)
    if (sized->pixel_size == pixel_size) return sized.get();
  if (entry->sizes.size() >= max_sizes_per_face) {
    if (!entry->size_refusal_logged) {
      entry->size_refusal_logged = true;
      logf(LogType::warning, "font %s: more than %llu sizes in use; size %d px is not drawn", entry->path.c_str(),
           static_cast<unsigned long long>(max_sizes_per_face), pixel_size);
    }
    return nullptr;
  }
  auto sized = std::make_unique<SizedFace>(face, pixel_size);
  // A face of its own per size: HarfBuzz reads the size from the FreeType
  // face it shapes over, so faces of two sizes must not share one.
  const std::string& bytes = *entry->bytes;
  // The new face starts without the settings of `base`, so the character map is selected again.
  // Width 0 means the same as the height. If any step fails, `sized` goes out of scope and its
  // destructor closes what was opened.
  if (FT_New_Memory_Face(fonts.library, reinterpret_cast<const FT_Byte*>(bytes.data()),
                         static_cast<FT_Long>(bytes.size()), entry->face_index, &sized->ft) != 0 ||
      FT_Select_Charmap(sized->ft, FT_ENCODING_UNICODE) != 0 ||
      FT_Set_Pixel_Sizes(sized->ft, 0, static_cast<FT_UInt>(pixel_size)) != 0) {
    if (!entry->size_refusal_logged) {
      entry->size_refusal_logged = true;
      logf(LogType::error, "font %s: cannot be used at %d px", entry->path.c_str(), pixel_size);
    }
    return nullptr;
  }
  // Must come after the pixel size is set, because HarfBuzz takes the font's scale from the face
  // when the font is created.
  sized->hb = hb_ft_font_create_referenced(sized->ft);
  // Unhinted advances: fractional 26.6 values, as browsers lay text out.
  hb_ft_font_set_load_flags(sized->hb, FT_LOAD_DEFAULT | FT_LOAD_NO_HINTING);
  sized->metrics = metrics_at(*entry, pixel_size);
  entry->sizes.push_back(std::move(sized));
  return entry->sizes.back().get();
}

AtlasBudget& atlas_budget() { return fonts.budget; }

void note_missing_glyph(FaceId face, char32_t code_point) {
  LoadedFace* entry = loaded(face);
  if (entry == nullptr || entry->missing_log_full) return;
  // The set stops growing at the limit, which bounds both the log and the memory. The next call
  // logs one closing line, and later ones return at the flag.
  if (entry->missing_logged.size() >= max_missing_logged) {
    entry->missing_log_full = true;
    logf(LogType::warning, "font %s: further missing glyphs are not logged", entry->path.c_str());
    return;
  }
  if (entry->missing_logged.insert(code_point).second)
    logf(LogType::warning, "font %s (%s): no glyph for U+%04X; it is not drawn", entry->path.c_str(),
         entry->family.c_str(), static_cast<unsigned>(code_point));
}

// Picks the nearest weight among faces of the family, ignoring ASCII case; no_face when the family
// is not loaded. Other families are never substituted.
FaceId find_face(std::string_view family, int weight) {
  std::string key = ascii_lower(family);
  FaceId best = no_face;
  int best_distance = 0;
  for (size_t i = 0; i < fonts.faces.size(); ++i) {
    const LoadedFace& face = *fonts.faces[i];
    if (face.family_key != key) continue;
    int distance = std::abs(face.weight - weight);
    bool better = best == no_face || distance < best_distance;
    if (!better && distance == best_distance) {
      int best_weight = fonts.faces[static_cast<size_t>(best)]->weight;
      // Two weights equally far away: up to 500 the lighter wins, above it the heavier. With 400
      // and 600 loaded, asking for 500 gives 400; with 600 and 800, asking for 700 gives 800.
      // Between faces of equal weight the one loaded first stays.
      better = weight <= 500 ? face.weight < best_weight : face.weight > best_weight;
    }
    if (better) {
      best = static_cast<FaceId>(i);
      best_distance = distance;
    }
  }
  return best;
}

// Creates no sized face, so measuring does not use up the size limit. It scales through metrics_at
// just as sized_face does, so the two agree.
bool face_metrics(FaceId face, int pixel_size, FaceMetrics& out) {
  const LoadedFace* entry = loaded(face);
  if (entry == nullptr || pixel_size < min_pixel_size || pixel_size > max_pixel_size) return false;
  out = metrics_at(*entry, pixel_size);
  return true;
}

std::string face_family(FaceId face) {
  const LoadedFace* entry = loaded(face);
  return entry != nullptr ? entry->family : std::string();
}

int face_weight(FaceId face) {
  const LoadedFace* entry = loaded(face);
  return entry != nullptr ? entry->weight : 0;
}

bool face_has_code_point(FaceId face, char32_t code_point) {
  const LoadedFace* entry = loaded(face);
  // Asks the base face, whose Unicode map was selected at loading; glyph index 0 means the font
  // has no glyph.
  return entry != nullptr && FT_Get_Char_Index(entry->base, code_point) != 0;
}

// Changes the limit without touching what is in use, and lets a refusal be logged again under the
// new limit.
void set_atlas_budget(size_t bytes) {
  fonts.budget.limit = bytes;
  fonts.budget.refusal_logged = false;
}

size_t atlas_bytes_in_use() { return fonts.budget.used; }

void shutdown_fonts() {
  RenderInterface* render = render_interface();
  for (auto& face : fonts.faces) {
    // The atlases are released explicitly, since they need the render interface and the budget,
    // which their destructors are not given.
    for (auto& sized : face->sizes) sized->atlas.release(render, fonts.budget);
    // Sized faces go before the library: FT_Done_FreeType closes any face still open, and their
    // destructors would then close it a second time.
    face->sizes.clear();
    if (face->base != nullptr) FT_Done_Face(face->base);
  }
  fonts.faces.clear();
  if (fonts.library != nullptr) FT_Done_FreeType(fonts.library);
  // Also returns the atlas budget to its default, so a limit set earlier must be set again.
  fonts = FontState{};
}

}  // namespace vantrel::ui::text

namespace vantrel::ui {

// Returns false with a log line for every refusal and adds nothing to the list. Loading the same
// family and weight twice adds a second face, but find_face keeps choosing the first.
bool load_font_face(const std::string& path, const std::string& family, FontStyle style, int weight, bool fallback,
                    int face_index) {
  using text::fonts;
  if (!is_initialised() || file_interface() == nullptr) {
    logf(LogType::error, "font %s: the layer is not initialised", path.c_str());
    return false;
  }
  if (style != FontStyle::normal) {
    logf(LogType::error, "font %s: only normal faces are supported", path.c_str());
    return false;
  }
  if (family.empty() || weight < 1 || weight > 1000 || face_index < 0) {
    logf(LogType::error, "font %s: needs a family and a weight of 1-1000 (got \"%s\", %d)", path.c_str(),
         family.c_str(), weight);
    return false;
  }
  if (fallback) logf(LogType::info, "font %s: fallback faces are not used; loaded as a face of its own", path.c_str());
  auto bytes = std::make_unique<std::string>();
  // The size limit is passed to the reader, and the whole file is held in memory from here on.
  if (!file_interface()->load_file(path, *bytes, text::max_font_file)) {
    logf(LogType::error, "font %s: cannot be read", path.c_str());
    return false;
  }
  if (fonts.library == nullptr && FT_Init_FreeType(&fonts.library) != 0) {
    fonts.library = nullptr;
    logf(LogType::error, "font %s: FreeType cannot start", path.c_str());
    return false;
  }
  auto face = std::make_unique<text::LoadedFace>();
  FT_Error error = FT_New_Memory_Face(fonts.library, reinterpret_cast<const FT_Byte*>(bytes->data()),
                                      static_cast<FT_Long>(bytes->size()), face_index, &face->base);
  if (error != 0) {
    face->base = nullptr;
    logf(LogType::error, "font %s: not a font FreeType reads (error %d)", path.c_str(), error);
    return false;
  }
  // Only outline faces with a Unicode map: the layer scales every face to
  // any size and looks glyphs up by code point.
  if (!FT_IS_SCALABLE(face->base) || FT_Select_Charmap(face->base, FT_ENCODING_UNICODE) != 0 ||
      face->base->units_per_EM == 0) {
    // Closed by hand, since dropping the LoadedFace would not do it.
    FT_Done_Face(face->base);
    logf(LogType::error, "font %s: not a scalable font with a Unicode character map", path.c_str());
    return false;
  }
  face->path = path;
  face->family = family;
  face->family_key = text::ascii_lower(family);
  face->weight = weight;
  face->face_index = face_index;
  // Moves the pointer and not the string, so the address FreeType was given above stays valid.
  face->bytes = std::move(bytes);
  text::read_vertical_metrics(*face);
  // The new face's id is its index here. Faces are never removed singly, so earlier ids do not
  // shift.
  fonts.faces.push_back(std::move(face));
  return true;
}

}  // namespace vantrel::ui
