#pragma once
// The process around a run: picks the console, keeps the terminal's settings safe
// on every way out, and turns the end of the run into an exit code.

#include <functional>
#include <memory>
#include <string>

#include "platform/console/console.h"

namespace platform {

// Waits `seconds` with nanosleep, resumed after a signal that returns.
void sleep_seconds(int seconds);

// Runs `body` and turns its end into the process's exit code: 0 when it returns, 2
// when the user aborts at an error report (RunAborted) or leaves at the prompt
// (PromptLeft), 1 after any other fault, whose message goes to `fault`.
int run_to_exit_code(const std::function<void()>& body, std::string& fault);

class Process {
 public:
  // How the process waits before a console of its own closes: sleep_seconds, or in a
  // test something that only notes the time asked for.
  using Wait = std::function<void(int seconds)>;

  // The console is the terminal on standard input and output; else the controlling
  // terminal (/dev/tty), a console of the process's own; else plain standard input
  // and output. Opens a closed standard descriptor on /dev/null first, so that no file
  // takes its number. Installs the signal handlers.
  explicit Process(Wait wait_before_closing = sleep_seconds);
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;
  ~Process();  // restores the terminal

  Console& console();

  // Runs `body` (run_to_exit_code), then calls `close_all`, restores the terminal and
  // returns the exit code. On a console of its own it first prints the closing message
  // and waits with `wait_before_closing`.
  int run(const std::function<void()>& body, const std::function<void()>& close_all);

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace platform
