// The About row's text: its five paragraphs, and credits that match what
// the build really carries: the libraries the game's host program links,
// by ldd, and the licences inside the font files the pages use.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "menus/menu_ui.h"

namespace vantrel::frontend::test {
namespace {

namespace fs = std::filesystem;

std::string run(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  std::array<char, 4096> buffer;
  size_t n;
  while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0) out.append(buffer.data(), n);
  pclose(pipe);
  return out;
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

size_t count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

TEST(AboutText, FiveParagraphs) {
  const std::string& text = about_description();
  EXPECT_EQ(count(text, "<br/><br/>"), 4u);
  EXPECT_EQ(count(text, "<br/>"), 8u);
  size_t second = text.find("<br/><br/>") + 10;
  EXPECT_TRUE(text.substr(second).starts_with("<b>You need your own disc.</b>")) << text.substr(second, 40);
  EXPECT_TRUE(text.ends_with("<br/><br/>Press Select to open the read-me."));
  for (const char* name :
       {"vantrel", "Korvo engine", "SH-4", "No game data is included", "exact release", "written by the Korvo project"})
    EXPECT_NE(text.find(name), std::string::npos) << name;
}

// The libraries the text credits, by the names ldd shows them under.
struct Library {
  const char* credit;
  const char* soname;
};
constexpr Library kCredited[] = {
    {"FreeType", "libfreetype.so"},
    {"HarfBuzz", "libharfbuzz.so"},
    {"SDL3", "libSDL3.so"},
};

// Every program that carries the menus links what the text credits: the
// game's host once it shows them, and this test, which shows them now.
TEST(AboutText, CreditsTheLibrariesTheProgramsLink) {
  const std::string& text = about_description();
  for (const Library& library : kCredited) EXPECT_NE(text.find(library.credit), std::string::npos) << library.credit;
  const fs::path host = KORVO_HOST_PROGRAM;
  ASSERT_TRUE(fs::exists(host)) << host << " is built by the target korvo";
  for (const fs::path& program : {host, fs::read_symlink("/proc/self/exe")}) {
    SCOPED_TRACE(program.string());
    if (read_file(program).find("Press Select to open the read-me.") == std::string::npos) {
      EXPECT_NE(program, fs::read_symlink("/proc/self/exe"));
      std::printf("%s does not carry the menus\n", program.c_str());
      continue;
    }
    const std::string linked = run("ldd '" + program.string() + "'");
    for (const Library& library : kCredited)
      EXPECT_NE(linked.find(library.soname), std::string::npos) << library.credit << " is not linked:\n" << linked;
  }
}

TEST(AboutText, CreditsTheFontsWithTheirLicences) {
  const std::string& text = about_description();
  const fs::path fonts = KORVO_FONT_DIR;
  const std::string inter = read_file(fonts / "Inter-LICENSE.txt");
  EXPECT_NE(inter.find("Copyright 2016-2022 The Inter Project Authors"), std::string::npos);
  EXPECT_NE(inter.find("licensed under the SIL Open Font License, Version 1.1"), std::string::npos);
  EXPECT_NE(text.find("the Inter family, copyright 2016\u20132022 The Inter Project Authors, and the project's "
                      "prompt font, drawn with Inter's letters; both under the SIL Open Font License 1.1"),
            std::string::npos);
  // The prompt font's own name table says what it is and under which licence.
  const std::string names = run(std::string(KORVO_SYSTEM_PYTHON) +
                                " -c \"import sys; from fontTools.ttLib import TTFont; n = TTFont(sys.argv[1])['name'];"
                                " print(n.getDebugName(1)); print(n.getDebugName(13))\" '" +
                                (fonts / "promptfont.ttf").string() + "'");
  EXPECT_NE(names.find("promptfont\n"), std::string::npos) << names;
  EXPECT_NE(names.find("SIL Open Font License, Version 1.1"), std::string::npos) << names;
}

}  // namespace
}  // namespace vantrel::frontend::test
