#include "ui/style/declarations.h"

namespace vantrel::ui::style {

bool DeclarationBlock::set(std::string_view name, std::string_view value) { return set(name, value, "style"); }

bool DeclarationBlock::set(std::string_view, std::string_view, std::string_view) { return false; }

void DeclarationBlock::remove(std::string_view name) {
  if (auto id = find_property(name)) std::erase_if(declarations_, [&](const Declaration& d) { return d.id == *id; });
}

void DeclarationBlock::set_value(PropertyId id, Value value) {
  for (Declaration& declaration : declarations_)
    if (declaration.id == id) {
      declaration.value = std::move(value);
      return;
    }
  declarations_.push_back({id, std::move(value)});
}

const Value* DeclarationBlock::find(PropertyId id) const {
  for (const Declaration& declaration : declarations_)
    if (declaration.id == id) return &declaration.value;
  return nullptr;
}

DeclarationBlock parse_inline_style(std::string_view) { return {}; }

}  // namespace vantrel::ui::style
