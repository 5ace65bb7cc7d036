// What the menu's input and action tests share: the layer without fonts, a
// menu over a settings file in a fresh folder, a fixed page laid out at
// 1280x720 in place of the builders' RML, and SDL events made in-process.
#pragma once

#include <SDL3/SDL_events.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "frontend/settings.h"
#include "menus/menu_ui.h"
#include "temp_folder.h"
#include "ui/context.h"
#include "ui/dom/document.h"
#include "ui/interfaces.h"
#include "ui/ui.h"

namespace vantrel::frontend::test {

class NullRender : public ui::RenderInterface {
 public:
  ui::CompiledGeometryHandle CompileGeometry(std::span<const ui::Vertex>, std::span<const int>) override { return 1; }
  void RenderGeometry(ui::CompiledGeometryHandle, ui::Vector2f, ui::TextureHandle) override {}
  void ReleaseGeometry(ui::CompiledGeometryHandle) override {}
  ui::TextureHandle LoadTexture(ui::Vector2i&, const std::string&) override { return 0; }
  ui::TextureHandle GenerateTexture(std::span<const uint8_t>, ui::Vector2i) override { return 1; }
  void ReleaseTexture(ui::TextureHandle) override {}
  void EnableScissorRegion(bool) override {}
  void SetScissorRegion(ui::Rectanglei) override {}
};

class QuietSystem : public ui::SystemInterface {
 public:
  bool LogMessage(ui::LogType type, const std::string& message) override {
    if (type <= ui::LogType::warning) lines.push_back(message);
    return true;
  }
  std::vector<std::string> lines;
};

// Every navigation container of the page with known boxes (context pixels):
//   launcher menu  x 1050..1250, items 40 apart from y 160; #l-change below
//   tab strip      y 100..130: five tabs 100 wide from x 300, Quit, Close
//   rows           fps choices at y 200 (Auto selected), fit choices at
//                  y 250 (Stretch selected), the volume slider row at y 300
//                  (bar x 302..798 inside its 2px borders), two buttons at
//                  y 350 and 354
//   footer         Apply at x 1000..1100, y 600
//   modal          Quit and Cancel side by side at y 400
//   a focusable element outside every container at x 1200, y 500
inline const char* kFixedPage = R"(<rml><head><style>
body { display: block; width: 1280px; height: 720px; }
div { display: block; position: absolute; }
.focusable { focus: auto; tab-index: auto; }
#lmenu { left: 1050px; top: 160px; width: 200px; height: 200px; }
.litem { left: 0; width: 200px; height: 30px; }
#ptabs, #prows, #pfoot, #modal, .oopts { left: 0; top: 0; width: 0; height: 0; }
.ptab { top: 100px; width: 100px; height: 30px; }
.opt { width: 100px; height: 20px; }
#o-volume { left: 100px; top: 300px; width: 900px; height: 20px; }
#volume-slider { left: 200px; top: 0; width: 496px; height: 20px; border-left-width: 2px; border-right-width: 2px; }
.button { width: 100px; height: 20px; }
</style></head><body>
<div id="lmenu">
<div id="l-start" class="litem focusable" act="start" style="top: 0px;"></div>
<div id="l-controls" class="litem focusable" act="panel:controls" style="top: 40px;"></div>
<div id="l-settings" class="litem focusable" act="panel:general" style="top: 80px;"></div>
<div id="l-mods" class="litem focusable" act="panel:mods" style="top: 120px;"></div>
<div id="l-quit" class="litem focusable" act="exit" style="top: 160px;"></div>
</div>
<div id="l-change" class="focusable" act="load" style="left: 1050px; top: 420px; width: 200px; height: 30px;"></div>
<div id="ptabs">
<div id="tab-general" class="ptab focusable" act="tab:0" style="left: 300px;"></div>
<div id="tab-controls" class="ptab focusable" act="tab:1" style="left: 410px;"></div>
<div id="tab-graphics" class="ptab focusable" act="tab:2" style="left: 520px;"></div>
<div id="tab-sound" class="ptab focusable" act="tab:3" style="left: 630px;"></div>
<div id="tab-mods" class="ptab focusable" act="tab:4" style="left: 740px;"></div>
<div id="p-quit" class="pquit focusable" act="ask-quit" style="left: 1000px; top: 100px; width: 100px; height: 30px;"></div>
<div id="p-close" class="pclose focusable" act="close" style="left: 1110px; top: 100px; width: 50px; height: 30px;"></div>
</div>
<div id="prows">
<div id="o-fps" class="orow"><div class="oopts">
<div id="o-fps-auto" class="opt sel focusable" act="set:fps=auto" style="left: 100px; top: 200px;"></div>
<div id="o-fps-120" class="opt focusable" act="set:fps=120" style="left: 220px; top: 200px;"></div>
<div id="o-fps-60" class="opt focusable" act="set:fps=60" style="left: 340px; top: 200px;"></div>
</div></div>
<div id="o-fit" class="orow"><div class="oopts">
<div id="o-fit-crop" class="opt focusable" act="set:fit=crop" style="left: 100px; top: 250px;"></div>
<div id="o-fit-letterbox" class="opt focusable" act="set:fit=letterbox" style="left: 220px; top: 250px;"></div>
<div id="o-fit-stretch" class="opt sel focusable" act="set:fit=stretch" style="left: 340px; top: 250px;"></div>
</div></div>
<div id="o-volume" class="prow focusable" act="slider:volume"><div class="slider" id="volume-slider"></div></div>
<div id="r-a" class="button focusable" act="readme" style="left: 100px; top: 350px;"></div>
<div id="r-b" class="button focusable" act="open-mods" style="left: 800px; top: 354px;"></div>
</div>
<div id="pfoot">
<div id="btn-apply" class="button focusable" act="apply" style="left: 1000px; top: 600px;"></div>
</div>
<div id="modal">
<div id="modal-quit" class="button focusable" act="exit" style="left: 500px; top: 400px;"></div>
<div id="modal-cancel" class="button focusable" act="modal-ok" style="left: 620px; top: 400px;"></div>
</div>
<div id="stray" class="focusable" style="left: 1200px; top: 500px; width: 40px; height: 40px;"></div>
</body></rml>)";

