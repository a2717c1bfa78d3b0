#pragma once
// What the end-to-end tests of the program share: the keys of a run and the lines
// of "wrdfrq.txt".

#include <string>

#include "platform/core/xstring.h"
#include "tests/support/run_binary.h"
#include "tests/support/tables.h"
#include "tests/support/temp_folder.h"

namespace testing_support {

// The real lexomat binary, run in `folder` on pipes.
inline RunResult run_lexomat(const std::string& folder, const std::string& input,
                             const std::vector<std::string>& args = {}) {
  return run_binary(LEXOMAT_BINARY, args, folder, input);
}

// A key for the wait, then the answer and Enter, then `more` (answers to error reports).
inline std::string keys(const std::string& answer, const std::string& more = "") {
  return "\n" + answer + "\n" + more;
}

// One line of "wrdfrq.txt": the count in six columns, three blanks, the word in 250.
inline std::string out_line(int count, const std::string& word) {
  std::string padded = word;
  padded.resize(250, ' ');
  return platform::str(count, 6) + "   " + padded + "\r\n";
}

// The number of the n-th line as the table stores it: four columns, then two blanks.
inline std::string str_nr(size_t n) { return platform::str(static_cast<double>(n), 4) + "  "; }

}  // namespace testing_support
