#pragma once
// Runs a program of the build and keeps its standard output, standard error
// and exit code apart.

#include <map>
#include <string>
#include <vector>

namespace korvo::test {

struct ProcessResult {
    int exit_code = -1;  // 128 + signal when a signal ended it
    std::string out;
    std::string err;
};

// `env` is added to the environment; a value of "\x01unset" removes the name.
ProcessResult run_process(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env = {},
                          const std::string& folder = "");

}  // namespace korvo::test
