/*
 * Shapes a run with HarfBuzz and copies the result into the caller's run, reusing earlier results
 * for short texts. The cache belongs to the sized face and is split by direction, so the text
 * alone serves as key. The output is reset before anything can fail, so a failed call leaves no
 * glyphs from an earlier one.
 */
#include "ui/text/shaper.h"

#include <hb.h>

#include "ui/text/face_store.h"
#include "ui/ui.h"

namespace vantrel::ui::text {

namespace {

// The code point at `offset` for the missing-glyph log; U+FFFD for what is
// not well-formed UTF-8 (HarfBuzz shaped it as that).
char32_t code_point_at(std::string_view text, size_t offset) {
  // The result is used only for the log and has no effect on shaping.
  if (offset >= text.size()) return 0xFFFD;
  auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  unsigned lead = byte(offset);
  if (lead < 0x80) return lead;
  int length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
  if (length == 0 || offset + static_cast<size_t>(length) > text.size()) return 0xFFFD;
  char32_t value = lead & (0x7Fu >> length);
  for (int i = 1; i < length; ++i) {
    unsigned next = byte(offset + static_cast<size_t>(i));
    if ((next & 0xC0) != 0x80) return 0xFFFD;
    value = (value << 6) | (next & 0x3F);
  }
  return value;
}

}  // namespace

bool shape_run(FaceId face, int pixel_size, std::string_view utf8, ShapedRun& out, Direction direction) {
  out.face = face;
  out.pixel_size = pixel_size;
  out.direction = direction;
  out.glyphs.clear();
  out.advance = 0;
  SizedFace* sized = sized_face(face, pixel_size);
  if (sized == nullptr) return false;
  // This bound also keeps the length within the int that HarfBuzz takes.
  if (utf8.size() > max_run_bytes) {
    logf(LogType::warning, "a text run of %llu bytes is longer than %llu; it is not shaped",
         static_cast<unsigned long long>(utf8.size()), static_cast<unsigned long long>(max_run_bytes));
    return false;
  }
  if (utf8.empty()) return true;
  auto& cache = sized->shape_cache.runs[direction == Direction::left_to_right ? 0 : 1];
  bool cacheable = utf8.size() <= ShapeCache::max_run_bytes;
  if (cacheable) {
    auto found = cache.find(utf8);
    if (found != cache.end()) {
      out.glyphs = found->second.glyphs;
      out.advance = found->second.advance;
      return true;
    }
  }

  hb_buffer_t* buffer = hb_buffer_create();
  hb_buffer_add_utf8(buffer, utf8.data(), static_cast<int>(utf8.size()), 0, static_cast<int>(utf8.size()));
  hb_buffer_guess_segment_properties(buffer);
  // Set after the guess, so the caller's direction replaces the one guessed from the text.
  hb_buffer_set_direction(buffer, direction == Direction::left_to_right ? HB_DIRECTION_LTR : HB_DIRECTION_RTL);
  hb_shape(sized->hb, buffer, nullptr, 0);
  // HarfBuzz reports no error from the calls above; a failed allocation shows only here, and the
  // buffer must still be destroyed.
  if (!hb_buffer_allocation_successful(buffer)) {
    hb_buffer_destroy(buffer);
    logf(LogType::error, "a text run of %llu bytes could not be shaped (out of memory)",
         static_cast<unsigned long long>(utf8.size()));
    return false;
  }

  unsigned count = 0;
  const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer, &count);
  const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer, &count);
  out.glyphs.resize(count);
  // In 64 bits, since 131072 advances of 256 px (16384 units each) already reach 2^31.
  int64_t total = 0;
  for (unsigned i = 0; i < count; ++i) {
    ShapedGlyph& glyph = out.glyphs[i];
    glyph.glyph = infos[i].codepoint;
    glyph.cluster = infos[i].cluster;
    if (glyph.glyph == 0) {
      // No fallback face: what the face lacks takes no room and no ink.
      note_missing_glyph(face, code_point_at(utf8, glyph.cluster));
      // The vector was cleared before it was resized, so the skipped advance and offsets are zero.
      continue;
    }
    glyph.advance = positions[i].x_advance;
    glyph.x_offset = positions[i].x_offset;
    glyph.y_offset = positions[i].y_offset;
    total += glyph.advance;
  }
  out.advance = total;
  hb_buffer_destroy(buffer);
  if (cacheable) {
    // A full cache is emptied as a whole, which bounds its size without tracking which runs were
    // used last.
    if (cache.size() >= ShapeCache::max_runs) cache.clear();
    cache.emplace(std::string(utf8), ShapeCache::Run{out.glyphs, out.advance});
  }
  return true;
}

}  // namespace vantrel::ui::text
