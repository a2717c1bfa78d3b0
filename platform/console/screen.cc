/*
 * Keeps a grid of cells and a cursor that match a terminal's picture. put writes at the cursor and
 * defers wrapping, new_line advances or scrolls, and erase_back steps back across row boundaries.
 */
#include "platform/console/screen.h"

#include <algorithm>

namespace platform {

void Screen::clear(int width, int height) {
  width_ = std::max(width, 1);
  height_ = std::max(height, 1);
  rows_.assign(static_cast<size_t>(height_), std::string(static_cast<size_t>(width_), ' '));
  row_ = 0;
  column_ = 0;
}

void Screen::new_line() {
  column_ = 0;
  if (row_ + 1 < height_) {
    ++row_;
  } else {
    scroll_up();
  }
}

void Screen::put(unsigned char byte) {
  // Wrapping waits for the next byte, so column_ may equal width_ between calls.
  if (column_ >= width_) new_line();
  rows_[static_cast<size_t>(row_)][static_cast<size_t>(column_)] = glyph(byte);
  ++column_;
}

void Screen::erase_back() {
  if (column_ > 0) {
    --column_;
  } else if (row_ > 0) {
    --row_;
    column_ = width_ - 1;
  } else {
    return;
  }
  rows_[static_cast<size_t>(row_)][static_cast<size_t>(column_)] = ' ';
}

char Screen::glyph(unsigned char byte) {
  if (byte < 32 || byte == 127) return '^';
  if (byte > 127) return '?';
  return static_cast<char>(byte);
}

std::vector<std::string> Screen::trimmed_rows() const {
  std::vector<std::string> trimmed = rows_;
  // For an all-blank row, find_last_not_of gives npos, and npos + 1 wraps to 0, leaving the row
  // empty.
  for (std::string& row : trimmed) row.erase(row.find_last_not_of(' ') + 1);
  return trimmed;
}

void Screen::scroll_up() {
  rows_.erase(rows_.begin());
  rows_.emplace_back(static_cast<size_t>(width_), ' ');
}

}  // namespace platform
