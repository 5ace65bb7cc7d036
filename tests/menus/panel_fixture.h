// What the panel tests share: ports of each kind the tabs tell apart, and a
// menu with the panel open on one tab, rebuilt in its live document.
#pragma once

#include <string>

#include "frontend/port_descriptor.h"
#include "menu_fixture.h"

namespace vantrel::frontend::test {

struct PortKind {
  bool widescreen = true;  // has a set_aspect hook
  bool interpolation = true;
  bool hud_fix = true;
  float max_aspect = 32.0f / 9.0f;
  bool render_aspect = true;
};

// A descriptor like the game's, cut down to what the tabs read.
PortDescriptor make_port(const PortKind& kind);

class PanelMenu : public LauncherMenu {
 protected:
  // A menu in `mode` over `port` (null: none) with the panel open on `tab`.
  void open(int mode, const PortDescriptor* port, int tab);
  // Rebuilds the page now.
  void rebuild();
  // The id of the row's selected choice, "" for none; "missing" without the row.
  std::string selected(const std::string& row) const;
  bool has_class(const std::string& id, const std::string& name) const;

  PortDescriptor port_ = make_port({});
};

}  // namespace vantrel::frontend::test
