#pragma once
// Runs a program in a folder of its own, detached from any terminal (a new session),
// with `input` on its standard input; returns its exit code and what it printed.

#include <string>
#include <vector>

namespace testing_support {

struct RunResult {
  int exit_code = -1;  // 128 + signal when killed by one
  std::string output;  // standard output and standard error together
};

RunResult run_binary(const std::string& program, const std::vector<std::string>& args, const std::string& folder,
                     const std::string& input, int timeout_seconds = 120);

// The real lexomat binary.
RunResult run_lexomat(const std::string& folder, const std::string& input, const std::vector<std::string>& args = {});

}  // namespace testing_support
