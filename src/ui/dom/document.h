// A document: the RML's body element, with the style sheets of its head.
// Its context owns it; documents are never closed before shutdown.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ui/dom/element.h"
#include "ui/style/sheet.h"

namespace vantrel::ui {

enum class ModalFlag { none, modal };
enum class FocusFlag { none, auto_focus };

class Document : public Element {
 public:
  Document(Context* context, std::string source_url);
  ~Document() override;

  Document* as_document() override { return this; }
  Context* owning_context() const { return context_; }
  // The address the document was loaded under; relative sheets and pictures
  // resolve against its folder.
  const std::string& source_url() const { return source_url_; }
  const std::string& title() const { return title_; }
  void set_title(std::string title) { title_ = std::move(title); }

  // "auto_focus" focuses the document itself.
  void show(ModalFlag modal = ModalFlag::none, FocusFlag focus = FocusFlag::auto_focus);
  // Not painted, not hit; its elements lose focus and hover.
  void hide();
  bool is_visible() const { return visible_; }
  bool is_modal() const { return modal_; }

  // The first match in document order; null when none.
  Element* element_by_id(std::string_view id) const;

  // The sheets of the head in document order, for the cascade.
  const std::vector<std::shared_ptr<const style::StyleSheet>>& style_sheets() const { return sheets_; }
  void add_style_sheet(std::shared_ptr<const style::StyleSheet> sheet);

 private:
  Context* context_;
  std::string source_url_;
  std::string title_;
  std::vector<std::shared_ptr<const style::StyleSheet>> sheets_;
  bool visible_ = false;
  bool modal_ = false;
};

}  // namespace vantrel::ui
