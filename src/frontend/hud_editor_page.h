// The HUD editor's built-in document: its panel, the empty containers the
// editor fills, and the style rules its outlines and list rows rely on.
#pragma once

#include <string_view>

namespace vantrel::frontend {

// The page's RML text, loaded from memory under "hud_editor.rml".
std::string_view hud_editor_rml();

}  // namespace vantrel::frontend
