#include "platform/console/terminal_console.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <system_error>

#include "platform/console/descriptor_io.h"

namespace platform {
namespace {

// What a signal handler needs to put the terminal back: written before the
// descriptor is published, read only after it.
termios g_original;
std::atomic<int> g_restore_fd{-1};
std::atomic<int> g_output_fd{-1};

// The cursor forward to `column` of its row: CR, then CUF by the count (a count of 0
// would move one column, so it is left out).
std::string to_column(int column) {
  std::string bytes = "\r";
  if (column > 0) bytes += "\x1b[" + std::to_string(column) + "C";  // CUF: cursor forward n columns
  return bytes;
}

}  // namespace

TerminalConsole::TerminalConsole(int in, int out) : in_(in), out_(out) {
  if (::tcgetattr(in_, &original_) != 0) throw std::system_error(errno, std::generic_category(), "tcgetattr");
  between_keys_ = original_;
  // No echo and no line editing: a key typed while the program works must not draw
  // on the screen, and it waits in the queue for the next read.
  between_keys_.c_lflag &= ~(ECHO | ECHONL | ICANON | IEXTEN);
  // Ctrl-S and Ctrl-Q are keys, CR stays CR (Enter is 13), and all eight bits pass.
  between_keys_.c_iflag &= ~(IXON | ICRNL | INLCR | IGNCR | ISTRIP | INPCK);
  between_keys_.c_cc[VMIN] = 1;
  between_keys_.c_cc[VTIME] = 0;
  // Ctrl-C ends the program as the interrupt it is, and no key typed ahead is left in
  // the terminal for the shell.
  between_keys_.c_lflag |= ISIG;
  between_keys_.c_lflag &= ~NOFLSH;
  reading_key_ = between_keys_;
  // While a key is read, quit and suspend are keys (Ctrl-\ gives code 28, Ctrl-Z 26).
  reading_key_.c_cc[VQUIT] = _POSIX_VDISABLE;
  reading_key_.c_cc[VSUSP] = _POSIX_VDISABLE;
  g_original = original_;
  g_output_fd.store(out_);
  g_restore_fd.store(in_);
  set_mode(between_keys_);
  // Where the cursor stands is unknown until the first clear; the size is known now.
  read_size();
}

TerminalConsole::~TerminalConsole() { restore(); }

void TerminalConsole::restore() {
  if (restored_) return;
  restored_ = true;
  if (screen_.column() > 0) output("\r\n");
  g_restore_fd.store(-1);
  ::tcsetattr(in_, TCSANOW, &original_);
}

void TerminalConsole::restore_after_signal() noexcept {
  int fd = g_restore_fd.exchange(-1);
  if (fd < 0) return;
  write_to(g_output_fd.load(), "\r\n");
  ::tcsetattr(fd, TCSANOW, &g_original);
}

void TerminalConsole::clear_screen() {
  read_size();
  output(
      "\x1b[r"     // DECSTBM without rows: the whole screen scrolls, as the model has it
      "\x1b[?7h"   // DECAWM: a character past the right edge goes on in the next row
      "\x1b[H"     // CUP without a position: cursor to row 0, column 0
      "\x1b[2J");  // ED 2: every cell blank
}

void TerminalConsole::read_size() {
  winsize size{};
  int width = 80;
  int height = 25;
  if (::ioctl(out_, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) {
    width = size.ws_col;
    height = size.ws_row;
  }
  screen_.clear(width, height);
}

void TerminalConsole::new_line() {
  screen_.new_line();
  // CR clears a pending wrap at the right edge; LF on the last row scrolls.
  output("\r\n");
}

void TerminalConsole::write(std::string_view bytes) {
  std::string shown;
  for (char c : bytes) {
    unsigned char byte = static_cast<unsigned char>(c);
    screen_.put(byte);
    if (byte == '\a') shown += '\a';  // BEL sounds, and moves nothing
    shown += Screen::glyph(byte);
  }
  output(shown);
}

void TerminalConsole::erase_back() {
  int row = screen_.row();
  int column = screen_.column();
  screen_.erase_back();
  if (screen_.row() == row && screen_.column() == column) return;  // at the top left corner
  std::string bytes;
  if (screen_.row() < row) bytes += "\x1b[A";  // CUU: cursor up one row
  bytes += to_column(screen_.column()) + " " + to_column(screen_.column());
  output(bytes);
}

std::optional<int> TerminalConsole::read_key() {
  std::optional<int> key;
  for (;;) {
    key = decoder_.next();
    if (key) break;
    Read read = read_bytes(decoder_.waiting() ? kEscapeTimeoutMs : -1);
    if (read == Read::kEnd) break;
    if (read == Read::kTimeout) decoder_.timed_out();
  }
  return key;
}

void TerminalConsole::discard_typed_ahead() {
  decoder_.clear();
  ::tcflush(in_, TCIFLUSH);
}

TerminalConsole::Read TerminalConsole::read_bytes(int timeout_ms) {
  for (;;) {
    pollfd fd{in_, POLLIN, 0};
    int ready = ::poll(&fd, 1, timeout_ms);
    if (ready < 0 && errno == EINTR) continue;
    if (ready == 0) return Read::kTimeout;
    char buffer[256];
    ssize_t n = read_from(in_, buffer, sizeof buffer);
    if (n < 0 && errno == EAGAIN) continue;
    // End of input or a terminal that hung up: no key will ever come.
    if (n <= 0) return Read::kEnd;
    decoder_.feed(std::string_view(buffer, static_cast<size_t>(n)));
    return Read::kBytes;
  }
}

void TerminalConsole::output(std::string_view bytes) { write_to(out_, bytes); }

void TerminalConsole::set_mode(const termios& mode) {
  // TCSANOW: TCSAFLUSH would throw away keys typed ahead.
  ::tcsetattr(in_, TCSANOW, &mode);
}

}  // namespace platform
