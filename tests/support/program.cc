/*
 * Runs the real lexomat binary on pipes in a test's folder, and reads the program's source files
 * from its source folder, either to find the one line that holds a piece of code or to take a
 * file's bytes whole.
 */
#include "tests/support/program.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace testing_support {

RunResult run_lexomat(const std::string& folder, const std::string& input, const std::vector<std::string>& args) {
  return run_binary(LEXOMAT_BINARY, args, folder, input);
}

int source_line(const std::string& file, const std::string& code) {
  std::ifstream in(std::string(LEXOMAT_SOURCE_DIR) + "/" + file);
  int found = 0;
  int number = 0;
  for (std::string line; std::getline(in, line);) {
    ++number;
    if (line.find(code) == std::string::npos) continue;
    // Counting goes on past the first match so that a second one fails the test; the number kept
    // is then the last match's, and 0 when no line matches.
    EXPECT_EQ(found, 0) << code << " occurs twice in " << file;
    found = number;
  }
  EXPECT_NE(found, 0) << code << " is not in " << file;
  return found;
}

std::string source_file(const std::string& file) {
  std::ifstream in(std::string(LEXOMAT_SOURCE_DIR) + "/" + file, std::ios::binary);
  EXPECT_TRUE(in.good()) << "missing " << file;
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

}  // namespace testing_support
