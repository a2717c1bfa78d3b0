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

// A `file_size_limit` of 0 or more caps the size of every file the program writes
// (RLIMIT_FSIZE); SIGXFSZ is then ignored, so a write past it fails with EFBIG. A
// `stack_limit` of 0 or more sets RLIMIT_STACK, which is also the size of the stack
// every new thread asks for: a huge one leaves no thread to be had.
RunResult run_binary(const std::string& program, const std::vector<std::string>& args, const std::string& folder,
                     const std::string& input, int timeout_seconds = 120, long long file_size_limit = -1,
                     long long stack_limit = -1);

}  // namespace testing_support
