#include "platform/console/plain_console.h"

#include <signal.h>

#include "platform/console/descriptor_io.h"
#include "platform/console/key_decoder.h"

namespace platform {
namespace {

constexpr unsigned char kCtrlC = 3;

}  // namespace

void PlainConsole::write(std::string_view bytes) {
  std::string shown(bytes);
  for (char& c : shown) {
    if (static_cast<unsigned char>(c) < 32 || c == 127) c = '^';
  }
  output(shown);
}

std::optional<int> PlainConsole::read_key() {
  for (;;) {
    std::optional<unsigned char> byte = read_byte();
    if (!byte) return std::nullopt;
    // Ctrl-C is the interrupt here as on a terminal: the process ends as at SIGINT.
    if (*byte == kCtrlC) ::raise(SIGINT);
    bool lf_after_cr = *byte == '\n' && after_cr_;
    after_cr_ = *byte == '\r';
    if (lf_after_cr) continue;
    if (*byte == '\r' || *byte == '\n') return kKeyEnter;
    return *byte;
  }
}

std::optional<unsigned char> PlainConsole::read_byte() {
  while (next_ == buffer_.size() && !ended_) {
    char chunk[4096];
    ssize_t n = read_from(in_, chunk, sizeof chunk);
    if (n <= 0) {
      ended_ = true;
    } else {
      buffer_.assign(chunk, static_cast<size_t>(n));
      next_ = 0;
    }
  }
  if (next_ == buffer_.size()) return std::nullopt;
  return static_cast<unsigned char>(buffer_[next_++]);
}

// Nobody reading any more ends the output, not the run.
void PlainConsole::output(std::string_view bytes) { write_to(out_, bytes); }

}  // namespace platform
