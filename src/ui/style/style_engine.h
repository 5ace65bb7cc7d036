// The cascade run over a document: computes the values of every element
// whose style was marked dirty, and of its subtree.
#pragma once

namespace vantrel::ui {
class Document;
}

namespace vantrel::ui::style {

// `dp_ratio` is the context's density-independent pixel ratio. With
// `everything` the whole document is styled again (a new ratio).
void update_styles(Document& document, float dp_ratio, bool everything = false);

}  // namespace vantrel::ui::style