// Counts the keydown events that reach the page, by key.
class KeyCounter : public ui::EventListener {
 public:
  void ProcessEvent(ui::Event& event) override { keys.push_back(event.parameter("key_identifier", 0)); }
  int count(ui::KeyId key) const {
    int n = 0;
    for (int k : keys) n += k == static_cast<int>(key);
    return n;
  }
  std::vector<int> keys;
};

class MenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ui::set_system_interface(&system);
    ui::set_render_interface(&render);
    ASSERT_TRUE(ui::initialise());
    context = ui::create_context("menu", {1280, 720});
    ASSERT_NE(context, nullptr);
    settings.load(folder / "settings.ini");
  }
  void TearDown() override {
    menu.reset();
    ui::shutdown();
  }

  // A menu in `mode` over the fixed page, listening to it as the loaded
  // page does, with no rebuild pending.
  MenuUi& make_menu(int mode = 0, const char* rml = kFixedPage) {
    if (menu != nullptr) {
      // The earlier page stays in the context: make it deaf and unseen.
      for (const char* type : {"click", "keydown"}) document->remove_event_listener(type, menu.get(), false);
      for (const char* type : {"focus", "mouseover"}) document->remove_event_listener(type, menu.get(), true);
      document->remove_event_listener("keydown", &keys, true);
      document->hide();
      menu.reset();
    }
    MenuUi::Config config;
    config.settings = &settings;
    config.exe_dir = folder.path();
    MenuUi::Hooks hooks;
    hooks.load_disc = [this] { calls += "load_disc "; };
    hooks.start_game = [this] { calls += "start_game "; };
    hooks.close = [this] { calls += "close "; };
    hooks.quit = [this] { calls += "quit "; };
    hooks.rebind = [this] { calls += "rebind "; };
    hooks.apply = [this] { calls += "apply "; };
    menu = std::make_unique<MenuUi>(config, mode, std::move(hooks));
    menu->ticks = [this] { return now; };
    document = context->load_document_from_memory(rml, (folder / "page.rml").string());
    EXPECT_NE(document, nullptr);
    document->show(ui::ModalFlag::none, ui::FocusFlag::none);
    document->add_event_listener("click", menu.get(), false);
    document->add_event_listener("keydown", menu.get(), false);
    document->add_event_listener("focus", menu.get(), true);
    document->add_event_listener("mouseover", menu.get(), true);
    document->add_event_listener("keydown", &keys, true);
    context->update();
    menu->context = context;
    menu->document = document;
    menu->dirty = false;
    menu->redraw = false;
    menu->focus_default = false;
    return *menu;
  }

  ui::Element* by_id(const std::string& id) const { return document->element_by_id(id); }
  std::string focused() const {
    ui::Element* element = context->focus_element();
    return element == nullptr ? "null" : element->as_document() != nullptr ? "document" : element->id();
  }
  void focus(const std::string& id) {
    ui::Element* element = by_id(id);
    ASSERT_NE(element, nullptr) << id;
    ASSERT_TRUE(element->focus(true)) << id;
  }
  // A usable disc and a read configuration: the game can start.
  void can_start() {
    menu->disc_check.status = 1;
    menu->config_loaded = true;
  }

  static SDL_Event key_down(SDL_Keycode key, SDL_Keymod mod = SDL_KMOD_NONE, bool repeat = false) {
    SDL_Event event{};
    event.type = SDL_EVENT_KEY_DOWN;
    event.key.key = key;
    event.key.mod = mod;
    event.key.repeat = repeat;
    event.key.down = true;
    return event;
  }
  static SDL_Event key_up(SDL_Keycode key) {
    SDL_Event event = key_down(key);
    event.type = SDL_EVENT_KEY_UP;
    event.key.down = false;
    return event;
  }
  static SDL_Event pad_button(SDL_GamepadButton button, bool down = true) {
    SDL_Event event{};
    event.type = down ? SDL_EVENT_GAMEPAD_BUTTON_DOWN : SDL_EVENT_GAMEPAD_BUTTON_UP;
    event.gbutton.button = static_cast<Uint8>(button);
    event.gbutton.down = down;
    return event;
  }
  static SDL_Event of_type(SDL_EventType type) {
    SDL_Event event{};
    event.type = type;
    return event;
  }
  // A press and release of Return, as a player activates the focused item.
  void press(SDL_Keycode key) {
    menu->handle(key_down(key));
    menu->handle(key_up(key));
  }
  void click_at(float x, float y) {
    SDL_Event event{};
    event.type = SDL_EVENT_MOUSE_MOTION;
    event.motion.x = x;
    event.motion.y = y;
    menu->handle(event);
    event = {};
    event.type = SDL_EVENT_MOUSE_BUTTON_DOWN;
    event.button.button = SDL_BUTTON_LEFT;
    event.button.down = true;
    menu->handle(event);
    event.type = SDL_EVENT_MOUSE_BUTTON_UP;
    event.button.down = false;
    menu->handle(event);
  }

  korvo::test::TempFolder folder;
  NullRender render;
  QuietSystem system;
  Settings settings;
  ui::Context* context = nullptr;
  ui::Document* document = nullptr;
  std::unique_ptr<MenuUi> menu;
  KeyCounter keys;
  uint64_t now = 10'000;
  std::string calls;  // the hooks called, in order
};

}  // namespace vantrel::frontend::test
