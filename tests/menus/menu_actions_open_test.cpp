// Folders and pages opened in the system's browser: the file URL, the
// folder made first, and what a stand-in xdg-open on PATH receives, checked
// against Python's own quoting of the same paths.
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "menu_input_support.h"
#include "menus/open_url.h"

namespace vantrel::frontend::test {
namespace {

using korvo::test::read_text;
using korvo::test::write_text;

// The marks left as they stand are / ~ . _ - and the colon. A byte that is none of these, nor a
// letter or digit, becomes a percent sign and two capital hex digits.
TEST(FileUrl, QuotesEveryByteButLettersDigitsAndSixMarks) {
  struct UrlCase {
    const char* path;
    const char* url;
  };
  // Quoting goes by byte, not by character: é is the two UTF-8 bytes C3 A9 and so gives %C3%A9.
  // Backslashes turn into slashes first, or they would come out as %5C. A path that does not begin
  // with a slash gets one, which is why both D:\Games and relative/dir end up behind three
  // slashes.
  const UrlCase cases[] = {
      {"D:\\Games\\My Mods", "file:///D:/Games/My%20Mods"},
      {"/home/a/Caf\xC3\xA9", "file:///home/a/Caf%C3%A9"},
      {"/x/~._-:", "file:///x/~._-:"},
      {"/100% & #?", "file:///100%25%20%26%20%23%3F"},
      {"relative/dir", "file:///relative/dir"},
      {"", "file:///"},
  };
  for (const UrlCase& c : cases) EXPECT_EQ(file_url(c.path), c.url) << c.path;
}

// Puts a script named xdg-open at the front of PATH. The script appends its argument to a log, and
// opened() reads the log back, so no browser starts and each URL can be compared as text.
class OpenTest : public MenuTest {
 protected:
  void SetUp() override {
    MenuTest::SetUp();
    // Read before PATH is changed, as TearDown puts this value back. The null test is needed
    // because a std::string cannot be built from a null pointer.
    old_path = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
    std::filesystem::create_directories(folder / "bin");
    // The script appends, so the n-th open is the n-th line of the log. The log's path stands in
    // single quotes inside the script and must not hold one itself.
    write_text(folder / "bin" / "xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + log().string() + "'\n");
    // Without the execute bit the search along PATH would pass over the script.
    chmod((folder / "bin" / "xdg-open").c_str(), 0755);
    setenv("PATH", ((folder / "bin").string() + ":" + old_path).c_str(), 1);
    // The settings live in a folder whose name needs quoting.
    std::filesystem::create_directories(settings_dir());
    settings.load(settings_dir() / "settings.ini");
  }
  void TearDown() override {
    setenv("PATH", old_path.c_str(), 1);
    MenuTest::TearDown();
  }
  std::filesystem::path log() const { return folder / "xdg-open.log"; }
  std::filesystem::path settings_dir() const { return folder / "my settings \xC3\xA9~%"; }

  // The n-th line the stand-in wrote; it runs in the background.
  std::string opened(size_t n) {
    // 400 tries with 25 ms between them wait about ten seconds before giving up.
    for (int tries = 0; tries < 400; ++tries) {
      const std::string text = read_text(log());
      size_t start = 0;
      for (size_t line = 0;; ++line) {
        // A line counts once its newline is there, so a URL still being written is not returned
        // cut short but read again on the next try.
        const size_t end = text.find('\n', start);
        if (end == std::string::npos) break;
        if (line == n) return text.substr(start, end - start);
        start = end + 1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return "(nothing opened)";
  }
  static std::string python_file_url(const std::filesystem::path& path) {
    const std::string command =
        "/usr/bin/python3 -c 'import sys, urllib.parse; "
        "print(\"file://\" + urllib.parse.quote(sys.argv[1], safe=\"/:\"))' '" +
        path.string() + "'";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return "(no python)";
    std::string out;
    char buffer[512];
    while (fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
    pclose(pipe);
    if (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
  }

  std::string old_path;
};

TEST_F(OpenTest, FolderVerbsMakeTheFolderAndOpenItsUrl) {
  struct OpenCase {
    const char* action;
    const char* texture_pack;  // null: unset
    std::filesystem::path folder;
  };
  const std::filesystem::path absolute = folder / "packs elsewhere";
  // All rows share one menu, so a pending texture_pack lasts into later rows: open-mods runs with
  // the absolute pack still set and must ignore it. The literals break after \xA9 because the d
  // that follows is a hex digit and would be read as part of the escape.
  const OpenCase cases[] = {
      {"open-textures", nullptr, settings_dir() / "textures"},
      {"open-textures", "off", settings_dir() / "textures"},
      // A relative pack lies in the settings folder, not the current one.
      {"open-textures",
       "packs/hd \xC3\xA9"
       "dition",
       settings_dir() / "packs/hd \xC3\xA9"
                        "dition"},
      {"open-textures", absolute.c_str(), absolute},
      {"open-mods", nullptr, settings_dir() / "mods"},
  };
  make_menu();
  size_t line = 0;
  for (const OpenCase& c : cases) {
    if (c.texture_pack != nullptr) menu->pending.set("texture_pack", c.texture_pack);
    menu->act(c.action, nullptr);
    EXPECT_TRUE(std::filesystem::is_directory(c.folder)) << c.folder;
    EXPECT_EQ(opened(line++), python_file_url(c.folder)) << c.action << " " << c.folder;
  }
  EXPECT_FALSE(std::filesystem::exists("packs")) << "nothing made in the current folder";
}

TEST_F(OpenTest, TheReadMeOpensBesideTheProgramElseTheProjectPage) {
  make_menu();
  menu->act("readme", nullptr);
  EXPECT_EQ(opened(0), kProjectPageUrl);
  // The same menu finds the file on the next press, so the choice is made at each action and not
  // once at the start.
  write_text(folder / "README.md", "# read me\n");
  menu->act("readme", nullptr);
  EXPECT_EQ(opened(1), python_file_url(folder / "README.md"));
}

TEST_F(OpenTest, AFolderThatCannotBeOpenedIsReported) {
  make_menu();
  setenv("PATH", (folder / "empty").c_str(), 1);  // no xdg-open anywhere
  testing::internal::CaptureStderr();
  menu->act("open-mods", nullptr);
  const std::string err = testing::internal::GetCapturedStderr();
  // rfind with position 0 can match only at the start, so this is a prefix test. The reason after
  // the last colon is left open.
  EXPECT_EQ(err.rfind("launcher: cannot open " + path_to_utf8(settings_dir() / "mods") + ": ", 0), 0u) << err;
  EXPECT_FALSE(menu->dirty) << "nothing else changes";
}

}  // namespace
}  // namespace vantrel::frontend::test
