// Shared pieces of the layout tests: the layer with the built fonts, a
// render interface that records what it is asked to do, and a context
// with one shown document.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "built_fonts.h"
#include "ui/context.h"
#include "ui/dom/document.h"
#include "ui/interfaces.h"
#include "ui/text/font_engine.h"
#include "ui/ui.h"

namespace vantrel::ui::layout::test {


// Records the render calls; geometry keeps its vertices so a test can
// tell which box a draw is.
class RecordingRender : public RenderInterface {
 public:
  struct Draw {
    CompiledGeometryHandle geometry;
    Vector2f translation;
    TextureHandle texture;
    Rectanglei scissor;
    bool scissor_on;
  };
  CompiledGeometryHandle CompileGeometry(std::span<const Vertex> vertices, std::span<const int>) override {
    const CompiledGeometryHandle handle = next_geometry++;
    geometry[handle] = std::vector<Vertex>(vertices.begin(), vertices.end());
    ++compiled;
    return handle;
  }
  void RenderGeometry(CompiledGeometryHandle handle, Vector2f translation, TextureHandle texture) override {
    draws.push_back({handle, translation, texture, scissor, scissor_on});
  }
  void ReleaseGeometry(CompiledGeometryHandle handle) override { geometry.erase(handle); }
  TextureHandle LoadTexture(Vector2i& dimensions, const std::string& source) override {
    loaded.push_back(source);
    if (source.find("missing") != std::string::npos) return 0;
    dimensions = {40, 20};
    return 1000 + loaded.size();
  }
  TextureHandle GenerateTexture(std::span<const uint8_t>, Vector2i) override { return next_texture++; }
  void ReleaseTexture(TextureHandle) override {}
  void EnableScissorRegion(bool enable) override { scissor_on = enable; }
  void SetScissorRegion(Rectanglei region) override { scissor = region; }

  std::map<CompiledGeometryHandle, std::vector<Vertex>> geometry;
  std::vector<Draw> draws;
  std::vector<std::string> loaded;
  CompiledGeometryHandle next_geometry = 1;
  TextureHandle next_texture = 1;
  size_t compiled = 0;
  Rectanglei scissor;
  bool scissor_on = false;
};

class LayoutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    set_system_interface(&log);
    set_render_interface(&render);
    ASSERT_TRUE(initialise());
    ASSERT_NO_FATAL_FAILURE(ui::test::load_built_fonts(log));
    context = create_context("layout", {800, 600});
    ASSERT_NE(context, nullptr);
  }
  void TearDown() override { shutdown(); }

  // Shows `body` (the inside of <body>) under `sheet`, laid out.
  Document* show(const std::string& sheet, const std::string& body) {
    const std::string rml = "<rml><head><style>body { display: block; font-family: Inter; font-size: 16px; } " +
                            sheet + "</style></head><body>" + body + "</body></rml>";
    Document* document = context->load_document_from_memory(rml, "/pages/test.rml");
    EXPECT_NE(document, nullptr);
    if (document == nullptr) return nullptr;
    document->show();
    context->update();
    return document;
  }
  Element* by_id(Document* document, const char* id) {
    Element* element = document->element_by_id(id);
    EXPECT_NE(element, nullptr) << id;
    return element;
  }

  ui::test::LogRecorder log;
  RecordingRender render;
  Context* context = nullptr;
};

// An expected border box, written out by hand.
struct Box {
  const char* id;
  float x, y, width, height;
};

inline void expect_boxes(Document* document, const std::vector<Box>& boxes, const std::string& name) {
  for (const Box& box : boxes) {
    Element* element = document->element_by_id(box.id);
    ASSERT_NE(element, nullptr) << name << ": " << box.id;
    const Vector2f at = element->absolute_offset(), size = element->border_box_size();
    // -1 leaves a side unchecked (a text width the fonts decide).
    if (box.x != -1) {
      EXPECT_NEAR(at.x, box.x, 0.5f) << name << ": " << box.id << " x";
    }
    if (box.y != -1) {
      EXPECT_NEAR(at.y, box.y, 0.5f) << name << ": " << box.id << " y";
    }
    if (box.width != -1) {
      EXPECT_NEAR(size.x, box.width, 0.5f) << name << ": " << box.id << " width";
    }
    EXPECT_NEAR(size.y, box.height, 0.5f) << name << ": " << box.id << " height";
  }
}

}  // namespace vantrel::ui::layout::test
