/*
 * Turns RML text into a Document: the text is parsed into a loose fragment, the head's title and
 * sheets are read, then the body's attributes are copied and its children moved over. SheetLoader
 * handles the head and lives for one load, so its list of linked paths starts empty for each
 * document, while parsed sheets go through the caller's cache. The head is read while the fragment
 * still owns it, before any children are taken.
 */
#include "ui/dom/document_loader.h"

#include <algorithm>
#include <vector>

#include "ui/dom/document.h"
#include "ui/dom/tree_walk.h"
#include "ui/dom/url.h"
#include "ui/rml/ascii.h"
#include "ui/rml/parser.h"
#include "ui/style/sheet_cache.h"
#include "ui/ui.h"

namespace vantrel::ui {

using rml::lower_case;

namespace {

std::string text_content(const Element& element) {
  std::string text;
  for_each_descendant(element, [&](Element& node) {
    if (node.is_text()) text += node.text();
    return true;
  });
  return text;
}

// The first element with `tag` among the top two levels (the fragment's
// children and those of an <rml> element), where head and body sit.
Element* find_top_level(Element& fragment, std::string_view tag) {
  // Children are tried in order, and an rml element is looked into as it is reached. With head and
  // body inside rml, both are found on the second level; anything deeper is not seen.
  for (const auto& child : fragment.children()) {
    if (child->tag_name() == tag) return child.get();
    if (child->tag_name() == "rml")
      for (const auto& grandchild : child->children())
        if (grandchild->tag_name() == tag) return grandchild.get();
  }
  return nullptr;
}

class SheetLoader {
 public:
  SheetLoader(Document& document, style::StyleSheetCache& sheets) : document_(document), sheets_(sheets) {}

  void take_head(const Element& head) {
    // Only the head's own style and link children count, in their order.
    for (const auto& child : head.children()) {
      const std::string& tag = child->tag_name();
      if (tag == "title") {
        document_.set_title(text_content(*child));
      } else if (tag == "style") {
        document_.add_style_sheet(sheets_.get(text_content(*child), "<style>"));
      } else if (tag == "link") {
        take_link(*child);
      }
    }
  }

 private:
  void take_link(const Element& link) {
    // A missing type reads as empty text, so such a link is passed over without a message.
    if (lower_case(link.attribute("type")) != "text/rcss") return;
    std::string href = link.attribute("href");
    if (href.empty()) {
      logf(LogType::warning, "%s: a style sheet link without href is skipped", document_.source_url().c_str());
      return;
    }
    std::string path = resolve_url(document_.source_url(), href);
    if (std::find(loaded_.begin(), loaded_.end(), path) != loaded_.end()) {
      logf(LogType::info, "%s: style sheet '%s' is linked again; it is used once", document_.source_url().c_str(),
           path.c_str());
      return;
    }
    // Recorded before the read, so a sheet that cannot be read is tried and warned about once; a
    // second link to it only logs the notice above.
    loaded_.push_back(path);
    FileInterface* files = file_interface();
    std::string text;
    if (files == nullptr || !files->load_file(path, text)) {
      logf(LogType::warning, "%s: cannot read style sheet '%s'; it is skipped", document_.source_url().c_str(),
           path.c_str());
      return;
    }
    document_.add_style_sheet(sheets_.get(text, path));
  }

  Document& document_;
  style::StyleSheetCache& sheets_;
  std::vector<std::string> loaded_;
};

}  // namespace

std::unique_ptr<Document> load_document(Context* context, std::string_view rml, const std::string& source_url,
                                        style::StyleSheetCache& sheets) {
  std::unique_ptr<Element> fragment = rml::parse(rml, source_url);
  auto document = std::make_unique<Document>(context, source_url);

  Element* head = find_top_level(*fragment, "head");
  if (head != nullptr) SheetLoader(*document, sheets).take_head(*head);

  Element* body = find_top_level(*fragment, "body");
  Element* content = body;
  if (content == nullptr) {
    // No body: everything but the head, inside <rml> when there is one.
    content = find_top_level(*fragment, "rml");
    if (content == nullptr) content = fragment.get();
    logf(LogType::warning, "%s: no <body>; the content outside <head> is the document", source_url.c_str());
  }
  if (body != nullptr)
    for (const auto& [name, value] : body->attributes()) document->set_attribute(name, value);
  // The fragment is outside every document, so take_children hands its nodes over without a
  // parent, as append_child requires. The head is told by its pointer and dies with the taken
  // list; without a body, a second head would stay as content.
  for (auto& child : content->take_children())
    if (child.get() != head) document->append_child(std::move(child));
  return document;
}

}  // namespace vantrel::ui
