#pragma once
// Runs a program on a pseudo-terminal of its own, as a person at a terminal would:
// send keys, wait for a text on the screen, read the terminal's settings, take the
// exit code.

#include <sys/types.h>
#include <termios.h>

#include <string>
#include <string_view>
#include <vector>

namespace testing_support {

class PtySession {
 public:
  enum class Stdio {
    kTerminal,  // standard input and output are the terminal
    kNull,      // both are /dev/null; the terminal is only the controlling one
  };

  // Starts argv[0] with `argv` in the folder `cwd`, with the terminal as its
  // controlling terminal, `width` x `height` cells.
  PtySession(const std::vector<std::string>& argv, const std::string& cwd, Stdio stdio = Stdio::kTerminal,
             int width = 80, int height = 25);
  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;
  ~PtySession();  // kills the program when it still runs

  void send(std::string_view bytes);
  // Reads what the program writes until `text` has appeared after what earlier waits
  // consumed; false when it does not appear within the time.
  bool wait_for(std::string_view text, int timeout_ms = 5000);
  // Everything the program wrote so far.
  const std::string& output() const { return output_; }
  // Exit code, 128 + the signal when one killed it, -1 when it did not end in time.
  // Returns as soon as the program ends, with all it wrote read.
  int wait_exit(int timeout_ms = 10000);
  // Stops the program where it is (SIGSTOP) and waits until it has stopped: true then,
  // false when it had ended before. From here on the test decides when it goes on.
  bool stop();
  // Sends `signal_number`, then lets a stopped program go on: the signal is the first
  // thing it meets.
  void interrupt(int signal_number);
  // Lets a stopped program go on.
  void resume();
  // Waits until the terminal holds `count` bytes of input that no one has read: the keys
  // sent to a stopped program have all arrived. False when they do not within the time.
  bool wait_until_queued(size_t count, int timeout_ms = 5000);
  // Takes the keys left in the terminal's input, that a shell would read next.
  std::string take_unread_input();
  // The terminal's settings as they are now.
  termios mode() const;
  // The terminal's settings before the program started.
  const termios& start_mode() const { return start_mode_; }
  pid_t pid() const { return pid_; }

 private:
  // Reads what the program wrote, waiting up to `timeout_ms` for it; false when
  // nothing came.
  bool read_some(int timeout_ms);

  int master_ = -1;
  int slave_ = -1;  // kept open here only to read the settings
  termios start_mode_{};
  pid_t pid_ = -1;
  int ended_ = -1;  // the program's pidfd: readable once it has ended
  int exit_code_ = -1;
  std::string output_;
  size_t seen_ = 0;
};

// The same comparison as a person checking that `stty -a` reads as before.
bool same_mode(const termios& a, const termios& b);

}  // namespace testing_support
