#include "frontend/soft_renderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
#include <type_traits>
#include <string>

#include "frontend/premultiplied_blend.h"
#include "render/png/png.h"
#include "ui/ui.h"

// The eight-pixel forms are compiled for AVX2 function by function and run
// only where the CPU has it; the rest of the file stays SSE2. They use no
// FMA: each multiply and add rounds on its own, as in the one-pixel form.
#if defined(KORVO_BLEND_SSE2) && defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#define KORVO_ROWS_AVX2 1
#define KORVO_AVX2 __attribute__((target("avx2")))
#endif

namespace vantrel::frontend {
namespace {

uint32_t pixel_word(ui::PremultipliedColour c) {
  return uint32_t{c.red} | uint32_t{c.green} << 8 | uint32_t{c.blue} << 16 | uint32_t{c.alpha} << 24;
}

// The store rule: an opaque source replaces, a zero source keeps, anything
// else is drawn over what is there.
inline void store(uint32_t& destination, uint32_t source) {
  if ((source >> 24) == 0xFF) {
    destination = source;
  } else if (source != 0) {
    destination = blend_over(destination, source);
  }
}

#ifdef KORVO_ROWS_AVX2
// div255 in 16-bit lanes as n x 0x8081 >> 23, which agrees with it for
// every n up to 65534 (checked exhaustively), beyond the 255 x 255 + 127
// the blend and the modulation reach.
KORVO_AVX2 inline __m256i div255_eight(__m256i n) {
  return _mm256_srli_epi16(_mm256_mulhi_epu16(n, _mm256_set1_epi16(static_cast<short>(0x8081))), 7);
}

// blend_over_lanes on four pixels in 16-bit lanes.
KORVO_AVX2 inline __m256i blend_over_wide_lanes(__m256i under, __m256i over) {
  const __m256i alpha = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(over, 0xFF), 0xFF);
  const __m256i keep = _mm256_sub_epi16(_mm256_set1_epi16(255), alpha);
  const __m256i n = _mm256_add_epi16(_mm256_mullo_epi16(under, keep), _mm256_set1_epi16(127));
  return _mm256_add_epi16(div255_eight(n), over);
}

// blend_over on eight pixels (unpack and pack work within each 128-bit half,
// so the pixels come back in their places).
KORVO_AVX2 inline __m256i blend_over_eight(__m256i under, __m256i over) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i lo = blend_over_wide_lanes(_mm256_unpacklo_epi8(under, zero), _mm256_unpacklo_epi8(over, zero));
  const __m256i hi = blend_over_wide_lanes(_mm256_unpackhi_epi8(under, zero), _mm256_unpackhi_epi8(over, zero));
  return _mm256_packus_epi16(lo, hi);
}

// blend_over(under, modulate(texel, colour)) on four pixels in 16-bit lanes.
KORVO_AVX2 inline __m256i modulate_blend_wide_lanes(__m256i under, __m256i texel, __m256i colour) {
  const __m256i source = div255_eight(_mm256_add_epi16(_mm256_mullo_epi16(texel, colour), _mm256_set1_epi16(127)));
  return blend_over_wide_lanes(under, source);
}

// blend_over(under, modulate(texel, colour)) on eight pixels. The modulated
// source stays in 16-bit lanes: its values are at most 255, so packing it
// to bytes and unpacking it again would change nothing.
KORVO_AVX2 inline __m256i modulate_blend_eight(__m256i under, __m256i texel, __m256i colour) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i lo = modulate_blend_wide_lanes(_mm256_unpacklo_epi8(under, zero), _mm256_unpacklo_epi8(texel, zero),
                                               _mm256_unpacklo_epi8(colour, zero));
  const __m256i hi = modulate_blend_wide_lanes(_mm256_unpackhi_epi8(under, zero), _mm256_unpackhi_epi8(texel, zero),
                                               _mm256_unpackhi_epi8(colour, zero));
  return _mm256_packus_epi16(lo, hi);
}

// The opaque span eight pixels a store; returns where the rest goes on.
KORVO_AVX2 int fill_span_eight(uint32_t* row, int column, int end, uint32_t source) {
  const __m256i word = _mm256_set1_epi32(static_cast<int>(source));
  for (; column + 8 <= end; column += 8) _mm256_storeu_si256(reinterpret_cast<__m256i*>(row + column), word);
  return column;
}

// The translucent span eight pixels at a time; returns where the rest goes on.
KORVO_AVX2 int blend_span_eight(uint32_t* row, int column, int end, uint32_t source) {
  const __m256i over = _mm256_set1_epi32(static_cast<int>(source));
  for (; column + 8 <= end; column += 8) {
    __m256i* at = reinterpret_cast<__m256i*>(row + column);
    const __m256i under = _mm256_loadu_si256(at);
    // Over transparent black the blend gives the source itself (each
    // channel min(255, 0 + source)), as over a just cleared frame.
    _mm256_storeu_si256(at, _mm256_testz_si256(under, under) ? over : blend_over_eight(under, over));
  }
  return column;
}
#endif

void fill_span(uint32_t* row, int first, int end, uint32_t source, bool wide) {
  int column = first;
  if ((source >> 24) == 0xFF) {
#ifdef KORVO_ROWS_AVX2
    if (wide) column = fill_span_eight(row, column, end, source);
#endif
    std::fill(row + column, row + end, source);
    return;
  }
#ifdef KORVO_ROWS_AVX2
  if (wide) column = blend_span_eight(row, column, end, source);
#else
  static_cast<void>(wide);
#endif
#ifdef KORVO_BLEND_SSE2
  const __m128i over = _mm_set1_epi32(static_cast<int>(source));
  for (; column + 4 <= end; column += 4) {
    __m128i* at = reinterpret_cast<__m128i*>(row + column);
    const __m128i under = _mm_loadu_si128(at);
    // As in the eight-pixel form: over transparent black the source stays.
    const bool clear = _mm_movemask_epi8(_mm_cmpeq_epi32(under, _mm_setzero_si128())) == 0xFFFF;
    _mm_storeu_si128(at, clear ? over : blend_over_four(under, over));
  }
#endif
  for (; column < end; ++column) row[column] = blend_over(row[column], source);
}

// A float already known to lie in [low, high] (or NaN, taken as low) as an int.
inline int clamped_int(float value, int low, int high) {
  if (!(value > static_cast<float>(low))) return low;
  if (value >= static_cast<float>(high)) return high;
  return static_cast<int>(value);
}

