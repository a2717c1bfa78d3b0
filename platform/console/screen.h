#pragma once
// The text screen as a person sees it: rows of cells and a cursor, with the rules of
// clearing, writing on at the right edge, the next line and scrolling on the last row.
// The terminal console and the console in memory keep one, so a test can read the
// screen a terminal shows; the plain console writes text and keeps none.

#include <string>
#include <string_view>
#include <vector>

namespace platform {

class Screen {
 public:
  // 80 x 25, blank, cursor at row 0, column 0.
  Screen() { clear(80, 25); }
  Screen(int width, int height) { clear(width, height); }

  // Every cell blank, the cursor at row 0, column 0, with a new size (at least 1 x 1).
  void clear(int width, int height);
  // Column 0 of the next row; on the last row every row moves up one and the cursor stays.
  void new_line();
  // Writes one byte at the cursor as its glyph. The cursor may stand just past the right
  // edge (column == width) after the last cell of a row is written; the next byte then
  // goes on at column 0 of the next row, as the terminals of xterm's kind and the Linux
  // console do it, so a text as wide as the screen leaves no empty row after it.
  void put(unsigned char byte);
  // Back one cell (to the last cell of the row above from column 0), a blank there,
  // and back onto it. Nothing happens at row 0, column 0.
  void erase_back();

  // What a cell shows for a byte. Control characters would move a terminal's cursor or
  // start a sequence, so each shows as '^' (the bell, code 7, also sounds); bytes above
  // 127 show as '?', since a terminal may take them for parts of a UTF-8 character
  // that covers fewer cells than bytes.
  static char glyph(unsigned char byte);

  int width() const { return width_; }
  int height() const { return height_; }
  int row() const { return row_; }
  int column() const { return column_; }
  // The rows top to bottom, each `width` characters.
  const std::vector<std::string>& rows() const { return rows_; }
  // The same without trailing blanks, which reads better in a test.
  std::vector<std::string> trimmed_rows() const;

 private:
  void scroll_up();

  int width_ = 80;
  int height_ = 25;
  int row_ = 0;
  int column_ = 0;
  std::vector<std::string> rows_;
};

}  // namespace platform
