#include "ui/style/style_engine.h"

#include "ui/dom/document.h"

namespace vantrel::ui::style {

void update_styles(Document& document, float, bool) { document.clear_style_dirty(); }

}  // namespace vantrel::ui::style