// clamped_int(floor(value), low, high) and clamped_int(ceil(value), low,
// high) for low < high within the target, without floor's and ceil's slower
// general form. With integer bounds (exact as floats), floor(value) > low
// exactly when value >= low + 1 and floor(value) >= high exactly when
// value >= high; ceil(value) > low exactly when value > low and
// ceil(value) >= high exactly when value > high - 1. Between them the value
// fits an int, whose truncation is moved by one when it went the wrong way.
inline int floor_within(float value, int low, int high) {
  if (!(value >= static_cast<float>(low + 1))) return low;
  if (value >= static_cast<float>(high)) return high;
  const int truncated = static_cast<int>(value);
  return static_cast<float>(truncated) > value ? truncated - 1 : truncated;
}

inline int ceil_within(float value, int low, int high) {
  if (!(value > static_cast<float>(low))) return low;
  if (value > static_cast<float>(high - 1)) return high;
  const int truncated = static_cast<int>(value);
  return static_cast<float>(truncated) < value ? truncated + 1 : truncated;
}

// Nearest texel with the coordinate clamped to the edge.
inline int texel_index(float coordinate, uint32_t size) {
  const float scaled = coordinate * static_cast<float>(size);
  return clamped_int(scaled, 0, static_cast<int>(size) - 1);
}

inline uint32_t modulate(uint32_t texel, uint32_t colour) {
  uint32_t out = 0;
  for (uint32_t shift = 0; shift < 32; shift += 8) {
    out |= div255(((texel >> shift) & 0xFF) * ((colour >> shift) & 0xFF) + 127) << shift;
  }
  return out;
}

// The per-pixel path: screen-space barycentric weights, colours and
// texture coordinates interpolated linearly. The four-pixel form does the
// same float operations in the same order in SSE lanes, so both give the
// same bytes.
class PerPixel {
 public:
  struct Corners {
    float x0, y0, x1, y1, x2, y2;
  };

  PerPixel(const ui::Vertex& v0, const ui::Vertex& v1, const ui::Vertex& v2, Corners corners, float reciprocal,
           bool flat, const SoftRenderer::Texture* texture)
      : p_(corners), reciprocal_(reciprocal), flat_(flat), texture_(texture), flat_colour_(pixel_word(v0.colour)) {
    const ui::Vertex* vertices[3] = {&v0, &v1, &v2};
    for (int i = 0; i < 3; ++i) {
      // A flat triangle never reads its channels.
      if (!flat) {
        const uint32_t word = pixel_word(vertices[i]->colour);
        for (int c = 0; c < 4; ++c) channels_[c][i] = static_cast<float>(word >> (8 * c) & 0xFF);
      }
      u_[i] = vertices[i]->tex_coord.x;
      v_[i] = vertices[i]->tex_coord.y;
    }
  }

  void shade_one(uint32_t* row, int x, int y) const {
    const float xc = static_cast<float>(x) + 0.5f, yc = static_cast<float>(y) + 0.5f;
    // Written as "not at least 0" so that a NaN weight (from overflowing
    // coordinates) skips the pixel too.
    const float w0 = ((p_.x1 - xc) * (p_.y2 - yc) - (p_.x2 - xc) * (p_.y1 - yc)) * reciprocal_;
    if (!(w0 >= 0)) return;
    const float w1 = ((p_.x2 - xc) * (p_.y0 - yc) - (p_.x0 - xc) * (p_.y2 - yc)) * reciprocal_;
    if (!(w1 >= 0)) return;
    const float w2 = 1.0f - w0 - w1;
    if (!(w2 >= 0)) return;
    uint32_t source = flat_colour_;
    if (!flat_) {
      source = 0;
      for (int c = 0; c < 4; ++c) {
        const float value = channels_[c][0] * w0 + channels_[c][1] * w1 + channels_[c][2] * w2 + 0.5f;
        source |= static_cast<uint32_t>(clamped_int(value, 0, 255)) << (8 * c);
      }
    }
    if (texture_) {
      const float u = u_[0] * w0 + u_[1] * w1 + u_[2] * w2;
      const float v = v_[0] * w0 + v_[1] * w1 + v_[2] * w2;
      const int column = texel_index(u, texture_->width), texel_row = texel_index(v, texture_->height);
      source = modulate(texture_->pixels[size_t(texel_row) * texture_->width + size_t(column)], source);
    }
    store(row[x], source);
  }

#ifdef KORVO_BLEND_SSE2
  // Pixels [x, end) of row y, four at a time while a group fits in the row
  // (lanes at `end` and beyond are left as they are); returns where the
  // one-pixel form must go on.
  int shade_row(uint32_t* row, int x, int end, int y, int row_width) const {
    // Everything the groups share is read once into locals: the stores
    // below may alias the members as far as the compiler knows.
    const float yc = static_cast<float>(y) + 0.5f;
    const __m128 zero = _mm_setzero_ps(), half = _mm_set1_ps(0.5f), one = _mm_set1_ps(1.0f);
    const __m128 r = _mm_set1_ps(reciprocal_);
    const __m128 x0 = _mm_set1_ps(p_.x0), x1 = _mm_set1_ps(p_.x1), x2 = _mm_set1_ps(p_.x2);
    const __m128 dy0 = _mm_set1_ps(p_.y0 - yc), dy1 = _mm_set1_ps(p_.y1 - yc), dy2 = _mm_set1_ps(p_.y2 - yc);
    const __m128i end_lanes = _mm_set1_epi32(end);
    const __m128i flat_source = _mm_set1_epi32(static_cast<int>(flat_colour_));
    __m128 channel[4][3];
    for (int c = 0; c < 4; ++c) {
      for (int i = 0; i < 3; ++i) channel[c][i] = _mm_set1_ps(channels_[c][i]);
    }
    const __m128 u0 = _mm_set1_ps(u_[0]), u1 = _mm_set1_ps(u_[1]), u2 = _mm_set1_ps(u_[2]);
    const __m128 v0 = _mm_set1_ps(v_[0]), v1 = _mm_set1_ps(v_[1]), v2 = _mm_set1_ps(v_[2]);
    const bool flat = flat_;
    const uint32_t* texels = texture_ ? texture_->pixels.data() : nullptr;
    const uint32_t texture_width = texture_ ? texture_->width : 0, texture_height = texture_ ? texture_->height : 0;
    const __m128 u_scale = _mm_set1_ps(static_cast<float>(texture_width));
    const __m128 v_scale = _mm_set1_ps(static_cast<float>(texture_height));
    const __m128 u_last = _mm_set1_ps(static_cast<float>(texture_width) - 1);
    const __m128 v_last = _mm_set1_ps(static_cast<float>(texture_height) - 1);
    for (; x < end && x + 4 <= row_width; x += 4) {
      const __m128i columns_here = _mm_add_epi32(_mm_set1_epi32(x), _mm_setr_epi32(0, 1, 2, 3));
      const __m128 xc = _mm_add_ps(_mm_cvtepi32_ps(columns_here), half);
      const __m128 w0 =
          _mm_mul_ps(_mm_sub_ps(_mm_mul_ps(_mm_sub_ps(x1, xc), dy2), _mm_mul_ps(_mm_sub_ps(x2, xc), dy1)), r);
      const __m128 w1 =
          _mm_mul_ps(_mm_sub_ps(_mm_mul_ps(_mm_sub_ps(x2, xc), dy0), _mm_mul_ps(_mm_sub_ps(x0, xc), dy2)), r);
      const __m128 w2 = _mm_sub_ps(_mm_sub_ps(one, w0), w1);
      // cmpge is false for NaN, as the one-pixel form's test is.
      const __m128 in_columns = _mm_castsi128_ps(_mm_cmplt_epi32(columns_here, end_lanes));
      const __m128 inside = _mm_and_ps(
          _mm_and_ps(_mm_and_ps(_mm_cmpge_ps(w0, zero), _mm_cmpge_ps(w1, zero)), _mm_cmpge_ps(w2, zero)), in_columns);
      if (_mm_movemask_ps(inside) == 0) continue;
      __m128i source = flat_source;
      if (!flat) {
        source = _mm_setzero_si128();
        for (int c = 0; c < 4; ++c) {
          const __m128 value = _mm_add_ps(
              _mm_add_ps(_mm_add_ps(_mm_mul_ps(channel[c][0], w0), _mm_mul_ps(channel[c][1], w1)),
                         _mm_mul_ps(channel[c][2], w2)),
              half);
          // max with zero first: it answers zero for a NaN value.
          const __m128i byte = _mm_cvttps_epi32(_mm_min_ps(_mm_max_ps(value, zero), _mm_set1_ps(255.0f)));
          source = _mm_or_si128(source, _mm_slli_epi32(byte, 8 * c));
        }
      }
      if (texels) {
        const __m128 u = _mm_add_ps(_mm_add_ps(_mm_mul_ps(u0, w0), _mm_mul_ps(u1, w1)), _mm_mul_ps(u2, w2));
        const __m128 v = _mm_add_ps(_mm_add_ps(_mm_mul_ps(v0, w0), _mm_mul_ps(v1, w1)), _mm_mul_ps(v2, w2));
        alignas(16) int32_t columns[4], rows[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(columns),
                        _mm_cvttps_epi32(_mm_min_ps(_mm_max_ps(_mm_mul_ps(u, u_scale), zero), u_last)));
        _mm_store_si128(reinterpret_cast<__m128i*>(rows),
                        _mm_cvttps_epi32(_mm_min_ps(_mm_max_ps(_mm_mul_ps(v, v_scale), zero), v_last)));
        const size_t stride = texture_width;
        const __m128i texel = _mm_setr_epi32(static_cast<int>(texels[size_t(rows[0]) * stride + size_t(columns[0])]),
                                             static_cast<int>(texels[size_t(rows[1]) * stride + size_t(columns[1])]),
                                             static_cast<int>(texels[size_t(rows[2]) * stride + size_t(columns[2])]),
                                             static_cast<int>(texels[size_t(rows[3]) * stride + size_t(columns[3])]));
        source = modulate_four(texel, source);
      }
      __m128i* at = reinterpret_cast<__m128i*>(row + x);
      const __m128i under = _mm_loadu_si128(at);
      const __m128i keep = _mm_castps_si128(inside);
      _mm_storeu_si128(at,
                       _mm_or_si128(_mm_and_si128(keep, blend_over_four(under, source)), _mm_andnot_si128(keep, under)));
    }
    return x;
  }
#endif

