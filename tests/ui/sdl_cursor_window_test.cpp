// The system interface's cursors on a real X server (the Xvfb fixture's):
// the offscreen driver makes none, so only here can their keeping and
// freeing be seen.
#include <gtest/gtest.h>

#include <SDL3/SDL_init.h>
#include <SDL3/SDL_mouse.h>

#include "platform/x_session.h"
#include "ui/sdl/sdl_system.h"

namespace vantrel::ui::sdl {
namespace {

TEST(SdlCursorWindow, CursorsAreMadeOnceAndFreedWithTheInterface) {
  if (!korvo::test::use_test_display()) GTEST_SKIP() << "no X server from the Xvfb fixture";
  ASSERT_TRUE(SDL_InitSubSystem(SDL_INIT_VIDEO)) << SDL_GetError();
  SDL_Window* window = SDL_CreateWindow("ui sdl cursor test", 64, 64, 0);
  ASSERT_NE(window, nullptr) << SDL_GetError();
  SDL_Cursor* const sdl_default = SDL_GetDefaultCursor();
  {
    SystemInterface system(window);
    system.set_mouse_cursor("pointer");
    SDL_Cursor* const pointer = SDL_GetCursor();
    EXPECT_NE(pointer, sdl_default);
    system.set_mouse_cursor("text");
    SDL_Cursor* const text = SDL_GetCursor();
    EXPECT_NE(text, pointer);
    EXPECT_NE(text, sdl_default);
    // Asked again, the cursor made first is shown, not a new one.
    system.set_mouse_cursor("pointer");
    EXPECT_EQ(SDL_GetCursor(), pointer);
    system.set_mouse_cursor("text");
    EXPECT_EQ(SDL_GetCursor(), text);
  }
  // The interface freed the cursor it showed: SDL is back on its own.
  EXPECT_EQ(SDL_GetCursor(), sdl_default);
  SDL_DestroyWindow(window);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

}  // namespace
}  // namespace vantrel::ui::sdl
