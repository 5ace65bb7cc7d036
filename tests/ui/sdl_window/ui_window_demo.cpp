// A page of the UI layer in an SDL window, driven by whatever input the
// window gets: SDL's events go through the layer's SDL conversions into the
// context, every event the page hears is written to standard output as a
// line (event_transcript.h), and a frame is drawn after each batch of events.
//
//   ui_window_demo FRONTEND_PARENT PAGE
//
// FRONTEND_PARENT holds the build's "frontend" folder with its fonts; PAGE
// is the RML file shown. The first line after set-up is
// "ready window=<X11 window number> renderer=<name> size=<w>x<h>"; the
// demo ends with exit code 0 on a click of #quit or when the window is
// closed, and with 2 when it cannot be set up.
#include <SDL3/SDL_events.h>
#include <SDL3/SDL_init.h>
#include <SDL3/SDL_render.h>
#include <SDL3/SDL_video.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

#include "event_transcript.h"
#include "frontend/fonts.h"
#include "ui/context.h"
#include "ui/dom/document.h"
#include "ui/sdl/sdl_input.h"
#include "ui/sdl/sdl_render.h"
#include "ui/sdl/sdl_system.h"
#include "ui/ui.h"

namespace vantrel::ui::window_demo {
namespace {

constexpr int kWidth = 560;
constexpr int kHeight = 360;
// Away from where a test parks the pointer before the window appears.
constexpr int kWindowX = 32;
constexpr int kWindowY = 32;
// How long a pass waits for events. A frame is drawn only after events
// (input, or the window shown again), as the overlay does, so an idle demo
// leaves the shared machine alone.
constexpr Sint32 kFrameWaitMs = 100;
const char* const kQuitId = "quit";
const char* const kEventTypes[] = {"mousedown", "mouseup", "click", "mouseover", "focus", "keydown"};

// The layer's warnings and errors go to standard error, where a test can
// tell a page that loaded cleanly.
class DemoSystem : public sdl::SystemInterface {
 public:
  using sdl::SystemInterface::SystemInterface;
  bool LogMessage(LogType type, const std::string& message) override {
    if (type <= LogType::warning) std::fprintf(stderr, "ui_window_demo: %s\n", message.c_str());
    return true;
  }
};

int fail(const std::string& why) {
  std::fprintf(stderr, "ui_window_demo: %s\n", why.c_str());
  return 2;
}

// The nearest ancestor-or-self that has room to scroll; null when none.
Element* scroller_of(Element* element) {
  while (element != nullptr && element->layout_geometry().max_scroll_top <= 0) element = element->parent_node();
  return element;
}

std::string name_of(const Element* element) {
  if (element == nullptr) return "null";
  return element->id().empty() ? element->tag_name() : element->id();
}

class Demo {
 public:
  Demo(Context& context, EventTranscript& transcript) : context_(context), transcript_(transcript) {}

  // False once the demo should end.
  bool handle(const SDL_Event& event) {
    switch (event.type) {
      case SDL_EVENT_QUIT:
      case SDL_EVENT_WINDOW_CLOSE_REQUESTED:
        write_line(stdout, "quit: the window was closed");
        return false;
      case SDL_EVENT_MOUSE_MOTION:
        context_.process_mouse_move(pixel(event.motion.x), pixel(event.motion.y), modifiers_);
        break;
      case SDL_EVENT_MOUSE_BUTTON_DOWN:
      case SDL_EVENT_MOUSE_BUTTON_UP: button(event.button); break;
      case SDL_EVENT_MOUSE_WHEEL: wheel(event.wheel); break;
      case SDL_EVENT_KEY_DOWN:
      case SDL_EVENT_KEY_UP: key(event.key); break;
      default: return true;
    }
    // Hover follows what moved under the pointer before the next event is
    // read, so each event's lines are complete before the next one's.
    context_.update();
    if (transcript_.quit_clicked()) {
      write_line(stdout, "quit: the quit button");
      return false;
    }
    return true;
  }

 private:
  static int pixel(float coordinate) { return static_cast<int>(std::floor(coordinate)); }

  void button(const SDL_MouseButtonEvent& event) {
    const int index = sdl::mouse_button(event.button);
    if (index < 0) return;
    // The press lands where SDL saw it, even without a motion before it.
    context_.process_mouse_move(pixel(event.x), pixel(event.y), modifiers_);
    if (event.down)
      context_.process_mouse_button_down(index, modifiers_);
    else
      context_.process_mouse_button_up(index, modifiers_);
  }

  // The layer sends no event for a scroll, so the demo writes its own line:
  // the box that scrolls under the pointer and its offset after the wheel.
  void wheel(const SDL_MouseWheelEvent& event) {
    const float delta = sdl::wheel_delta(event.y, event.direction);
    context_.process_mouse_wheel(delta, modifiers_);
    char text[64];
    std::snprintf(text, sizeof text, " delta=%g", static_cast<double>(delta));
    Element* scroller = scroller_of(context_.hover_element());
    std::string line = "scroll " + name_of(scroller != nullptr ? scroller : context_.hover_element()) + text;
    if (scroller != nullptr) {
      std::snprintf(text, sizeof text, " scroll_top=%g", static_cast<double>(scroller->scroll_top()));
      line += text;
    }
    write_line(stdout, line);
  }

