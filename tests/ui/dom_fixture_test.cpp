// The fixture pages on disk, read through the default file interface: the
// well-formed page loads cleanly with its linked sheet, each malformed
// one still gives a document and says what was wrong.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "dom_support.h"
#include "ui/context.h"
#include "ui/dom/document.h"

namespace vantrel::ui::test {
namespace {

// Finds the fixture folder through an environment variable, or under the working directory when it
// is unset, reads each page whole and loads it into a context. The page's path goes along as the
// document's address, so its relative links resolve beside it on disk. The good page must load
// without a warning and answer lookups and queries, while each malformed one must give a document
// with content and a warning. Both kinds are then shown and updated, so styling runs on them too.
std::filesystem::path fixtures() {
  const char* data = std::getenv("KORVO_TEST_DATA");
  return std::filesystem::path(data != nullptr ? data : ".") / "data" / "rml";
}

std::string read(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class DomFixtureTest : public LayerTest {};

TEST_F(DomFixtureTest, TheMenuPageLoadsWithItsSheetOnce) {
  std::filesystem::path page = fixtures() / "menu.rml";
  std::string rml = read(page);
  // A file that cannot be opened reads as an empty string, so a wrong folder stops the test here
  // with the path.
  ASSERT_FALSE(rml.empty()) << page;
  Context* context = create_context("launcher", {1280, 720});
  Document* document = context->load_document_from_memory(rml, page.string());
  EXPECT_FALSE(system.any_at_most(LogType::warning)) << system.all();
  EXPECT_EQ(document->style_sheets().size(), 2u);  // menu.rcss (linked twice) and the <style> block
  EXPECT_EQ(document->id(), "menu");
  EXPECT_TRUE(document->is_class_set("ingame"));
  EXPECT_EQ(document->element_by_id("l-mods")->attribute("act"), "mod:A&B");
  EXPECT_EQ(document->element_by_id("l-mods")->child(0)->text(), "Mods \u2014 <2>");
  EXPECT_EQ(document->element_by_id("l-quit")->child(0)->text(), "Quit\u00a0Game");
  EXPECT_TRUE(document->element_by_id("l-quit")->has_attribute("act"));
  std::string found;
  for (Element* element : document->query_selector_all("#lmenu .focusable, #l-change"))
    found += (found.empty() ? "" : " ") + element->id();
  EXPECT_EQ(found, "l-start l-mods l-quit l-change");
  document->show();
  context->update();
  EXPECT_EQ(document->element_by_id("l-change")->computed().focus, style::FocusMode::auto_);
  EXPECT_TRUE(document->element_by_id("l-change")->focus(true));
}

TEST_F(DomFixtureTest, EveryMalformedPageGivesADocumentAndAWarning) {
  Context* context = create_context("launcher", {1280, 720});
  size_t pages = 0;
  for (const auto& entry : std::filesystem::directory_iterator(fixtures() / "malformed")) {
    SCOPED_TRACE(entry.path().string());
    // Without this, a warning from the page before could satisfy the check for this one.
    system.clear();
    Document* document = context->load_document_from_memory(read(entry.path()), entry.path().string());
    ASSERT_NE(document, nullptr);
    EXPECT_GT(document->child_count(), 0u);
    EXPECT_TRUE(system.any_at_most(LogType::warning)) << system.all();
    document->show();
    context->update();
    ++pages;
  }
  // An empty folder would skip the loop and pass with nothing tested.
  EXPECT_GT(pages, 0u);
}

}  // namespace
}  // namespace vantrel::ui::test
