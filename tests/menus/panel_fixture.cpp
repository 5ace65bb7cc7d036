/*
 * Builds the port descriptors and live menus that the panel tests work on. make_port turns a
 * PortKind's flags into descriptor fields, and open makes a menu, sets its port, panel and tab,
 * and ends in rebuild. rebuild marks the menu dirty before update, so fields a test changes after
 * open need another rebuild to reach the page.
 */
#include "panel_fixture.h"

#include "ui/dom/element.h"

namespace vantrel::frontend::test {

namespace {

float keep_aspect(korvo::System&, float aspect) { return aspect; }

}  // namespace

PortDescriptor make_port(const PortKind& kind) {
  PortDescriptor port{};
  port.id = "skimrace";
  port.title = "Skimrace";
  port.players = 2;
  port.set_aspect = kind.widescreen ? keep_aspect : nullptr;
  port.render_aspect = kind.render_aspect ? 1 : 0;
  port.max_aspect = kind.max_aspect;
  port.hud_fix.enabled = kind.hud_fix ? 1 : 0;
  port.interpolation = kind.interpolation ? 1 : 0;
  return port;
}

void PanelMenu::open(int mode, const PortDescriptor* port, int tab) {
  make_menu(mode);
  menu_->config.port = port;
  menu_->panel_open = true;
  menu_->tab = tab;
  rebuild();
}

void PanelMenu::rebuild() {
  menu_->dirty = true;
  menu_->update();
}

std::string PanelMenu::selected(const std::string& row) const {
  ui::Element* element = menu_->element(row);
  if (element == nullptr) return "missing";
  ui::Element* choice = element->query_selector(".opt.sel");
  return choice == nullptr ? "" : choice->id();
}

// Also false when the id is not in the page.
bool PanelMenu::has_class(const std::string& id, const std::string& name) const {
  ui::Element* element = menu_->element(id);
  return element != nullptr && element->is_class_set(name);
}

}  // namespace vantrel::frontend::test