  void key(const SDL_KeyboardEvent& event) {
    // Mouse events carry no modifiers; the last key event's are the ones
    // held, taken from the event as the overlay must (it handles events late).
    modifiers_ = sdl::key_modifiers(event.mod);
    // One line per press, however long a loaded machine holds the key: the
    // X server repeats a held key. SDL also takes a press that follows the
    // release of the same key within a millisecond as a repeat.
    if (event.repeat) return;
    const KeyId id = sdl::key_id(event.key);
    // A modifier alone has no identity in the layer.
    if (id == KeyId::unknown) return;
    if (event.down)
      context_.process_key_down(id, modifiers_);
    else
      context_.process_key_up(id, modifiers_);
  }

  Context& context_;
  EventTranscript& transcript_;
  int modifiers_ = 0;
};

struct SdlVideo {
  bool ready = SDL_Init(SDL_INIT_VIDEO);
  ~SdlVideo() { SDL_Quit(); }
};

// Between the SDL objects and the layer's interfaces, the order matters:
// the layer goes down first (its textures through the renderer), then the
// interfaces, then the renderer and the window.
int run(const std::filesystem::path& frontend_parent, const std::string& page_path) {
  SdlVideo video;
  if (!video.ready) return fail(std::string("SDL_Init: ") + SDL_GetError());
  SDL_Window* window = SDL_CreateWindow("ui window demo", kWidth, kHeight, SDL_WINDOW_HIDDEN);
  if (window == nullptr) return fail(std::string("SDL_CreateWindow: ") + SDL_GetError());
  SDL_SetWindowPosition(window, kWindowX, kWindowY);
  // The render driver is the environment's (SDL_RENDER_DRIVER).
  SDL_Renderer* renderer = SDL_CreateRenderer(window, nullptr);
  if (renderer == nullptr) {
    SDL_DestroyWindow(window);
    return fail(std::string("SDL_CreateRenderer: ") + SDL_GetError());
  }
  int status = 0;
  {
    sdl::RenderInterface render(renderer);
    DemoSystem system(window);
    set_system_interface(&system);
    set_render_interface(&render);
    EventTranscript transcript(stdout, kQuitId);
    status = [&] {
      if (!initialise()) return fail("the UI layer did not initialise");
      std::string error;
      if (!frontend::load_fonts(frontend_parent, error)) return fail(error);
      std::string rml;
      if (!file_interface()->load_file(page_path, rml)) return fail("cannot read " + page_path);
      Context* context = create_context("demo", {kWidth, kHeight});
      if (context == nullptr) return fail("no context");
      Document* document = context->load_document_from_memory(rml, page_path);
      if (document == nullptr) return fail("no document from " + page_path);
      // Capture on the document hears the events of its elements, the ones
      // that do not bubble (mouseover, focus) included; capture listeners do
      // not run at the target, so the document's own need the other phase.
      for (const char* type : kEventTypes) {
        document->add_event_listener(type, &transcript, true);
        document->add_event_listener(type, &transcript, false);
      }
      document->show();
      context->update();

      SDL_ShowWindow(window);
      SDL_SyncWindow(window);
      Demo demo(*context, transcript);
      bool running = true;
      bool announced = false;
      bool draw = true;
      while (running) {
        SDL_Event event;
        if (SDL_WaitEventTimeout(&event, kFrameWaitMs)) {
          do running = demo.handle(event);
          while (running && SDL_PollEvent(&event));
          draw = true;
        }
        if (!running || !draw) continue;
        draw = false;
        context->update();
        render.begin_frame();
        context->render();
        render.end_frame();
        SDL_RenderPresent(renderer);
        if (!announced) {
          // Only once the first frame is on screen can a test look at it.
          const auto id = SDL_GetNumberProperty(SDL_GetWindowProperties(window), SDL_PROP_WINDOW_X11_WINDOW_NUMBER, 0);
          int width = 0, height = 0;
          SDL_GetWindowSizeInPixels(window, &width, &height);
          write_line(stdout, "ready window=" + std::to_string(static_cast<long long>(id)) +
                                 " renderer=" + SDL_GetRendererName(renderer) + " size=" + std::to_string(width) +
                                 "x" + std::to_string(height));
          announced = true;
        }
      }
      return 0;
    }();
    shutdown();
  }
  SDL_DestroyRenderer(renderer);
  SDL_DestroyWindow(window);
  return status;
}

}  // namespace
}  // namespace vantrel::ui::window_demo

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: ui_window_demo FRONTEND_PARENT PAGE\n");
    return 2;
  }
  return vantrel::ui::window_demo::run(argv[1], argv[2]);
}
