// The About row's help. Its credits name what the build really carries:
// the UI layer is the project's own, drawn with FreeType and HarfBuzz, in
// an SDL3 window, with the Inter faces and the project's prompt font; a
// test holds the libraries against what the program links.
#include <string>

#include "menus/menu_ui.h"

namespace vantrel::frontend {

const std::string& about_description() {
  static const std::string text =
      "A native PC port made with vantrel, a frontend framework for ports of Dreamcast games: the game's SH-4 "
      "code is translated ahead of time into native code, and the Korvo engine emulates the console's graphics "
      "and sound chips."
      "<br/><br/>"
      "<b>You need your own disc.</b> No game data is included: the port reads your disc image and checks that "
      "it is the exact release the port was built from."
      "<br/><br/>"
      // The credits are long; small print keeps the whole text in the pane.
      "<span class=\"fine\">vantrel and the Korvo engine are written by the Korvo project. Dreamcast is a "
      "trademark of SEGA; this port is neither made nor endorsed by SEGA.</span>"
      "<br/><br/>"
      "<span class=\"fine\">The interface is the Korvo project's own UI layer with FreeType (FreeType License; "
      "portions of this software are copyright \u00A9 2022 The FreeType Project, www.freetype.org, all rights "
      "reserved), HarfBuzz (MIT License) and SDL3 (zlib License). Fonts: the Inter family, copyright "
      "2016\u20132022 The Inter Project Authors, and the project's prompt font, drawn with Inter's letters; "
      "both under the SIL Open Font License 1.1.</span>"
      "<br/><br/>"
      "Press Select to open the read-me.";
  return text;
}

}  // namespace vantrel::frontend
