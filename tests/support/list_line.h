#pragma once
// The lines of "wrdfrq.txt", the list a run leaves: the count right-aligned in six
// columns, three blanks, the word in 250, CR LF. Header-only, so that the fuzz
// targets, which are built without the tests, read the list the same way.

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

#include "platform/core/xstring.h"
#include "tests/support/pad.h"

namespace testing_support {

inline constexpr size_t kListCountWidth = 6;
inline constexpr std::string_view kListGap = "   ";
inline constexpr size_t kListWordWidth = 250;
inline constexpr std::string_view kListLineEnd = "\r\n";
inline constexpr size_t kListLineSize = kListCountWidth + kListGap.size() + kListWordWidth + kListLineEnd.size();

// One line of "wrdfrq.txt".
inline std::string out_line(int count, const std::string& word) {
  return platform::str(count, static_cast<int>(kListCountWidth)) + std::string(kListGap) + pad(word, kListWordWidth) +
         std::string(kListLineEnd);
}

// The count's and the word's columns of the line of `list` that starts at `at`, as
// they stand (blanks and all).
inline std::string_view list_count(std::string_view list, size_t at) { return list.substr(at, kListCountWidth); }
inline std::string_view list_word(std::string_view list, size_t at) {
  return list.substr(at + kListCountWidth + kListGap.size(), kListWordWidth);
}

// Whether `list` is made of whole lines: in each, digits after any blanks in the
// count's columns (all blanks where a count could not be stored), the three blanks and
// CR LF in their places. No list at all (zero lines) is whole as well.
inline bool whole_lines(std::string_view list) {
  if (list.size() % kListLineSize != 0) return false;
  for (size_t at = 0; at < list.size(); at += kListLineSize) {
    std::string_view count = list_count(list, at);
    size_t digits = std::min(count.find_first_not_of(' '), count.size());
    if (count.find_first_not_of("0123456789", digits) != std::string_view::npos) return false;
    if (list.substr(at + kListCountWidth, kListGap.size()) != kListGap) return false;
    if (list.substr(at + kListLineSize - kListLineEnd.size(), kListLineEnd.size()) != kListLineEnd) return false;
  }
  return true;
}

}  // namespace testing_support