  // Pixels [x, end) of row y as far as the four-pixel groups and then the
  // one-pixel form go.
  void shade_rest(uint32_t* row, int x, int end, int y, int row_width) const {
#ifdef KORVO_BLEND_SSE2
    // The last group may reach past the columns (its extra lanes are
    // masked off) but never past the row.
    if (x < end) x = shade_row(row, x, end, y, row_width);
#else
    static_cast<void>(row_width);
#endif
    for (; x < end; ++x) shade_one(row, x, y);
  }

#ifdef KORVO_ROWS_AVX2
  // What a pass draws: one triangle, a quad's two halves, or a box's (see
  // is_box: an axis-aligned quad laid out as the layer lays out rectangles).
  enum class Shape { triangle, quad, box };

  // Rows [top, bottom) of a target row_width pixels wide, the columns of
  // each from columns(y, first, end): eight pixels a group with the same
  // operations in the same order as shade_row, then shade_rest. The
  // constants are set up once for all rows; the texels come by a load or a
  // gather (Texels::fetch) whose index is a 32-bit int.
  //
  // With a second triangle over the same box (a quad's other half) both
  // are drawn in one pass: each pixel gets the first triangle's store, then
  // the second's, as drawing one after the other would give it, since no
  // pixel's result depends on another's. A pixel inside only one of them
  // (nearly all) takes a single texel read and store with that one's values.
  template <class Columns>
  KORVO_AVX2 void shade_rows_wide(const PerPixel* second, bool box, uint32_t* target, int row_width, int top,
                                  int bottom, const Columns& columns) const {
    // One form per case, so that no group tests what the whole pass knows.
    const bool flat = flat_ && (!second || second->flat_);
    const auto rows = [&](auto textured, auto all_flat, auto shape) KORVO_AVX2 {
      shade_rows_wide_as<decltype(textured)::value, decltype(all_flat)::value, decltype(shape)::value>(
          second, target, row_width, top, bottom, columns);
    };
    using yes = std::true_type;
    using no = std::false_type;
    const auto shaped = [&](auto shape) KORVO_AVX2 {
      if (texture_) flat ? rows(yes{}, yes{}, shape) : rows(yes{}, no{}, shape);
      else flat ? rows(no{}, yes{}, shape) : rows(no{}, no{}, shape);
    };
    if (!second) shaped(std::integral_constant<Shape, Shape::triangle>{});
    else if (!box) shaped(std::integral_constant<Shape, Shape::quad>{});
    else shaped(std::integral_constant<Shape, Shape::box>{});
  }

