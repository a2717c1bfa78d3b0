#pragma once
// A whole run of the program inside the test's own process, in a folder of the
// test's, on a file system the test chooses: so that a test can make any file
// operation of the run fail. It ends as the process would: the exit code as the
// process gives it, the tables closed, the files of the run's own that remain
// unfinished removed. And the program's dialogue, as it prints it.

#include <string>
#include <vector>

#include "platform/console/error_report.h"
#include "platform/core/file_system.h"

namespace testing_support {

struct InProcessRun {
  int exit_code = -1;  // 0, 2 after an abort, 1 after a fault outside any report
  std::vector<platform::ErrorReport> reports;
  std::string fault;   // what ended the run with exit code 1
};

// Runs lexomat in `folder` with `keys` typed as at a terminal: a key for the wait,
// the answer and Enter, then one key per report ('i' ignores, 'a' aborts; when the
// keys run out, a report is answered with abort).
InProcessRun run_in_process(const std::string& folder, platform::FileSystem& fs, const std::string& keys);

// The program's dialogue up to where its work begins: the lines it prints on each
// screen it clears (the key wait's prompt is the console's), and the prompt of the
// line read. Nothing is read from the disk or written to it.
struct Dialogue {
  std::vector<std::vector<std::string>> screens;
  std::string prompt;
};
Dialogue program_dialogue();

// "Input/output error 102 lexomat(141): file 'words.dbf'": a report on one line.
std::string report_line(const platform::ErrorReport& report);

}  // namespace testing_support
