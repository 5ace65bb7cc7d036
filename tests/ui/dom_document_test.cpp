// Loading documents: the head's sheets in order, links resolved against
// the document's folder through the file interface, and what goes wrong
// with them.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "dom_support.h"
#include "ui/context.h"
#include "ui/dom/document.h"
#include "ui/dom/url.h"
#include "ui/style/sheet.h"

namespace vantrel::ui::test {
namespace {

// Files held in memory; every path asked for is written down.
class MemoryFiles : public FileInterface {
 public:
  // A handle is the entry's index in open_files plus one, which leaves 0 free to mean failure.
  // Entries are not erased on close, so a handle is not reused and the length of open_files counts
  // the successful opens. The path goes into opened before the lookup, so a failed open leaves a
  // trace too.
  FileHandle Open(const std::string& path) override {
    opened.push_back(path);
    auto it = files.find(path);
    if (it == files.end()) return 0;
    // Points at the text inside the map. Adding other files does not move a std::map entry, so the
    // pointer holds as long as this file is not erased.
    open_files.push_back({&it->second, 0});
    return open_files.size();
  }
  // Only the text pointer is dropped, which lets a test see that a handle was closed. Handle 0
  // wraps to a huge index here, and at() throws.
  void Close(FileHandle file) override { open_files.at(file - 1).text = nullptr; }
  // Gives a short count near the end and 0 at the end: with 5 bytes of text and position 3, a
  // request for 10 copies 2.
  size_t Read(void* buffer, size_t size, FileHandle file) override {
    OpenFile& open = open_files.at(file - 1);
    size_t count = std::min(size, open.text->size() - open.position);
    std::copy_n(open.text->data() + open.position, count, static_cast<char*>(buffer));
    open.position += count;
    return count;
  }
  // The position stays within 0 and the text's length, both included; anything outside is refused
  // and leaves it unchanged. Read relies on this, since its size minus position is unsigned and
  // would wrap.
  bool Seek(FileHandle file, long offset, SeekOrigin origin) override {
    OpenFile& open = open_files.at(file - 1);
    long base = origin == SeekOrigin::set ? 0 : origin == SeekOrigin::current ? static_cast<long>(open.position)
                                                                                : static_cast<long>(open.text->size());
    if (base + offset < 0 || base + offset > static_cast<long>(open.text->size())) return false;
    open.position = static_cast<size_t>(base + offset);
    return true;
  }
  size_t Tell(FileHandle file) override { return open_files.at(file - 1).position; }