  template <bool Textured, bool Flat, Shape S, class Columns>
  KORVO_AVX2 void shade_rows_wide_as(const PerPixel* second, uint32_t* target, int row_width, int top, int bottom,
                                     const Columns& columns) const {
    constexpr bool Paired = S != Shape::triangle;
    const bool gather = !texture_ || texture_->pixels.size() <= size_t{INT32_MAX};
    const Wide first_lanes(*this);
    const Wide second_lanes(Paired ? *second : *this);
    const __m256 left_x = first_lanes.x0, right_x = first_lanes.x2;
    const Texels texels(texture_);
    const __m256 half = _mm256_set1_ps(0.5f);
    const __m256i lane_offsets = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    for (int y = top; y < bottom; ++y) {
      uint32_t* row = target + size_t(y) * size_t(row_width);
      int first = 0, end = 0;
      columns(y, first, end);
      int x = first;  // not handed out by reference, so it can stay in a register
      const float yc = static_cast<float>(y) + 0.5f;
      Wide::Row first_row = first_lanes.row(yc), second_row = first_row;
      if constexpr (S == Shape::quad) second_row = second_lanes.row(yc);
      // A box's halves take their rows' differences from its top and bottom
      // edges, the same values as their own corners give.
      if constexpr (S == Shape::box) {
        first_row.dy1 = first_row.dy0;
        second_row = {first_row.dy0, first_row.dy2, first_row.dy2};
      }
      const __m256i end_lanes = _mm256_set1_epi32(end);
      for (; gather && x < end && x + 8 <= row_width; x += 8) {
        const __m256i columns_here = _mm256_add_epi32(_mm256_set1_epi32(x), lane_offsets);
        const __m256 xc = _mm256_add_ps(_mm256_cvtepi32_ps(columns_here), half);
        const __m256 in_columns = _mm256_castsi256_ps(_mm256_cmpgt_epi32(end_lanes, columns_here));
        // A box's first half has its corners at the left, right and right
        // columns, its second at the left, right and left ones.
        const Wide::Weights a =
            S == Shape::box ? Wide::weights_of(left_x, right_x, right_x, first_row, first_lanes.r, xc, in_columns)
                            : first_lanes.weights(first_row, xc, in_columns);
        __m256i* at = reinterpret_cast<__m256i*>(row + x);
        if constexpr (!Paired) {
          if (_mm256_movemask_ps(a.inside) == 0) continue;
          const __m256i under = _mm256_loadu_si256(at);
          _mm256_storeu_si256(at, texels.draw<Textured>(under, first_lanes.sample<Textured, Flat>(a), a.inside));
        } else {
          const Wide::Weights b =
              S == Shape::box ? Wide::weights_of(left_x, right_x, left_x, second_row, second_lanes.r, xc, in_columns)
                              : second_lanes.weights(second_row, xc, in_columns);
          const __m256 either = _mm256_or_ps(a.inside, b.inside);
          if (_mm256_movemask_ps(either) == 0) continue;
          const Wide::Sample from_a = first_lanes.sample<Textured, Flat>(a);
          const Wide::Sample from_b = second_lanes.sample<Textured, Flat>(b);
          const __m256i under = _mm256_loadu_si256(at);
          __m256i drawn = texels.draw<Textured>(under, Wide::Sample::pick(from_a, from_b, a.inside), either);
          const __m256 both = _mm256_and_ps(a.inside, b.inside);
          if (_mm256_movemask_ps(both) != 0) drawn = texels.draw<Textured>(drawn, from_b, both);
          _mm256_storeu_si256(at, drawn);
        }
      }
      if (x < end) {
        shade_rest(row, x, end, y, row_width);
        if (Paired) second->shade_rest(row, x, end, y, row_width);
      }
    }
  }
#endif

 private:
#ifdef KORVO_ROWS_AVX2
  // A triangle's constants in eight lanes.
  struct Wide {
    struct Row {
      __m256 dy0, dy1, dy2;
    };
    struct Weights {
      __m256 w0, w1, w2, inside;
    };
    // What a pixel takes from the triangle before its texel.
    struct Sample {
      __m256i colour;
      __m256 u, v;
      // from_a in the lanes of `take_a`, from_b elsewhere.
      KORVO_AVX2 static Sample pick(const Sample& from_a, const Sample& from_b, __m256 take_a) {
        return {_mm256_blendv_epi8(from_b.colour, from_a.colour, _mm256_castps_si256(take_a)),
                _mm256_blendv_ps(from_b.u, from_a.u, take_a), _mm256_blendv_ps(from_b.v, from_a.v, take_a)};
      }
    };

    KORVO_AVX2 explicit Wide(const PerPixel& t)
        : r(_mm256_set1_ps(t.reciprocal_)),
          x0(_mm256_set1_ps(t.p_.x0)),
          x1(_mm256_set1_ps(t.p_.x1)),
          x2(_mm256_set1_ps(t.p_.x2)),
          y0(t.p_.y0),
          y1(t.p_.y1),
          y2(t.p_.y2),
          flat(t.flat_),
          flat_source(_mm256_set1_epi32(static_cast<int>(t.flat_colour_))) {
      for (int c = 0; c < 4 && !flat; ++c) {
        for (int i = 0; i < 3; ++i) channel[c][i] = _mm256_set1_ps(t.channels_[c][i]);
      }
      for (int i = 0; i < 3; ++i) {
        u[i] = _mm256_set1_ps(t.u_[i]);
        v[i] = _mm256_set1_ps(t.v_[i]);
      }
    }

    KORVO_AVX2 Row row(float yc) const {
      return {_mm256_set1_ps(y0 - yc), _mm256_set1_ps(y1 - yc), _mm256_set1_ps(y2 - yc)};
    }

    KORVO_AVX2 Weights weights(const Row& at, __m256 xc, __m256 in_columns) const {
      return weights_of(x0, x1, x2, at, r, xc, in_columns);
    }

    // The same from the corners' columns handed in, so that two triangles
    // sharing a corner's value share the operations on it too.
    KORVO_AVX2 static Weights weights_of(__m256 x0, __m256 x1, __m256 x2, const Row& at, __m256 r, __m256 xc,
                                         __m256 in_columns) {
      const __m256 zero = _mm256_setzero_ps();
      const __m256 w0 = _mm256_mul_ps(
          _mm256_sub_ps(_mm256_mul_ps(_mm256_sub_ps(x1, xc), at.dy2), _mm256_mul_ps(_mm256_sub_ps(x2, xc), at.dy1)),
          r);
      const __m256 w1 = _mm256_mul_ps(
          _mm256_sub_ps(_mm256_mul_ps(_mm256_sub_ps(x2, xc), at.dy0), _mm256_mul_ps(_mm256_sub_ps(x0, xc), at.dy2)),
          r);
      const __m256 w2 = _mm256_sub_ps(_mm256_sub_ps(_mm256_set1_ps(1.0f), w0), w1);
      // The ordered "at least" is false for NaN, as the one-pixel form's test is.
      const __m256 inside = _mm256_and_ps(
          _mm256_and_ps(_mm256_and_ps(_mm256_cmp_ps(w0, zero, _CMP_GE_OQ), _mm256_cmp_ps(w1, zero, _CMP_GE_OQ)),
                        _mm256_cmp_ps(w2, zero, _CMP_GE_OQ)),
          in_columns);
      return {w0, w1, w2, inside};
    }

