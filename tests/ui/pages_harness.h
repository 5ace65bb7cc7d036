// What the page tests share: file interfaces over memory and over a
// folder, a system interface that keeps the log, the layer's set-up, and
// computed values written out as text, so tables can state them.
#pragma once

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ui/interfaces.h"
#include "ui/style/computed.h"

namespace vantrel::ui {
class Context;
class Element;
}

namespace vantrel::ui::pages_test {

// Files from a map of path to content.
class MemoryFiles : public FileInterface {
 public:
  std::map<std::string, std::string, std::less<>> files;

  FileHandle Open(const std::string& path) override;
  void Close(FileHandle file) override;
  size_t Read(void* buffer, size_t size, FileHandle file) override;
  bool Seek(FileHandle file, long offset, SeekOrigin origin) override;
  size_t Tell(FileHandle file) override;

 private:
  struct OpenFile {
    const std::string* content;
    size_t position;
  };
  std::map<FileHandle, OpenFile> open_;
  FileHandle next_ = 1;
};

// Files under a folder on disk; paths are relative to it.
class FolderFiles : public FileInterface {
 public:
  explicit FolderFiles(std::string root) : root_(std::move(root)) {}
  FileHandle Open(const std::string& path) override;
  void Close(FileHandle file) override;
  size_t Read(void* buffer, size_t size, FileHandle file) override;
  bool Seek(FileHandle file, long offset, SeekOrigin origin) override;
  size_t Tell(FileHandle file) override;

 private:
  std::string root_;
};

class RecordingSystem : public SystemInterface {
 public:
  struct Line {
    LogType type;
    std::string text;
  };
  std::vector<Line> lines;
  bool LogMessage(LogType type, const std::string& message) override;
  // The lines of type warning or worse, one a line.
  std::string problems() const;
};

// Installs the interfaces and initialises the layer; shuts it down and
// removes them on destruction.
class Layer {
 public:
  explicit Layer(FileInterface* files);
  ~Layer();
  Layer(const Layer&) = delete;
  Layer& operator=(const Layer&) = delete;
  RecordingSystem system;
  Context* make_context(const std::string& name);
};

// The text of the element's descendant text nodes, in document order.
std::string text_content(const Element& element);
// The element children (text nodes left out) as "tag#id.class.class".
std::vector<std::string> child_outline(const Element& element);

// One property of computed values as text: lengths "12px", "50%", "auto",
// "none"; colours "#rrggbb" (opaque) or "#rrggbbaa"; keywords as sheets
// write them. The side shorthands (margin, padding, border-width,
// border-color) give four values, top right bottom left; "flex" gives
// grow, shrink and basis. Unknown names give "?name".
std::string describe(const style::ComputedValues& values, std::string_view property);

}  // namespace vantrel::ui::pages_test
