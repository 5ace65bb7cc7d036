// The demo program run by a test: its standard output read line by line as
// it comes, so the test can wait for the line an action should bring
// instead of sleeping, and its standard error kept for the report.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace vantrel::ui::window_demo::test {

class DemoProcess {
 public:
  // Starts `argv` with `env` added to this process's environment; started()
  // is false when that failed. Standard error goes to `error_file`.
  DemoProcess(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
              std::filesystem::path error_file);
  // Kills the program when it is still running.
  ~DemoProcess();
  DemoProcess(const DemoProcess&) = delete;
  DemoProcess& operator=(const DemoProcess&) = delete;

  bool started() const { return pid_ > 0; }
  // Waits for a line, after the last one a wait matched, that `wanted`
  // accepts; false when none came within `limit` or the output ended.
  bool wait_for(const std::function<bool(const std::string&)>& wanted, std::chrono::seconds limit);
  bool wait_for_line(const std::string& line, std::chrono::seconds limit);
  // Waits until `count` lines have come; false when they did not within
  // `limit` or the output ended first.
  bool wait_for_count(size_t count, std::chrono::seconds limit);
  // Waits for the program to end and reads the rest of its output; the
  // exit code, 128 + the signal, or -1 when it did not end within `limit`
  // (it is then killed).
  int wait_exit(std::chrono::seconds limit);

  // Every whole line so far, in order.
  const std::vector<std::string>& lines() const { return lines_; }
  // Every whole line so far, joined, for a failure's message.
  std::string text() const;
  std::string error_output() const;

 private:
  // Reads what arrives until `deadline`; false once the output has ended.
  bool read_some(std::chrono::steady_clock::time_point deadline);

  pid_t pid_ = -1;
  int out_fd_ = -1;
  std::filesystem::path error_file_;
  std::string partial_;
  std::vector<std::string> lines_;
  size_t matched_ = 0;  // lines before this index are done with
  bool ended_ = false;
};

}  // namespace vantrel::ui::window_demo::test