    // Flat: every triangle of the pass is flat.
    template <bool Textured, bool Flat>
    KORVO_AVX2 Sample sample(const Weights& w) const {
      Sample out{flat_source, _mm256_setzero_ps(), _mm256_setzero_ps()};
      if (!Flat && !flat) {
        const __m256 zero = _mm256_setzero_ps();
        out.colour = _mm256_setzero_si256();
        for (int c = 0; c < 4; ++c) {
          const __m256 value = _mm256_add_ps(
              _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(channel[c][0], w.w0), _mm256_mul_ps(channel[c][1], w.w1)),
                            _mm256_mul_ps(channel[c][2], w.w2)),
              _mm256_set1_ps(0.5f));
          // max with zero first: it answers zero for a NaN value.
          const __m256i byte = _mm256_cvttps_epi32(_mm256_min_ps(_mm256_max_ps(value, zero), _mm256_set1_ps(255.0f)));
          out.colour = _mm256_or_si256(out.colour, _mm256_slli_epi32(byte, 8 * c));
        }
      }
      if (Textured) {
        out.u = _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(u[0], w.w0), _mm256_mul_ps(u[1], w.w1)),
                              _mm256_mul_ps(u[2], w.w2));
        out.v = _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(v[0], w.w0), _mm256_mul_ps(v[1], w.w1)),
                              _mm256_mul_ps(v[2], w.w2));
      }
      return out;
    }

    __m256 r, x0, x1, x2;
    float y0, y1, y2;
    bool flat;
    __m256i flat_source;
    __m256 channel[4][3];
    __m256 u[3], v[3];
  };

  // The texture's constants in eight lanes, and the store of a group.
  struct Texels {
    KORVO_AVX2 explicit Texels(const SoftRenderer::Texture* texture)
        : pixels(texture ? reinterpret_cast<const int*>(texture->pixels.data()) : nullptr),
          count(texture ? texture->pixels.size() : 0),
          width(texture ? texture->width : 0),
          height(texture ? texture->height : 0),
          u_scale(_mm256_set1_ps(static_cast<float>(width))),
          v_scale(_mm256_set1_ps(static_cast<float>(height))),
          u_last(_mm256_set1_ps(static_cast<float>(width) - 1)),
          v_last(_mm256_set1_ps(static_cast<float>(height) - 1)),
          stride(_mm256_set1_epi32(static_cast<int>(width))) {}

    // `under` with the sample stored over it in the lanes of `mask`.
    template <bool Textured>
    KORVO_AVX2 __m256i draw(__m256i under, const Wide::Sample& sample, __m256 mask) const {
      __m256i source = sample.colour;
      if (Textured) {
        const __m256 zero = _mm256_setzero_ps();
        const __m256i texel_columns =
            _mm256_cvttps_epi32(_mm256_min_ps(_mm256_max_ps(_mm256_mul_ps(sample.u, u_scale), zero), u_last));
        const __m256i texel_rows =
            _mm256_cvttps_epi32(_mm256_min_ps(_mm256_max_ps(_mm256_mul_ps(sample.v, v_scale), zero), v_last));
        const __m256i index = _mm256_add_epi32(_mm256_mullo_epi32(texel_rows, stride), texel_columns);
        const __m256i texel = fetch(index, _mm256_castps_si256(mask));
        // A zero texel modulates to a zero source, which the store rule
        // keeps: with every texel of the group zero nothing changes.
        if (_mm256_testz_si256(texel, texel)) return under;
        return _mm256_blendv_epi8(under, modulate_blend_eight(under, texel, source), _mm256_castps_si256(mask));
      }
      return _mm256_blendv_epi8(under, blend_over_eight(under, source), _mm256_castps_si256(mask));
    }

    // The texels at `index` in the lanes of `mask`, 0 in the others. Where
    // those lanes name consecutive texels from the first lane's on, as a
    // glyph's row drawn texel for pixel does, and all eight lie within the
    // texture, one load reads the very words the gather would, faster.
    KORVO_AVX2 __m256i fetch(__m256i index, __m256i mask) const {
      const int first = _mm256_cvtsi256_si32(index);
      const __m256i in_line = _mm256_add_epi32(_mm256_set1_epi32(first), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
      const __m256i astray = _mm256_andnot_si256(_mm256_cmpeq_epi32(index, in_line), mask);
      if (_mm256_testz_si256(astray, astray) && first >= 0 && size_t(first) + 8 <= count) {
        return _mm256_and_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(pixels + first)), mask);
      }
      // Lanes outside read nothing and stay 0.
      return _mm256_mask_i32gather_epi32(_mm256_setzero_si256(), pixels, index, mask, 4);
    }

    const int* pixels;
    size_t count;
    uint32_t width, height;
    __m256 u_scale, v_scale, u_last, v_last;
    __m256i stride;
  };
#endif
#ifdef KORVO_BLEND_SSE2
  static __m128i modulate_four(__m128i texel, __m128i colour) {
    const __m128i zero = _mm_setzero_si128();
    const auto half = [&](__m128i t, __m128i c) {
      const __m128i n = _mm_add_epi16(_mm_mullo_epi16(t, c), _mm_set1_epi16(127));
      return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(n, _mm_set1_epi16(1)), _mm_srli_epi16(n, 8)), 8);
    };
    return _mm_packus_epi16(half(_mm_unpacklo_epi8(texel, zero), _mm_unpacklo_epi8(colour, zero)),
                            half(_mm_unpackhi_epi8(texel, zero), _mm_unpackhi_epi8(colour, zero)));
  }
#endif

  Corners p_;
  float reciprocal_;
  bool flat_;
  const SoftRenderer::Texture* texture_;
  uint32_t flat_colour_;
  float channels_[4][3] = {};
  float u_[3], v_[3];
};

