#pragma once
// The dialogue rules that every console shares: the key wait, the line read after a
// prompt and the error report. A console supplies the screen output and the keys.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console/console.h"

namespace platform {

// The default prompt of the key wait.
inline constexpr std::string_view kWaitPrompt = "Press any key to continue ... ";
// The line read ends by itself at this many characters, as if Enter had been pressed.
constexpr size_t kMaxLineLength = 1999;

class DialogueConsole : public Console {
 public:
  void print_line(std::string_view text) final;
  using Console::print_line;
  // F1 to F12, with any modifier, are written and do not end the wait; every other key
  // ends it. The end of the input ends it as Enter would.
  std::string wait_key() final;
  // Enter ends the line; Backspace takes back the last character; function keys are
  // passed over; ESC throws PromptLeft, once the keys typed after it are thrown away,
  // so that none is left for the shell; every other code from 1 to 255 is kept and
  // echoed.
  std::string read_line(std::string_view prompt) final;
  // A or I in either case answers; other keys are passed over; the end of the input
  // answers abort.
  ErrorChoice ask_error(const ErrorReport& report) final;

 protected:
  // Column 0 of the next row, scrolling on the last row.
  virtual void new_line() = 0;
  // Writes bytes from the cursor, going on in the next row at the right edge.
  virtual void write(std::string_view bytes) = 0;
  // Back one cell, a blank there, back again.
  virtual void erase_back() = 0;
  // The next key; nothing when the input has ended.
  virtual std::optional<int> read_key() = 0;
  // Throws away every key typed so far and not yet read.
  virtual void discard_typed_ahead() {}
  // Around every wait, line read and report question: keys are read from the first
  // call to the second, so that a key typed between two reads is a key too.
  virtual void start_reading_keys() {}
  virtual void stop_reading_keys() {}

 private:
  class ReadingKeys;
};

// The lines of the report as the console shows them: kind and number, the procedure
// and its line, the description split at ';'.
std::vector<std::string> error_report_lines(const ErrorReport& report);

}  // namespace platform
