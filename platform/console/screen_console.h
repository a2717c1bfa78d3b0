#pragma once
// A console in memory, for tests: the screen that a terminal of the given size would
// show, and keys typed in advance as the bytes a terminal sends.

#include <string_view>

#include "platform/console/dialogue_console.h"
#include "platform/console/key_decoder.h"
#include "platform/console/screen.h"

namespace platform {

class ScreenConsole : public DialogueConsole {
 public:
  explicit ScreenConsole(int width = 80, int height = 25) : width_(width), height_(height), screen_(width, height) {}

  // Bytes as a terminal sends them, e.g. "abc\x7f\r" or "\x1b[11~"; they are decoded
  // when the dialogue reads keys, and a lone ESC at the end is the Escape key. When
  // they are used up, the input has ended.
  void type(std::string_view bytes) { decoder_.feed(bytes); }
  // The size the next clear of the screen takes, as a terminal that was resized.
  void resize(int width, int height) {
    width_ = width;
    height_ = height;
  }

  const Screen& screen() const { return screen_; }
  // Bells sounded so far (code 7 written).
  int bells() const { return bells_; }

  void clear_screen() override { screen_.clear(width_, height_); }

 protected:
  void new_line() override { screen_.new_line(); }
  void write(std::string_view bytes) override;
  void erase_back() override { screen_.erase_back(); }
  std::optional<int> read_key() override;
  void discard_typed_ahead() override { decoder_.clear(); }

 private:
  int width_;
  int height_;
  Screen screen_;
  KeyDecoder decoder_;
  int bells_ = 0;
};

}  // namespace platform