// Which pixels of a row can pass the per-pixel test. The weights are
// affine along a row; here they are evaluated in double precision with a
// margin far above what the float evaluation can round away (a few units in
// the last place of the largest products), so a pixel left out has some
// float weight below 0 and would have been skipped anyway. The float test
// then runs only near the triangle, not over its whole box.
class RowBounds {
 public:
  RowBounds(const PerPixel::Corners& p, float reciprocal, int left, int top, int right, int bottom)
      : p_(p), r_(reciprocal), left_(left), right_(right) {
    const double xs[2] = {left + 0.5, right - 0.5}, ys[2] = {top + 0.5, bottom - 0.5};
    double products0 = 0, products1 = 0, largest_weight = 0;
    for (double xc : xs) {
      for (double yc : ys) {
        products0 = std::max(products0, std::fabs(p_.x1 - xc) * std::fabs(p_.y2 - yc) +
                                            std::fabs(p_.x2 - xc) * std::fabs(p_.y1 - yc));
        products1 = std::max(products1, std::fabs(p_.x2 - xc) * std::fabs(p_.y0 - yc) +
                                            std::fabs(p_.x0 - xc) * std::fabs(p_.y2 - yc));
        largest_weight = std::max({largest_weight, std::fabs(weight0(xc, yc)), std::fabs(weight1(xc, yc))});
      }
    }
    constexpr double slack = 0x1p-20;  // 16 units of float rounding
    margin_[0] = slack * products0 * std::fabs(r_) + 1e-30;
    margin_[1] = slack * products1 * std::fabs(r_) + 1e-30;
    margin_[2] = margin_[0] + margin_[1] + slack * (1 + 2 * largest_weight);
    usable_ = std::isfinite(margin_[2]);
  }

  // The columns [first, end) of row y that are worth testing.
  void columns(int y, int& first, int& end) const {
    first = left_;
    end = right_;
    if (!usable_) return;
    const double yc = y + 0.5, xl = left_ + 0.5;
    const double at0[3] = {weight0(xl, yc), weight1(xl, yc), 0};
    const double at1[3] = {weight0(xl + 1, yc), weight1(xl + 1, yc), 0};
    double slope[3] = {at1[0] - at0[0], at1[1] - at0[1], 0};
    double start[3] = {at0[0], at0[1], 1 - at0[0] - at0[1]};
    slope[2] = -slope[0] - slope[1];
    // Column offsets t = x - left with start + slope * t >= -margin.
    double low = 0, high = right_ - left_ - 1;
    for (int k = 0; k < 3; ++k) {
      const double bound = -margin_[k] - start[k];
      if (slope[k] > 0) {
        low = std::max(low, bound / slope[k]);
      } else if (slope[k] < 0) {
        high = std::min(high, bound / slope[k]);
      } else if (!(bound <= 0)) {
        end = first;  // no pixel of the row
        return;
      }
    }
    if (!(low <= high)) {
      end = first;
      return;
    }
    // One more column on each side, beyond what any rounding could reach.
    first = left_ + static_cast<int>(std::max(0.0, std::ceil(low) - 1));
    end = left_ + static_cast<int>(std::min<double>(right_ - left_, std::floor(high) + 2));
  }

 private:
  double weight0(double xc, double yc) const {
    return ((p_.x1 - xc) * (p_.y2 - yc) - (p_.x2 - xc) * (p_.y1 - yc)) * r_;
  }
  double weight1(double xc, double yc) const {
    return ((p_.x2 - xc) * (p_.y0 - yc) - (p_.x0 - xc) * (p_.y2 - yc)) * r_;
  }

  PerPixel::Corners p_;
  double r_;
  int left_, right_;
  double margin_[3] = {};
  bool usable_ = false;
};

// A triangle moved by the translation, with its pixel box within the limits.
struct Placed {
  PerPixel::Corners corners;
  float area;
  int left, top, right, bottom;
  uint32_t colour;  // the first corner's
  bool flat;        // all three corners of that colour
};

// Nothing when no pixel of the triangle can show.
std::optional<Placed> place(const ui::Vertex& v0, const ui::Vertex& v1, const ui::Vertex& v2,
                            ui::Vector2f translation, const ui::Rectanglei& limits) {
  const float x0 = v0.position.x + translation.x, y0 = v0.position.y + translation.y;
  const float x1 = v1.position.x + translation.x, y1 = v1.position.y + translation.y;
  const float x2 = v2.position.x + translation.x, y2 = v2.position.y + translation.y;
  for (float value : {x0, y0, x1, y1, x2, y2}) {
    if (!std::isfinite(value)) return std::nullopt;
  }
  const float area = (x1 - x0) * (y2 - y0) - (x2 - x0) * (y1 - y0);
  if (!(std::fabs(area) >= 1e-6f)) return std::nullopt;  // degenerate, or overflowed to NaN
  if (limits.left >= limits.right || limits.top >= limits.bottom) return std::nullopt;
  // The box is clamped to the limits while still a float, so that a huge
  // coordinate never meets an int conversion.
  Placed placed{{x0, y0, x1, y1, x2, y2}, area, 0, 0, 0, 0, pixel_word(v0.colour), false};
  placed.left = floor_within(std::min({x0, x1, x2}), limits.left, limits.right);
  placed.right = ceil_within(std::max({x0, x1, x2}), limits.left, limits.right);
  placed.top = floor_within(std::min({y0, y1, y2}), limits.top, limits.bottom);
  placed.bottom = ceil_within(std::max({y0, y1, y2}), limits.top, limits.bottom);
  if (placed.left >= placed.right || placed.top >= placed.bottom) return std::nullopt;
  placed.flat = placed.colour == pixel_word(v1.colour) && placed.colour == pixel_word(v2.colour);
  return placed;
}

// Whether two placed triangles are a box's halves as the layer lays out a
// rectangle (corners 0-1-2 and 0-2-3 of top left, top right, bottom right,
// bottom left): the second's corners are the first's 0 and 2 and one level
// with 2 and upright under 0, the first's corner 1 is level with 0 and
// upright over 2. Checked as the floats they are.
bool is_box(const PerPixel::Corners& p, const PerPixel::Corners& q) {
  return q.x0 == p.x0 && q.y0 == p.y0 && q.x1 == p.x2 && q.y1 == p.y2 && p.x1 == p.x2 && p.y1 == p.y0 &&
         q.x2 == p.x0 && q.y2 == p.y2;
}