  struct OpenFile {
    const std::string* text;
    size_t position;
  };
  std::map<std::string, std::string> files;
  std::vector<OpenFile> open_files;
  std::vector<std::string> opened;
};

// Each ".." drops one folder, and one with no folder left to drop stays: "ui/page.rml" with
// "../../a.rcss" uses up "ui" and gives "../a.rcss". A single letter followed by '|' at the start
// counts as a drive, so the '|' becomes ':' and a slash before it goes. "/ab|/" has two letters
// and is left alone.
TEST(DomResolveUrl, JoinsRelativeAddressesToTheDocumentsFolder) {
  struct Case {
    const char* document;
    const char* href;
    const char* resolved;
  };
  const Case cases[] = {
      {"/games/ui/page.rml", "port.rcss", "/games/ui/port.rcss"},
      {"/games/ui/page.rml", "sheets/a.rcss", "/games/ui/sheets/a.rcss"},
      {"/games/ui/page.rml", "./a.rcss", "/games/ui/a.rcss"},
      {"/games/ui/page.rml", "../common/a.rcss", "/games/common/a.rcss"},
      {"/games/ui/page.rml", "/etc/a.rcss", "/etc/a.rcss"},
      {"page.rml", "a.rcss", "a.rcss"},
      {"ui/page.rml", "../../a.rcss", "../a.rcss"},
      {"C|/Games/ui/page.rml", "a.rcss", "C:/Games/ui/a.rcss"},
      {"/C|/Games/ui/page.rml", "a.rcss", "C:/Games/ui/a.rcss"},
      {"C:/Games/ui/page.rml", "../a.rcss", "C:/Games/a.rcss"},
      {"/games/ui/page.rml", "D|/x/b.rcss", "D:/x/b.rcss"},
      {"/games/ui/page.rml", "/D|/x/b.rcss", "D:/x/b.rcss"},
      // '|' and ':' elsewhere are ordinary characters of folder names.
      {"/a|b/c:d/page.rml", "x|y.rcss", "/a|b/c:d/x|y.rcss"},
      {"/ab|/page.rml", "a.rcss", "/ab|/a.rcss"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(resolve_url(c.document, c.href), c.resolved) << c.document << " + " << c.href;
}

class DomDocumentTest : public LayerTest {
 protected:
  void SetUp() override {
    set_file_interface(&files);
    LayerTest::SetUp();
    context = create_context("test", {1280, 720});
  }

  // The id of each sheet's first rule, as a short trace of sheet order.
  std::string sheet_ids(const Document& document) {
    // A sheet without rules shows as "-", so it still takes its place in the trace. For "#a { ...
    // }" the last compound of the selector has the id "a", which is what gets written.
    std::string out;
    for (const auto& sheet : document.style_sheets()) {
      std::string id = sheet->rules().empty() ? "-" : sheet->rules()[0].selector.compounds.back().id;
      out += (out.empty() ? "" : " ") + id;
    }
    return out;
  }

  MemoryFiles files;
  Context* context = nullptr;
};

// The inline block has to land between the two linked sheets, because later rules can override
// earlier ones. The template link must not even be opened, which the exact list of opened paths
// proves.
TEST_F(DomDocumentTest, TheHeadsSheetsComeInDocumentOrderAndLinksResolveAgainstTheFolder) {
  files.files["/ui/sheets/a.rcss"] = "#a { width: 1px; }";
  files.files["/ui/port.rcss"] = "#port { width: 2px; }";
  Document* document = context->load_document_from_memory(R"(<rml><head>
      <title>Page</title>
      <link type="text/rcss" href="sheets/a.rcss"/>
      <style>#inline { width: 3px; }</style>
      <link type="text/template" href="skipped.rml"/>
      <link type="text/rcss" href="port.rcss"/>
    </head><body/></rml>)",
                                                           "/ui/page.rml");
  EXPECT_EQ(sheet_ids(*document), "a inline port");
  EXPECT_EQ(files.opened, (std::vector<std::string>{"/ui/sheets/a.rcss", "/ui/port.rcss"}));
  EXPECT_EQ(document->title(), "Page");
  EXPECT_FALSE(system.any_at_most(LogType::warning)) << system.all();
}

// All three spellings lead to the one file stored under "C:/Games/ui/port.rcss". Only the sheet's
// path is rewritten; source_url gives back the address just as the caller passed it.
TEST_F(DomDocumentTest, TheDriveFormOfTheAddressReadsTheSheets) {
  files.files["C:/Games/ui/port.rcss"] = "#port { width: 2px; }";
  for (const char* address : {"C|/Games/ui/page.rml", "/C|/Games/ui/page.rml", "C:/Games/ui/page.rml"}) {
    SCOPED_TRACE(address);
    files.opened.clear();
    Document* document = context->load_document_from_memory(
        R"(<rml><head><link type="text/rcss" href="port.rcss"/></head><body/></rml>)", address);
    EXPECT_EQ(sheet_ids(*document), "port");
    EXPECT_EQ(document->source_url(), address);
  }
}

// "a.rcss", "./a.rcss" and "../ui/a.rcss" all resolve to "/ui/a.rcss", so a repeat has to be
// recognised by the resolved path and not by the href. The sheet keeps the place of its first
// link, and the missing file does not stop "b.rcss" from loading after it.
TEST_F(DomDocumentTest, AMissingSheetIsLoggedAndSkippedAndARepeatedOneIsReadOnce) {
  files.files["/ui/a.rcss"] = "#a { width: 1px; }";
  files.files["/ui/b.rcss"] = "#b { width: 1px; }";
  Document* document = context->load_document_from_memory(R"(<rml><head>
      <link type="text/rcss" href="a.rcss"/>
      <link type="text/rcss" href="missing.rcss"/>
      <link type="text/rcss" href="./a.rcss"/>
      <link type="text/rcss" href="b.rcss"/>
      <link type="text/rcss" href="../ui/a.rcss"/>
    </head><body/></rml>)",
                                                           "/ui/page.rml");
  EXPECT_EQ(sheet_ids(*document), "a b");
  EXPECT_EQ(files.opened, (std::vector<std::string>{"/ui/a.rcss", "/ui/missing.rcss", "/ui/b.rcss"}));
  EXPECT_TRUE(system.logged("cannot read style sheet '/ui/missing.rcss'")) << system.all();
}

TEST_F(DomDocumentTest, AnUnreadableSheetIsSkipped) {
  // Its length cannot be told, so it cannot be read whole.
  class NoTell : public MemoryFiles {
    // SIZE_MAX is also what a signed -1, the usual failure result of ftell, becomes as a size_t.
    // Taken as a real length it would ask for an impossible buffer.
    size_t Tell(FileHandle) override { return SIZE_MAX; }
  } no_tell;
  no_tell.files["/ui/a.rcss"] = "#a { width: 1px; }";
  set_file_interface(&no_tell);
  Document* document = context->load_document_from_memory(
      R"(<rml><head><link type="text/rcss" href="a.rcss"/></head><body/></rml>)", "/ui/page.rml");
  EXPECT_TRUE(document->style_sheets().empty());
  EXPECT_TRUE(system.logged("cannot read style sheet '/ui/a.rcss'")) << system.all();
  // One successful open and a null text together show that the failure path closes the handle it
  // opened.
  EXPECT_EQ(no_tell.open_files.size(), 1u);
  EXPECT_EQ(no_tell.open_files[0].text, nullptr);  // closed again
}

// The href resolves to the page's own address, so the page text is read as a style sheet. It is
// parsed as rules and not as a document, so the link inside it is not followed again. The sheet
// still counts, the body still loads, and the junk shows up as a warning.
TEST_F(DomDocumentTest, ADocumentLinkingItselfGetsASheetOfJunkRules) {
  const std::string page = R"(<rml><head><link type="text/rcss" href="page.rml"/></head><body><p id="p"/></body></rml>)";
  files.files["/ui/page.rml"] = page;
  Document* document = context->load_document_from_memory(page, "/ui/page.rml");
  EXPECT_EQ(document->style_sheets().size(), 1u);
  EXPECT_NE(document->element_by_id("p"), nullptr);
  EXPECT_TRUE(system.any_at_most(LogType::warning)) << system.all();
  // Showing and updating runs the styling with the junk sheet in place; the test only needs this
  // to finish.
  document->show();
  context->update();
}

}  // namespace
}  // namespace vantrel::ui::test
