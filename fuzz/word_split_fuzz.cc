// A whole run of the program in this process over an arbitrary text file, answering
// every error report with ignore: the run ends, and "wrdfrq.txt" holds well-formed
// lines, most frequent first, whose words all occur in the text.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "app/lexomat.h"
#include "fuzz/scratch_folder.h"
#include "platform/core/disk_file_system.h"
#include "platform/runtime/error_handler.h"
#include "platform/runtime/runtime.h"
#include "platform/console/screen_console.h"
#include "platform/core/xstring.h"
#include "tests/support/list_line.h"

namespace {

constexpr size_t kIndexMemory = 1 << 20;

std::string read_file(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void check_output(std::string_view text) {
  std::string list = read_file("wrdfrq.txt");
  if (!testing_support::whole_lines(list)) std::abort();
  double previous = 1e9;
  for (size_t at = 0; at < list.size(); at += testing_support::kListLineSize) {
    double count = platform::val(testing_support::list_count(list, at));
    if (count < 1 || count > previous) std::abort();
    previous = count;
    std::string word = platform::trim(testing_support::list_word(list, at));
    if (word.empty() || text.find(word) == std::string_view::npos) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (::chdir(fuzzing::scratch_folder().c_str()) != 0) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  fuzzing::write_scratch("t.txt", text);
  platform::ScreenConsole console;
  // A key for the first wait, the answer "t", then ignore at every report.
  console.type("\rt\r" + std::string(64, 'i'));
  platform::Runtime rt(console, platform::disk_file_system(), kIndexMemory);
  try {
    app::lexomat(rt);
  } catch (const platform::RunAborted&) {
    // More reports than answers: something failed that should not. Show the screen.
    for (const std::string& row : console.screen().trimmed_rows()) std::fprintf(stderr, "%s\n", row.c_str());
    std::abort();
  }
  check_output(text);
  return 0;
}
