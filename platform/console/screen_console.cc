/*
 * Writes go to the screen model with bells counted, and keys come from pre-typed bytes.
 */
#include "platform/console/screen_console.h"

namespace platform {

void ScreenConsole::write(std::string_view bytes) {
  for (char c : bytes) {
    if (c == '\a') ++bells_;
    screen_.put(static_cast<unsigned char>(c));
  }
}

std::optional<int> ScreenConsole::read_key() {
  std::optional<int> key = decoder_.next();
  // No byte will ever follow, so a held sequence is settled at once.
  if (!key && decoder_.waiting()) {
    decoder_.timed_out();
    key = decoder_.next();
  }
  return key;
}

}  // namespace platform
