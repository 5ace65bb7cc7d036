#pragma once
// Runs a program of the build and keeps its standard output, standard error
// and exit code apart.

#include <chrono>
#include <map>
#include <string>
#include <vector>

namespace korvo::test {

struct ProcessResult {
    int exit_code = -1;  // 128 + signal when a signal ended it
    std::string out;
    std::string err;
};

// No program a test runs takes near this long, even under the sanitizers;
// one that does has hung, waiting on a window or a key that never came.
constexpr std::chrono::seconds kProcessLimit{240};

// `env` is added to the environment; a value of "\x01unset" removes the name.
// A program still running after `limit` is killed with everything it
// started, and says so on its standard error; so is one whose test died.
ProcessResult run_process(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env = {},
                          const std::string& folder = "", std::chrono::seconds limit = kProcessLimit);

}  // namespace korvo::test
