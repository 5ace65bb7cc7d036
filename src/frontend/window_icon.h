// The game window's icon: the image the port registered, if any.
#pragma once

struct SDL_Window;

namespace vantrel::frontend {

// Sets the port's registered PNG as the window's icon. Does nothing when the
// port registered none; prints "vantrel: window icon: %s\n" on standard
// output when the image cannot be read or set. Main thread only. This SDL
// has no PNG loader: our own reader decodes the image.
void set_window_icon(SDL_Window* window);

}  // namespace vantrel::frontend
