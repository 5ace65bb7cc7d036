// A log for the UI layer that keeps what it says at warning or worse, so a
// page that does not load as meant fails with the reason.
#pragma once

#include <string>

#include "ui/interfaces.h"

namespace vantrel::frontend::test {

class ProblemLog : public ui::SystemInterface {
 public:
  bool LogMessage(ui::LogType type, const std::string& message) override {
    if (type <= ui::LogType::warning) problems += message + "\n";
    return true;
  }
  std::string problems;
};

}  // namespace vantrel::frontend::test
