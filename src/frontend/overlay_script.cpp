#include "frontend/overlay_script.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "menus/script_key.h"

namespace vantrel::frontend {
namespace {

constexpr uint64_t kStepIntervalMs = 150;
constexpr uint64_t kCloseAfterMs = 5000;
// Window points and drag offsets beyond this are no place on any screen;
// keeping within it keeps every later conversion in an int's range.
constexpr float kFarthest = 1e6f;

// "DX:DY" as "%f:%f" reads it: a number that does not parse stays 0, and
// DY is read only after a DX and its ":".
void read_offsets(const std::string& text, float& dx, float& dy) {
  const char* begin = text.c_str();
  char* end = nullptr;
  const float x = std::strtof(begin, &end);
  if (end == begin) return;
  dx = x;
  if (*end != ':') return;
  begin = end + 1;
  const float y = std::strtof(begin, &end);
  if (end != begin) dy = y;
}

struct Point {
  float x = 0, y = 0;
};

// A point of the game's image as a window point: the inverse of the
// documents' window-to-context mapping.
Point to_window(const OverlayLayout& layout, float density, Point image) {
  const float d = std::max(density, 0.1f);
  auto place = [d](float value, uint32_t size, float picture_size, float picture_at) {
    const float point = (value / static_cast<float>(size) * picture_size + picture_at) / d;
    return std::clamp(point, -kFarthest, kFarthest);
  };
  return {place(image.x, layout.image_width, layout.picture_width, layout.picture_x),
          place(image.y, layout.image_height, layout.picture_height, layout.picture_y)};
}

void push_motion(ScriptTarget& target, uint32_t window, Point at) {
  SDL_Event event{};
  event.type = SDL_EVENT_MOUSE_MOTION;
  event.motion.windowID = window;
  event.motion.x = at.x;
  event.motion.y = at.y;
  target.push(event);
}

void push_left_button(ScriptTarget& target, bool down) {
  SDL_Event event{};
  event.type = down ? SDL_EVENT_MOUSE_BUTTON_DOWN : SDL_EVENT_MOUSE_BUTTON_UP;
  event.button.button = SDL_BUTTON_LEFT;
  event.button.down = down;
  target.push(event);
}

// "click:ID" or "drag:ID:DX:DY" while the menu is up.
void point_at(ScriptTarget& target, const std::string& rest, bool drag) {
  std::string id = rest;
  float dx = 0, dy = 0;
  if (drag) {
    const size_t colon = rest.find(':');
    if (colon == std::string::npos) return;
    id = rest.substr(0, colon);
    read_offsets(rest.substr(colon + 1), dx, dy);
    if (!std::isfinite(dx) || !std::isfinite(dy) || std::fabs(dx) > kFarthest || std::fabs(dy) > kFarthest) return;
  }
  ElementBox box;
  const OverlayLayout& layout = target.layout();
  if (!target.element_box(id, box) || !(layout.picture_width > 0) || layout.image_width == 0 ||
      layout.image_height == 0) {
    return;
  }
  const Point start{box.x + static_cast<float>(layout.crop_x) + (drag ? 20.0f : box.width / 2),
                    box.y + static_cast<float>(layout.crop_y) + (drag ? 20.0f : box.height / 2)};
  const float density = target.pixel_density();
  const uint32_t window = target.window_id();
  push_motion(target, window, to_window(layout, density, start));
  push_left_button(target, true);
  if (drag) push_motion(target, window, to_window(layout, density, {start.x + dx, start.y + dy}));
  push_left_button(target, false);
}

void press_key(ScriptTarget& target, const std::string& step) {
  SDL_Event event{};
  if (!parse_script_key(step, event)) {
    std::fprintf(stderr, "overlay: unknown script step %s\n", step.c_str());
    return;
  }
  target.push(event);
  target.push(script_key_release(event));
}

// After the last step: an overlay the script left open closes 5 s later.
// Once it is seen closed (after the last step had its 150 ms to act), the
// watch ends, so that an overlay opened by hand later stays open.
void watch_after_end(OverlayScript& script, uint64_t now_ms, ScriptTarget& target) {
  if (!script.watching_close) return;
  if (!target.overlay_open()) {
    if (now_ms >= script.next_step_ms) script.watching_close = false;
    return;
  }
  if (now_ms - script.last_step_ms <= kCloseAfterMs) return;
  script.watching_close = false;
  std::printf("overlay: script finished with the menu open; resuming\n");
  target.close();
}

}  // namespace

void run_script_step(OverlayScript& script, uint64_t now_ms, ScriptTarget& target) {
  if (!script.running) return;
  if (!script.steps_left()) {
    watch_after_end(script, now_ms, target);
    return;
  }
  if (now_ms < script.next_step_ms || target.screenshot_pending()) return;

  const std::string step = script.steps[script.next++];
  script.next_step_ms = now_ms + kStepIntervalMs;
  if (!script.steps_left()) {
    script.last_step_ms = now_ms;
    script.watching_close = true;
  }

  std::string screen = "-", focus = "-";
  const bool menu_up = target.overlay_open() && target.menu_state(screen, focus);
  if (!menu_up) screen = focus = "-";
  std::printf("overlay: script %s (screen %s, focus %s)\n", step.c_str(), screen.c_str(), focus.c_str());
  if (script.say_times) std::printf("overlay: script step taken at %llu ms\n", static_cast<unsigned long long>(now_ms));
  std::fflush(stdout);

  if (step.starts_with("shot:")) {
    target.request_screenshot(step.substr(5));
  } else if (step.starts_with("select:")) {
    const std::string rest = step.substr(7);
    const size_t colon = rest.find(':');
    if (menu_up && colon != std::string::npos && target.editor_shown()) {
      target.select(rest.substr(0, colon), rest.substr(colon + 1));
    }
  } else if (step.starts_with("drag:") || step.starts_with("click:")) {
    const bool drag = step[0] == 'd';
    if (menu_up) point_at(target, step.substr(drag ? 5 : 6), drag);
  } else if (step != "wait") {
    press_key(target, step);
  }
}

}  // namespace vantrel::frontend
