// Plain value types shared by the whole UI layer and its hosts.
#pragma once

#include <cstdint>

namespace vantrel::ui {

struct Vector2f {
  float x = 0, y = 0;
  bool operator==(const Vector2f&) const = default;
};

struct Vector2i {
  int x = 0, y = 0;
  bool operator==(const Vector2i&) const = default;
};

// Integer rectangle: top-left corner, then the bottom-right corner, which
// is exclusive.
struct Rectanglei {
  int left = 0, top = 0, right = 0, bottom = 0;
  bool operator==(const Rectanglei&) const = default;
};

// A straight (not premultiplied) colour, as style sheets write it.
struct Colour {
  uint8_t red = 0, green = 0, blue = 0, alpha = 0;
  bool operator==(const Colour&) const = default;
};

// A premultiplied colour: no channel above alpha in well-formed data. Bytes
// in memory are red, green, blue, alpha.
struct PremultipliedColour {
  uint8_t red = 0, green = 0, blue = 0, alpha = 0;
  bool operator==(const PremultipliedColour&) const = default;
};

PremultipliedColour premultiply(Colour colour);

// One vertex of the geometry handed to the render interface.
struct Vertex {
  Vector2f position;
  PremultipliedColour colour;
  Vector2f tex_coord;
};

// Handles the interfaces hand out; 0 is always "none".
using CompiledGeometryHandle = uintptr_t;
using TextureHandle = uintptr_t;
using FileHandle = uintptr_t;

// Log types; the hosts print those up to and including warning.
enum class LogType : int { always = 0, error = 1, assertion = 2, warning = 3, info = 4, debug = 5 };

// Key identities the input entry points take. Return and the arrows have
// fixed values the menus rely on; every value is below 256 and 0 is unknown.
enum class KeyId : uint8_t {
  unknown = 0,
  space = 1,
  n0 = 2, n1, n2, n3, n4, n5, n6, n7, n8, n9,
  a = 12, b, c, d, e, f, g, h, i, j, k, l, m, n, o, p, q, r, s, t, u, v, w, x, y, z,
  backspace = 69,
  tab = 70,
  return_key = 72,
  escape = 81,
  left = 90,
  up = 91,
  right = 92,
  down = 93,
  keypad_enter = 100,
  f1 = 107, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12,
};

// Modifier bits passed with input, unchanged by the layer.
enum KeyModifier : int {
  modifier_ctrl = 1 << 0,
  modifier_shift = 1 << 1,
  modifier_alt = 1 << 2,
  modifier_meta = 1 << 3,
  modifier_caps_lock = 1 << 4,
  modifier_num_lock = 1 << 5,
};

}  // namespace vantrel::ui
