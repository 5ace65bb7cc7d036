// The SDL system interface on SDL's offscreen video driver: no display is
// needed, the clipboard is SDL's own and there are no system cursors.
#include <gtest/gtest.h>

#include <SDL3/SDL_hints.h>
#include <SDL3/SDL_init.h>
#include <SDL3/SDL_keyboard.h>
#include <SDL3/SDL_timer.h>

#include "ui/sdl/sdl_system.h"

namespace vantrel::ui::sdl {
namespace {

// Each test gets its own video subsystem and a hidden window. TearDown releases them in reverse
// order, the window before the subsystem that made it.
class SdlSystem : public ::testing::Test {
 protected:
  void SetUp() override {
    // The hint has to come before the init call, because SDL picks the video driver there.
    SDL_SetHint(SDL_HINT_VIDEO_DRIVER, "offscreen");
    ASSERT_TRUE(SDL_InitSubSystem(SDL_INIT_VIDEO)) << SDL_GetError();
    window = SDL_CreateWindow("ui sdl test", 64, 64, SDL_WINDOW_HIDDEN);
    ASSERT_NE(window, nullptr) << SDL_GetError();
  }
  void TearDown() override {
    SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }
  SDL_Window* window = nullptr;
};

TEST_F(SdlSystem, TimeIsSdlsClockInSeconds) {
  SystemInterface system(window);
  // Readings on both sides bracket the interface's own, so the check holds however slow the
  // machine is, and fails if the two clocks differ in origin or unit.
  const double before = static_cast<double>(SDL_GetTicksNS()) * 1e-9;
  const double now = system.elapsed_time();
  const double after = static_cast<double>(SDL_GetTicksNS()) * 1e-9;
  EXPECT_LE(before, now);
  EXPECT_LE(now, after);
  SDL_Delay(20);
  // Only a lower bound, since a sleep may run long on a busy machine; the 1 ms of slack below the
  // 20 ms delay absorbs rounding.
  EXPECT_GE(system.elapsed_time() - now, 0.019);
}

TEST_F(SdlSystem, ClipboardRoundTrip) {
  SystemInterface system(window);
  // Plain ASCII, then UTF-8 with multi-byte characters, then empty text, which comes last so that
  // it has to replace something already on the clipboard.
  const std::string texts[] = {"disc.cue", "C:/Games/Été/ディスク.gdi", ""};
  for (const std::string& text : texts) {
    system.set_clipboard_text(text);
    // Starts non-empty so that a getter which leaves its argument untouched fails, even for the
    // empty text.
    std::string read = "stale";
    system.get_clipboard_text(read);
    EXPECT_EQ(read, text);
  }
}

TEST_F(SdlSystem, KeyboardStartsAndStopsTextInput) {
  SystemInterface system(window);
  system.activate_keyboard();
  EXPECT_TRUE(SDL_TextInputActive(window));
  system.deactivate_keyboard();
  EXPECT_FALSE(SDL_TextInputActive(window));
}

TEST_F(SdlSystem, LogMessageDropsAndGoesOn) {
  SystemInterface system(window);
  EXPECT_TRUE(system.LogMessage(LogType::error, "an error"));
  EXPECT_TRUE(system.LogMessage(LogType::debug, "a detail"));
}

// The offscreen driver makes no cursors: asking must neither fail nor keep
// a null cursor that a later SDL_SetCursor would be handed.
TEST_F(SdlSystem, CursorWithoutDriverSupport) {
  SystemInterface system(window);
  SDL_Cursor* shown = SDL_GetCursor();
  system.set_mouse_cursor("pointer");
  // The repeat meets whatever the first request left behind.
  system.set_mouse_cursor("pointer");
  EXPECT_EQ(SDL_GetCursor(), shown);
}

// A plain TEST, as the mapping needs no window. The last rows pin the fallback: empty and unknown
// names give the default cursor, and so does "Pointer", because matching is case-sensitive.
TEST(SdlCursorNames, StyleNamesToSystemCursors) {
  struct Case {
    const char* name;
    SDL_SystemCursor cursor;
  };
  const Case cases[] = {
      {"pointer", SDL_SYSTEM_CURSOR_POINTER},         {"text", SDL_SYSTEM_CURSOR_TEXT},
      {"wait", SDL_SYSTEM_CURSOR_WAIT},               {"progress", SDL_SYSTEM_CURSOR_PROGRESS},
      {"crosshair", SDL_SYSTEM_CURSOR_CROSSHAIR},     {"move", SDL_SYSTEM_CURSOR_MOVE},
      {"not-allowed", SDL_SYSTEM_CURSOR_NOT_ALLOWED}, {"ew-resize", SDL_SYSTEM_CURSOR_EW_RESIZE},
      {"ns-resize", SDL_SYSTEM_CURSOR_NS_RESIZE},     {"nwse-resize", SDL_SYSTEM_CURSOR_NWSE_RESIZE},
      {"nesw-resize", SDL_SYSTEM_CURSOR_NESW_RESIZE}, {"auto", SDL_SYSTEM_CURSOR_DEFAULT},
      {"default", SDL_SYSTEM_CURSOR_DEFAULT},         {"", SDL_SYSTEM_CURSOR_DEFAULT},
      {"Pointer", SDL_SYSTEM_CURSOR_DEFAULT},         {"hand", SDL_SYSTEM_CURSOR_DEFAULT},
  };
  for (const Case& c : cases) EXPECT_EQ(system_cursor(c.name), c.cursor) << '"' << c.name << '"';
}

}  // namespace
}  // namespace vantrel::ui::sdl
