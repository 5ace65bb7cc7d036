// Builds a document from RML text: the body's content and attributes, and
// the head's title and sheets.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace vantrel::ui {

class Context;
class Document;

namespace style {
class StyleSheetCache;
}

// Never fails. Without a <body>, the content outside <head> becomes the
// document's. Sheets come from the head's <style> blocks and
// <link type="text/rcss" href="…"> in document order; a linked sheet is
// read through the file interface, resolved against the document's
// folder, and read once however often it is linked. A sheet that cannot be
// read is logged and skipped. Sheets are parsed through `sheets`.
std::unique_ptr<Document> load_document(Context* context, std::string_view rml, const std::string& source_url,
                                        style::StyleSheetCache& sheets);

}  // namespace vantrel::ui