// Both halves of a flat box by spans, row by row: in each row the first
// half's span, then the second's, which is what drawing the halves in turn
// gives, rows being independent (spans that meet end to end are one fill). Each half's top or bottom edge is level,
// so no row centre crosses it; its upright edge crosses every row the
// diagonal does, at its own column (the general crossing formula adds
// (yc - ya) x 0 / (yb - ya), a zero, to it). Only the diagonal is computed,
// by each half's own formula and in its own edge order.
void fill_box_spans(uint32_t* target, int width, const Placed& first_half, const PerPixel::Corners& q, bool wide) {
  const PerPixel::Corners& p = first_half.corners;
  const int left = first_half.left, right = first_half.right;
  struct Span {
    int first, end;
  };
  // The crossings of a row in the general rule's order, a NaN skipped.
  const auto span = [&](float earlier, float later) {
    if (std::isnan(earlier)) earlier = later;
    if (std::isnan(later)) later = earlier;
    return Span{ceil_within(std::min(earlier, later) - 0.5f, left, right),
                ceil_within(std::max(earlier, later) - 0.5f, left, right)};
  };
  for (int y = first_half.top; y < first_half.bottom; ++y) {
    const float yc = static_cast<float>(y) + 0.5f;
    if (!((p.y0 <= yc && yc < p.y2) || (p.y2 <= yc && yc < p.y0))) continue;
    uint32_t* row = target + size_t(y) * size_t(width);
    // The first half's edges: level, upright at x1, diagonal from corner 2 to 0.
    Span a = span(p.x1, (yc - p.y2) * (p.x0 - p.x2) / (p.y0 - p.y2) + p.x2);
    // The second's: diagonal from corner 0 to 1, level, upright at x2.
    Span b = span((yc - q.y0) * (q.x1 - q.x0) / (q.y1 - q.y0) + q.x0, q.x2);
    // Meeting end to end, they store each pixel once either way.
    if (a.first < a.end && b.first < b.end && (a.end == b.first || b.end == a.first)) {
      a = {std::min(a.first, b.first), std::max(a.end, b.end)};
      b = {0, 0};
    }
    if (a.first < a.end) fill_span(row, a.first, a.end, first_half.colour, wide);
    if (b.first < b.end) fill_span(row, b.first, b.end, first_half.colour, wide);
  }
}

bool has_pixels(const SoftRenderer::Texture* texture) {
  return texture && static_cast<int32_t>(texture->width) > 0 && static_cast<int32_t>(texture->height) > 0 &&
         texture->pixels.size() == size_t{texture->width} * texture->height;
}

}  // namespace

SoftRenderer::SoftRenderer(Rows rows) {
#ifdef KORVO_ROWS_AVX2
  wide_rows_ = rows == Rows::widest && __builtin_cpu_supports("avx2");
#else
  (void)rows;
#endif
}

void SoftRenderer::begin_frame(uint32_t frame_width, uint32_t frame_height) {
  if (frame_width > max_side || frame_height > max_side) frame_width = frame_height = 0;
  width = static_cast<int32_t>(frame_width);
  height = static_cast<int32_t>(frame_height);
  target.assign(size_t{frame_width} * frame_height, 0);
}

ui::CompiledGeometryHandle SoftRenderer::CompileGeometry(std::span<const ui::Vertex> vertices,
                                                         std::span<const int> indices) {
  auto* geometry = new Geometry{{vertices.begin(), vertices.end()}, {indices.begin(), indices.end()}};
  return reinterpret_cast<ui::CompiledGeometryHandle>(geometry);
}

void SoftRenderer::RenderGeometry(ui::CompiledGeometryHandle handle, ui::Vector2f translation,
                                  ui::TextureHandle texture_handle) {
  const auto* geometry = reinterpret_cast<const Geometry*>(handle);
  if (!geometry || target.empty() || geometry->indices.size() < 3) return;
  const auto* texture = reinterpret_cast<const Texture*>(texture_handle);
  const std::vector<ui::Vertex>& vertices = geometry->vertices;
  const std::vector<int>& indices = geometry->indices;
  const auto valid = [&](size_t first, size_t count) {
    for (size_t i = first; i < first + count; ++i) {
      if (indices[i] < 0 || static_cast<size_t>(indices[i]) >= vertices.size()) return false;
    }
    return true;
  };
  for (size_t i = 0; i + 3 <= indices.size();) {
    if (i + 6 <= indices.size() && valid(i, 6)) {
      const ui::Vertex* corners[6];
      for (size_t k = 0; k < 6; ++k) corners[k] = &vertices[size_t(indices[i + k])];
      if (rasterize_quad(corners, translation, texture)) {
        i += 6;
        continue;
      }
    }
    // The layer never sends a stray index, but a triangle that names one
    // is skipped rather than read out of bounds.
    if (valid(i, 3)) {
      rasterize_triangle(vertices[size_t(indices[i])], vertices[size_t(indices[i + 1])],
                         vertices[size_t(indices[i + 2])], translation, texture);
    }
    i += 3;
  }
}

void SoftRenderer::ReleaseGeometry(ui::CompiledGeometryHandle handle) {
  delete reinterpret_cast<Geometry*>(handle);
}

ui::TextureHandle SoftRenderer::LoadTexture(ui::Vector2i& dimensions, const std::string& source) {
  ui::FileInterface* files = ui::file_interface();
  if (!files) return 0;
  // The file interface checks every seek and tell and refuses files whose
  // size is unknown or above the cap, so a folder or a failing stream never
  // becomes a huge allocation.
  std::string bytes;
  if (!files->load_file(source, bytes, max_texture_file)) return 0;
  korvo::png::Image image;
  if (!korvo::png::decode(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), image, nullptr)) return 0;
  auto texture = std::make_unique<Texture>();
  texture->width = image.width;
  texture->height = image.height;
  texture->pixels = std::move(image.rgba);
  for (uint32_t& pixel : texture->pixels) {
    const uint32_t alpha = pixel >> 24;
    uint32_t out = alpha << 24;
    for (uint32_t shift = 0; shift < 24; shift += 8) out |= div255(((pixel >> shift) & 0xFF) * alpha + 127) << shift;
    pixel = out;
  }
  dimensions = {static_cast<int>(texture->width), static_cast<int>(texture->height)};
  return reinterpret_cast<ui::TextureHandle>(texture.release());
}

ui::TextureHandle SoftRenderer::GenerateTexture(std::span<const uint8_t> source, ui::Vector2i dimensions) {
  auto texture = std::make_unique<Texture>();
  const bool sized = dimensions.x > 0 && dimensions.y > 0 && static_cast<uint32_t>(dimensions.x) <= max_side &&
                     static_cast<uint32_t>(dimensions.y) <= max_side;
  const size_t count = sized ? size_t(dimensions.x) * size_t(dimensions.y) : 0;
  // Too few bytes for the size asked is taken as no pixels, never read past.
  if (count > 0 && source.size() / 4 >= count) {
    texture->width = static_cast<uint32_t>(dimensions.x);
    texture->height = static_cast<uint32_t>(dimensions.y);
    texture->pixels.resize(count);
    std::memcpy(texture->pixels.data(), source.data(), count * 4);
  }
  return reinterpret_cast<ui::TextureHandle>(texture.release());
}

