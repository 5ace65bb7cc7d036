// The document's events and the one dispatcher of every `act` verb.
#include <SDL3/SDL_misc.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "menus/action_value.h"
#include "menus/choices.h"
#include "menus/menu_ui.h"
#include "menus/open_url.h"

namespace vantrel::frontend {

namespace {

bool is_left_or_right(ui::KeyId key) { return key == ui::KeyId::left || key == ui::KeyId::right; }

bool is_arrow(ui::KeyId key) { return is_left_or_right(key) || key == ui::KeyId::up || key == ui::KeyId::down; }

// The folder as the file browser must get it: a relative one lies in the
// settings folder, like every other folder the settings name.
std::filesystem::path settings_relative(const std::filesystem::path& folder, const std::filesystem::path& base) {
  // An absolute folder is taken as it is; only a relative one is joined to the base.
  std::filesystem::path full = folder.is_relative() ? base / folder : folder;
  // The base can be relative too, and then the working directory completes the path. If that
  // fails, the relative path is kept instead of an empty one.
  if (full.is_relative()) {
    std::error_code ignored;
    std::filesystem::path absolute = std::filesystem::absolute(full, ignored);
    if (!ignored) full = absolute;
  }
  // Works on the text alone, so the folder need not exist: "/a/b/../c" becomes "/a/c".
  return full.lexically_normal();
}

}  // namespace

// Focus and mouseover only update state and travel on; a click or arrow key handled here is
// stopped, so no outer listener acts on it again.
void MenuUi::ProcessEvent(ui::Event& event) {
  ui::Element* target = event.target_element();
  const std::string& type = event.type();
  if (type == "focus") {
    // The document itself and elements without an id leave the earlier value standing, because the
    // keydown branch below can only find an element again by its id.
    if (target != nullptr && !target->id().empty() && target->as_document() == nullptr) last_focus = target->id();
    describe(target);
    redraw = true;
    return;
  }
  if (type == "mouseover") {
    describe(target);
    return;
  }
  if (type == "click") {
    // The click may land on a child of the item, so the walk goes up to the nearest element with
    // an act value. Only that one runs, even if an outer element has its own.
    for (ui::Element* node = target; node != nullptr; node = node->parent_node()) {
      const std::string value = node->attribute("act");
      if (value.empty()) continue;
      event.stop_propagation();
      act(value, &event);
      return;
    }
    return;
  }
  if (type != "keydown") return;
  const auto key = static_cast<ui::KeyId>(event.parameter("key_identifier", 0));
  if (!is_arrow(key)) return;
  ui::Element* focused = context != nullptr ? context->focus_element() : nullptr;
  if (focused != nullptr && focused->as_document() == nullptr && focused->tag_name() != "body") {
    // Behind a modal a row's value must not change under the question.
    if (is_left_or_right(key) && !modal_open) {
      // Left and right change the value of a row that holds one; for other verbs they fall through
      // to navigate() and move the focus.
      const ActionValue action = split_action(focused->attribute("act"));
      const int step = key == ui::KeyId::right ? 1 : -1;
      if (action.verb == "cycle" || action.verb == "slider") {
        cycle_setting(action.argument, step);
        event.stop_propagation();
        return;
      }
      // Here the step is the wanted state, not a flip: right turns the setting on and left turns
      // it off, however often the key repeats. A click passes 0, which flips it.
      if (action.verb == "toggle") {
        toggle(action.argument, step);
        event.stop_propagation();
        return;
      }
    }
    navigate(focused, key);
    event.stop_propagation();
    return;
  }
  // Nothing focused yet: the first arrow only puts the focus somewhere.
  ui::Element* first = last_focus.empty() ? nullptr : element(last_focus);
  // The remembered id may belong to a page that has since been replaced, so the first focusable
  // element stands in, taken from the panel while that is open.
  if (first == nullptr && document != nullptr)
    first = document->query_selector(panel_open ? "#panel .focusable" : ".focusable");
  if (first != nullptr) first->focus(true);
  event.stop_propagation();
}

// Clicks arrive here with their event, which only the slider verb uses. A verb that reaches the
// end asks for a redraw, even when its conditions kept it from doing anything.
void MenuUi::act(const std::string& action, ui::Event* event) {
  const ActionValue value = split_action(action);
  const std::string& verb = value.verb;
  const std::string& argument = value.argument;
  // Behind a modal only its own buttons act: a scripted click or the pad's
  // start button must not start the game under a question.
  if (modal_open) {
    if (verb == "modal-ok") {
      back();
    } else if (verb == "exit") {
      if (hooks.quit) hooks.quit();
    } else {
      return;
    }
    redraw = true;
    return;
  }
  if (verb == "load") {
    // The flag goes up before the hook runs and choose_disc() takes it down, so a second "load" is
    // ignored while a choice is pending, and an answer given inside the hook is not overwritten.
    if (!choosing_disc && hooks.load_disc) {
      choosing_disc = true;
      dirty = true;
      hooks.load_disc();
    }
  } else if (verb == "start") {
    // The page offered this verb from the state it was built with; the check is repeated because
    // that state may have changed since.
    if (!verifying && disc_check.usable() && config_loaded && hooks.start_game) hooks.start_game();
  } else if (verb == "exit") {
    if (hooks.quit) hooks.quit();
  } else if (verb == "modal-ok") {
    back();
  } else if (verb == "panel") {
    open_panel(argument);
  } else if (verb == "close") {
    close_panel();
  } else if (verb == "ask-quit") {
    modal_open = true;
    modal = {"Quit " + game_title() + "?",
             mode == 1 ? "The game closes. Your memory card is saved as you play; settings you have not applied "
                         "are not kept."
                       : "The launcher closes.",
             "", true};
    focus_request = "modal-cancel";
    dirty = true;
  } else if (verb == "tab") {
    // Out-of-range numbers go to the nearest end: with five tabs, 9 selects index 4 and -2 selects
    // 0. The clamp needs at least one tab name.
    const int index = std::clamp(read_int(argument), 0, static_cast<int>(tab_names().size()) - 1);
    tab = index;
    focus_request = "tab-" + tab_names()[index];
    dirty = true;
  } else if (verb == "set") {
    // Split at the first equals sign, so a value may hold more of them: "a=b=c" sets a to "b=c".
    // Without one the verb does nothing.
    const size_t equals = argument.find('=');
    if (equals != std::string::npos) set_option(argument.substr(0, equals), argument.substr(equals + 1));
  } else if (verb == "cycle" || verb == "next") {
    cycle_setting(argument, 1);
  } else if (verb == "prev") {
    cycle_setting(argument, -1);
  } else if (verb == "toggle") {
    toggle(argument, 0);
  } else if (verb == "slider") {
    slider_step(argument, event);
  } else if (verb == "mod" || verb == "modup" || verb == "moddown") {
    change_mod(verb, argument);
  } else if (verb == "open-textures") {
    // Reads the pending layer, so a folder picked but not yet applied is the one that opens.
    open_folder(settings_relative(textures_folder(pending.get("texture_pack", ""), settings_dir), settings_dir));
  } else if (verb == "open-mods") {
    open_folder(settings_relative(settings_dir / "mods", settings_dir));
  } else if (verb == "readme") {
    const std::filesystem::path readme = config.exe_dir / "README.md";
    std::error_code ignored;
    // Whether it opens is the browser's business; nothing is printed.
    SDL_OpenURL(std::filesystem::exists(readme, ignored) ? file_url(readme).c_str() : kProjectPageUrl);
  } else if (verb == "rebind") {
    if (hooks.rebind) hooks.rebind();
  } else if (verb == "apply") {
    apply();
  } else {
    // Verbs not matched above all end up here, so a new verb needs its branch before this one.
    controls_verb(verb, argument);
  }
  redraw = true;
}

}  // namespace vantrel::frontend
