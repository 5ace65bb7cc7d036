// The three interfaces a host implements for the layer: drawing, the
// system (time, log, cursor, clipboard) and files. None is owned by the
// layer; a later host may install others before it initialises again.
#pragma once

#include <cstddef>
#include <span>
#include <string>

#include "ui/types.h"

namespace vantrel::ui {

class RenderInterface {
 public:
  virtual ~RenderInterface() = default;
  // Copies the lists; indices are three per triangle and always in range.
  virtual CompiledGeometryHandle CompileGeometry(std::span<const Vertex> vertices, std::span<const int> indices) = 0;
  virtual void RenderGeometry(CompiledGeometryHandle geometry, Vector2f translation, TextureHandle texture) = 0;
  virtual void ReleaseGeometry(CompiledGeometryHandle geometry) = 0;
  // Loads the picture at `source` (a resolved path); on success writes its
  // size to `dimensions`. Pixels are premultiplied by the interface.
  virtual TextureHandle LoadTexture(Vector2i& dimensions, const std::string& source) = 0;
  // `source` holds dimensions.x * dimensions.y premultiplied RGBA pixels.
  virtual TextureHandle GenerateTexture(std::span<const uint8_t> source, Vector2i dimensions) = 0;
  virtual void ReleaseTexture(TextureHandle texture) = 0;
  virtual void EnableScissorRegion(bool enable) = 0;
  virtual void SetScissorRegion(Rectanglei region) = 0;
};

class SystemInterface {
 public:
  virtual ~SystemInterface() = default;
  // Seconds since some fixed moment.
  virtual double elapsed_time();
  // Returns true to go on; the layer ignores the answer otherwise.
  virtual bool LogMessage(LogType type, const std::string& message);
  virtual void set_mouse_cursor(const std::string& cursor_name);
  virtual void set_clipboard_text(const std::string& text);
  virtual void get_clipboard_text(std::string& text);
  virtual void activate_keyboard();
  virtual void deactivate_keyboard();
};

enum class SeekOrigin { set, current, end };

class FileInterface {
 public:
  virtual ~FileInterface() = default;
  // 0 when the file cannot be opened.
  virtual FileHandle Open(const std::string& path) = 0;
  virtual void Close(FileHandle file) = 0;
  virtual size_t Read(void* buffer, size_t size, FileHandle file) = 0;
  virtual bool Seek(FileHandle file, long offset, SeekOrigin origin) = 0;
  // The position, or SIZE_MAX when it is unknown.
  virtual size_t Tell(FileHandle file) = 0;

  // The file's length through Seek and Tell, each step checked; SIZE_MAX
  // when any step fails. The position is back at the start afterwards.
  virtual size_t length(FileHandle file);
  // The whole file, refused (false) when it cannot be opened, its length is
  // unknown or above `limit`, or fewer bytes arrive than it claimed.
  bool load_file(const std::string& path, std::string& out, size_t limit = size_t{64} << 20);
};

// The file interface the layer uses when the host installs none: the C
// library's files, regular files only, by UTF-8 path.
class StdioFileInterface : public FileInterface {
 public:
  FileHandle Open(const std::string& path) override;
  void Close(FileHandle file) override;
  size_t Read(void* buffer, size_t size, FileHandle file) override;
  bool Seek(FileHandle file, long offset, SeekOrigin origin) override;
  size_t Tell(FileHandle file) override;
};

}  // namespace vantrel::ui