void SoftRenderer::ReleaseTexture(ui::TextureHandle handle) { delete reinterpret_cast<Texture*>(handle); }

void SoftRenderer::EnableScissorRegion(bool enable) { scissor_enabled = enable; }

void SoftRenderer::SetScissorRegion(ui::Rectanglei region) { scissor = region; }

ui::Rectanglei SoftRenderer::limits() const {
  if (!scissor_enabled) return {0, 0, width, height};
  return {std::max(scissor.left, 0), std::max(scissor.top, 0), std::min(scissor.right, width),
          std::min(scissor.bottom, height)};
}

void SoftRenderer::rasterize_triangle(const ui::Vertex& v0, const ui::Vertex& v1, const ui::Vertex& v2,
                                      ui::Vector2f translation, const Texture* texture) {
  const std::optional<Placed> placed = place(v0, v1, v2, translation, limits());
  if (!placed) return;
  const auto [x0, y0, x1, y1, x2, y2] = placed->corners;
  const int left = placed->left, top = placed->top, right = placed->right, bottom = placed->bottom;
  const uint32_t c0 = placed->colour;

  if (placed->flat && !texture) {
    if (c0 == 0) return;
    const float edges[3][4] = {{x0, y0, x1, y1}, {x1, y1, x2, y2}, {x2, y2, x0, y0}};
    for (int y = top; y < bottom; ++y) {
      const float yc = static_cast<float>(y) + 0.5f;
      float smallest = 0, largest = 0;
      bool crossed = false;
      for (const auto& edge : edges) {
        const float xa = edge[0], ya = edge[1], xb = edge[2], yb = edge[3];
        if (!((ya <= yc && yc < yb) || (yb <= yc && yc < ya))) continue;
        const float xc = (yc - ya) * (xb - xa) / (yb - ya) + xa;
        if (std::isnan(xc)) continue;  // only from overflowing coordinates
        smallest = crossed ? std::min(smallest, xc) : xc;
        largest = crossed ? std::max(largest, xc) : xc;
        crossed = true;
      }
      if (!crossed) continue;
      const int first = ceil_within(smallest - 0.5f, left, right);
      const int end = ceil_within(largest - 0.5f, left, right);
      if (first < end) fill_span(target.data() + size_t(y) * size_t(width), first, end, c0, wide_rows_);
    }
    return;
  }

  const float reciprocal = 1.0f / placed->area;
  const PerPixel triangle(v0, v1, v2, placed->corners, reciprocal, placed->flat,
                          has_pixels(texture) ? texture : nullptr);
  // Narrow boxes (glyphs) are cheaper to test whole than to bound row by row.
  std::optional<RowBounds> bounds;
  if (right - left > 32) bounds.emplace(placed->corners, reciprocal, left, top, right, bottom);
  const auto columns = [&](int y, int& first, int& end) {
    first = left;
    end = right;
    if (bounds) bounds->columns(y, first, end);
  };
#ifdef KORVO_ROWS_AVX2
  if (wide_rows_) {
    triangle.shade_rows_wide(nullptr, false, target.data(), width, top, bottom, columns);
    return;
  }
#endif
  for (int y = top; y < bottom; ++y) {
    int x = left, end = right;
    columns(y, x, end);
    triangle.shade_rest(target.data() + size_t(y) * size_t(width), x, end, y, width);
  }
}

bool SoftRenderer::rasterize_quad(const ui::Vertex* const (&corners)[6], ui::Vector2f translation,
                                  const Texture* texture) {
  // Flat untextured triangles go by spans, the rest pixel by pixel.
  const auto by_spans = [&](const ui::Vertex* const* three) {
    const uint32_t colour = pixel_word(three[0]->colour);
    return !texture && colour == pixel_word(three[1]->colour) && colour == pixel_word(three[2]->colour);
  };
  const bool spans = by_spans(corners);
  if (spans != by_spans(corners + 3)) return false;
#ifdef KORVO_ROWS_AVX2
  if (!spans && !wide_rows_) return false;
#else
  if (!spans) return false;
#endif
  const ui::Rectanglei within = limits();
  const std::optional<Placed> a = place(*corners[0], *corners[1], *corners[2], translation, within);
  if (!a) return false;
  const std::optional<Placed> b = place(*corners[3], *corners[4], *corners[5], translation, within);
  if (!b) return false;
  if (a->left != b->left || a->top != b->top || a->right != b->right || a->bottom != b->bottom) return false;
  const bool box = is_box(a->corners, b->corners);
  if (spans) {
    if (!box || a->colour != b->colour) return false;
    if (a->colour != 0) fill_box_spans(target.data(), width, *a, b->corners, wide_rows_);
    return true;
  }
#ifdef KORVO_ROWS_AVX2
  const int left = a->left, top = a->top, right = a->right, bottom = a->bottom;
  const Texture* pixels = has_pixels(texture) ? texture : nullptr;
  const float reciprocal_a = 1.0f / a->area, reciprocal_b = 1.0f / b->area;
  const PerPixel first(*corners[0], *corners[1], *corners[2], a->corners, reciprocal_a, a->flat, pixels);
  const PerPixel second(*corners[3], *corners[4], *corners[5], b->corners, reciprocal_b, b->flat, pixels);
  // A pixel outside both triangles' bounds fails both tests.
  std::optional<RowBounds> bounds_a, bounds_b;
  if (right - left > 32) {
    bounds_a.emplace(a->corners, reciprocal_a, left, top, right, bottom);
    bounds_b.emplace(b->corners, reciprocal_b, left, top, right, bottom);
  }
  const auto columns = [&](int y, int& first_column, int& end) {
    first_column = left;
    end = right;
    if (!bounds_a) return;
    int first_b = left, end_b = right;
    bounds_a->columns(y, first_column, end);
    bounds_b->columns(y, first_b, end_b);
    if (first_b >= end_b) return;
    if (first_column >= end) {
      first_column = first_b;
      end = end_b;
      return;
    }
    first_column = std::min(first_column, first_b);
    end = std::max(end, end_b);
  };
  first.shade_rows_wide(&second, box, target.data(), width, top, bottom, columns);
  return true;
#else
  return false;
#endif
}

}  // namespace vantrel::frontend
