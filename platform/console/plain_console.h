#pragma once
// The console when no terminal can be had: keys are the bytes of standard input, the
// screen is plain text on standard output.

#include <optional>
#include <string>
#include <string_view>

#include "platform/console/dialogue_console.h"

namespace platform {

// A clear of the screen writes nothing and a printed line starts with a line end.
// Control characters are written as '^', as on the terminal. CR, LF and CR LF are
// each one Enter; Ctrl-C (code 3) is the interrupt, as on a terminal, and raises
// SIGINT; every other byte is the key of that code (no sequences are decoded). The
// end of the input ends a key wait or a line as Enter would, and answers an error
// report with abort.
class PlainConsole : public DialogueConsole {
 public:
  // Reads `in` and writes `out`, which it does not close.
  PlainConsole(int in, int out) : in_(in), out_(out) {}

  void clear_screen() override {}

 protected:
  void new_line() override { output("\n"); }
  void write(std::string_view bytes) override;
  void erase_back() override { output("\b \b"); }
  std::optional<int> read_key() override;

 private:
  std::optional<unsigned char> read_byte();
  void output(std::string_view bytes);

  int in_;
  int out_;
  std::string buffer_;
  size_t next_ = 0;
  bool ended_ = false;
  bool after_cr_ = false;
};

}  // namespace platform
