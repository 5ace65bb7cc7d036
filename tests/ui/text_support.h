// Shared pieces of the text tests: the layer started with a log that keeps
// what it says and a render interface that keeps the textures it is given,
// the built font files, and running a program for its output.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "built_fonts.h"
#include "ui/interfaces.h"
#include "ui/text/font_engine.h"
#include "ui/ui.h"

namespace vantrel::ui::text::test {

using ui::test::LogRecorder;
using ui::test::font_path;


// Keeps every generated texture's pixels until it is released.
class TextureRecorder : public RenderInterface {
 public:
  struct Texture {
    Vector2i size;
    std::vector<uint8_t> pixels;
  };
  CompiledGeometryHandle CompileGeometry(std::span<const Vertex>, std::span<const int>) override { return 0; }
  void RenderGeometry(CompiledGeometryHandle, Vector2f, TextureHandle) override {}
  void ReleaseGeometry(CompiledGeometryHandle) override {}
  TextureHandle LoadTexture(Vector2i&, const std::string&) override { return 0; }
  TextureHandle GenerateTexture(std::span<const uint8_t> source, Vector2i dimensions) override {
    TextureHandle handle = next++;
    live[handle] = Texture{dimensions, std::vector<uint8_t>(source.begin(), source.end())};
    ++generated;
    return handle;
  }
  void ReleaseTexture(TextureHandle texture) override {
    EXPECT_EQ(live.erase(texture), 1u) << "released a texture not live: " << texture;
  }
  void EnableScissorRegion(bool) override {}
  void SetScissorRegion(Rectanglei) override {}

  std::map<TextureHandle, Texture> live;
  TextureHandle next = 1;
  size_t generated = 0;
};

// The layer with the four faces the frontend loads.
class TextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    set_system_interface(&log);
    set_render_interface(&render);
    ASSERT_TRUE(initialise());
    ASSERT_NO_FATAL_FAILURE(ui::test::load_built_fonts(log));
    inter = find_face("Inter", 400);
    prompt = find_face("promptfont", 400);
  }
  void TearDown() override { shutdown(); }

  LogRecorder log;
  TextureRecorder render;
  FaceId inter = no_face;
  FaceId prompt = no_face;
};

// The standard output of a command; the exit status must be 0.
inline std::string run_command(const std::string& command) {
  std::string output;
  std::FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) {
    ADD_FAILURE() << "cannot run " << command;
    return output;
  }
  char buffer[4096];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, got);
  int status = ::pclose(pipe);
  EXPECT_EQ(status, 0) << command;
  return output;
}

// Quoted for sh.
inline std::string shell_quote(std::string_view text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'')
      out += "'\\''";
    else
      out += c;
  }
  return out + "'";
}

}  // namespace vantrel::ui::text::test
