// An X server of a benchmark's own, with a fresh folder for its state that
// can also serve as the run's home; both are gone with the object.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>

#include "process.h"

class XvfbServer {
 public:
  // `script` is the test suite's xvfb.sh; display stays empty when the
  // server could not be started.
  explicit XvfbServer(std::string script) : script_(std::move(script)) {
    char name[] = "/tmp/korvo-bench-xvfb-XXXXXX";
    if (mkdtemp(name) == nullptr) return;
    state = name;
    const korvo::test::ProcessResult r = korvo::test::run_process({script_, "start", state.string()});
    std::ifstream in(state / "display");
    if (r.exit_code != 0 || !(in >> display)) display.clear();
  }
  ~XvfbServer() {
    if (state.empty()) return;
    korvo::test::run_process({script_, "stop", state.string()});
    std::filesystem::remove_all(state);
  }
  XvfbServer(const XvfbServer&) = delete;
  XvfbServer& operator=(const XvfbServer&) = delete;

  std::filesystem::path state;
  std::string display;

 private:
  std::string script_;
};
