#pragma once
// The screen and keyboard that the procedures talk to.

#include <exception>
#include <string>
#include <string_view>

#include "platform/console/error_report.h"

namespace platform {

// Thrown by read_line when the user leaves the program with ESC at the prompt; the
// process ends as after an abort, with nothing of the folder touched.
class PromptLeft : public std::exception {
 public:
  const char* what() const noexcept override { return "left at the prompt"; }
};

class Console {
 public:
  Console() = default;
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;
  virtual ~Console() = default;

  // Every cell blank, cursor at row 0, column 0.
  virtual void clear_screen() = 0;
  // Moves to column 0 of the next row (scrolling on the last row), then writes the text.
  virtual void print_line(std::string_view text) = 0;
  void print_line() { print_line(std::string_view()); }
  // Prints the default prompt "Press any key to continue ... " and waits for a key
  // that ends the wait; returns that key as a text.
  virtual std::string wait_key() = 0;
  // Prints the prompt with print_line and reads a line of at most 1999 characters;
  // ESC leaves the program (PromptLeft).
  virtual std::string read_line(std::string_view prompt) = 0;
  // Shows the report and asks whether to abort or to ignore.
  virtual ErrorChoice ask_error(const ErrorReport& report) = 0;
};

}  // namespace platform
