#pragma once
// What a console in memory shows, for tests that compare it row by row.

#include <string>
#include <vector>

#include "platform/console/screen_console.h"

namespace testing_support {

// Clears the screen and prints `lines`, one each.
inline void show(platform::Console& console, const std::vector<std::string>& lines) {
  console.clear_screen();
  for (const std::string& line : lines) console.print_line(line);
}

// What the screen shows from row 0 on, trailing blanks and empty rows at the end left out.
inline std::vector<std::string> shown(const platform::ScreenConsole& console) {
  std::vector<std::string> rows = console.screen().trimmed_rows();
  while (!rows.empty() && rows.back().empty()) rows.pop_back();
  return rows;
}

}  // namespace testing_support
