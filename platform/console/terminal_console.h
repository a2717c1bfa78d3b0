#pragma once
// The console on a terminal of xterm's kind (xterm, tmux, GNOME Terminal) or the
// Linux console: termios for the keyboard, a few VT sequences for the screen, and a
// screen model that the terminal's picture follows cell for cell.

#include <termios.h>

#include <optional>
#include <string>
#include <string_view>

#include "platform/console/dialogue_console.h"
#include "platform/console/key_decoder.h"
#include "platform/console/screen.h"

namespace platform {

// How long the bytes of one key sequence may lie apart; a lone ESC waits this long.
constexpr int kEscapeTimeoutMs = 50;

class TerminalConsole : public DialogueConsole {
 public:
  // Reads keys from `in` and draws on `out` (the same descriptor for /dev/tty), which
  // it does not close. The terminal echoes nothing and passes each byte on at once.
  // Ctrl-C is the interrupt at all times, which also throws away the keys typed ahead;
  // while a key is read, the other characters that send a signal (Ctrl-\, Ctrl-Z) are
  // keys. Throws std::system_error when `in` is no terminal.
  TerminalConsole(int in, int out);
  ~TerminalConsole() override;

  // Puts the terminal back as it was found, on a fresh line. Later calls do nothing.
  void restore();
  // The same from a signal handler: async-signal-safe, only write() and tcsetattr().
  static void restore_after_signal() noexcept;

  // Reads the terminal's size again (80 x 25 when it tells none).
  void clear_screen() override;
  const Screen& screen() const { return screen_; }

 protected:
  void new_line() override;
  void write(std::string_view bytes) override;
  void erase_back() override;
  std::optional<int> read_key() override;
  void discard_typed_ahead() override;
  void start_reading_keys() override { set_mode(reading_key_); }
  void stop_reading_keys() override { set_mode(between_keys_); }

 private:
  enum class Read { kBytes, kTimeout, kEnd };
  Read read_bytes(int timeout_ms);
  // The model blank at the terminal's size, 80 x 25 when it tells none.
  void read_size();
  void output(std::string_view bytes);
  void set_mode(const termios& mode);

  int in_;
  int out_;
  termios original_{};
  termios between_keys_{};
  termios reading_key_{};
  bool restored_ = false;
  Screen screen_;
  KeyDecoder decoder_;
};

}  // namespace platform
