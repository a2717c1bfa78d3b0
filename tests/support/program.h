#pragma once
// What the tests of the program share: its keys, the lines of "wrdfrq.txt", and the
// lines of its source that its reports name.

#include <string>
#include <vector>

#include "platform/core/xstring.h"
#include "tests/support/list_line.h"
#include "tests/support/run_binary.h"
#include "tests/support/tables.h"
#include "tests/support/temp_folder.h"

namespace testing_support {

// The real lexomat binary, run in `folder` on pipes.
RunResult run_lexomat(const std::string& folder, const std::string& input, const std::vector<std::string>& args = {});

// A key for the wait, then the answer and Enter, then `more` (answers to error
// reports). Enter is CR, as a terminal sends it; on pipes it ends a line as well.
inline std::string keys(const std::string& answer, const std::string& more = "") {
  return "\r" + answer + "\r" + more;
}

// Enough answers for every report of a run that ignores them all.
inline const std::string kIgnoreAll(20000, 'i');

// The number of the n-th line as the table stores it: four columns, then two blanks.
inline std::string str_nr(size_t n) { return platform::str(static_cast<double>(n), 4) + "  "; }

// The number of the line of `file` (under the source folder, e.g. "app/lexomat.cc")
// that holds `code`, which must occur once: a report that names the line stays right
// when the file is edited.
int source_line(const std::string& file, const std::string& code);

// The bytes of a file of the source folder, e.g. "sample/TEXT.txt"; a missing one
// fails the test.
std::string source_file(const std::string& file);

}  // namespace testing_support
