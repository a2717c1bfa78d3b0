#pragma once
// A text made a fixed number of columns wide, as a character field or a column of a
// text file holds it: blanks added on the right, or the rest cut off.

#include <cstddef>
#include <string>

namespace testing_support {

inline std::string pad(std::string text, size_t width) {
  text.resize(width, ' ');
  return text;
}

}  // namespace testing_support
