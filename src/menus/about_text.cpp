// The About row's help. Its credits name what the build really carries:
// the UI layer is the project's own, drawn with FreeType and HarfBuzz, in
// an SDL3 window, with the Inter faces and the project's prompt font; a
// test holds the libraries against what the program links.
#include <string>

#include "menus/menu_ui.h"

namespace vantrel::frontend {

const std::string& about_description() {
  static const std::string text =
      "This is a native PC port of a Dreamcast game, made with vantrel, a frontend framework for ports of "
      "Dreamcast games. The game's own SH-4 code is translated ahead of time into native code, and the Korvo "
      "engine emulates the console's graphics and sound hardware around it."
      "<br/><br/>"
      "<b>You need your own disc.</b> No game data is included: the port reads an image of your own disc "
      "(.gdi, .cue or .chd) and checks that it is the exact release the port was built from."
      "<br/><br/>"
      "vantrel and the Korvo engine are written by the Korvo project. Dreamcast is a trademark of SEGA; this "
      "port is neither made nor endorsed by SEGA."
      "<br/><br/>"
      "The interface is the Korvo project's own UI layer. It draws glyphs with FreeType (FreeType License; "
      "portions of this software are copyright \u00A9 2022 The FreeType Project, www.freetype.org, all rights "
      "reserved), shapes text with HarfBuzz (MIT License) and opens its window with SDL3 (zlib License). Text "
      "is set in the Inter family, copyright 2016\u20132022 The Inter Project Authors, under the SIL Open Font "
      "License 1.1. The button and key symbols are the project's own prompt font, which takes its letters from "
      "Inter and is under the SIL Open Font License 1.1 as well."
      "<br/><br/>"
      "Press Select to open the read-me.";
  return text;
}

}  // namespace vantrel::frontend
