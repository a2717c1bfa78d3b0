// A short dialogue on the console that the process picks, for the end-to-end tests of
// the consoles: a key wait, a line read, an error report, then work that Ctrl-C can
// interrupt. "pause" as the first word makes the work last until a signal ends it;
// "crash" ends it with abort(). The closing wait of a console of its own shows on the
// console what it was asked for, "(waited 10 s)", and returns at once.

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <source_location>
#include <string>

#include "platform/runtime/error_handler.h"
#include "platform/core/failure.h"
#include "platform/runtime/process.h"
#include "platform/core/disk_file_system.h"

namespace {

// Control characters as <1b>, so the answer's bytes can be read off the screen.
std::string visible(const std::string& text) {
  std::string shown;
  for (unsigned char c : text) {
    if (c < 32 || c >= 127) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "<%02x>", c);
      shown += hex;
    } else {
      shown += static_cast<char>(c);
    }
  }
  return shown;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  platform::Process process([&process](int seconds) {
    process.console().print_line("(waited " + std::to_string(seconds) + " s)");
  });
  platform::Console& console = process.console();
  platform::ErrorHandler handler(console);
  return process.run(
      [&] {
        console.clear_screen();
        console.print_line("Console driver");
        console.print_line();
        console.wait_key();
        std::string answer = console.read_line("Name: ");
        console.print_line("Answer: [" + visible(answer) + "]");
        handler.report(platform::Failure(platform::ErrorKind::kInputOutput, 101, "file 'missing.txt';second line"),
                       std::source_location::current());
        console.print_line("Ignored.");
        // A file of the process's own, as a run's temporary files are: whatever ends
        // the process removes it.
        std::unique_ptr<platform::File> unfinished;
        platform::disk_file_system().open("driver.tmp", platform::OpenMode::kCreateNew, unfinished);
        console.print_line("Working...");
        while (mode == "pause") ::pause();
        if (mode == "crash") std::abort();
        console.print_line("Done.");
      },
      [&] { console.print_line("Tables closed."); });
}
