// The number-reading rule over arbitrary text: never NaN, the sign as written, and a
// value that the number-to-text function can always show at any width.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/core/xstring.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  double value = platform::val(text);
  if (std::isnan(value)) std::abort();

  size_t i = text.find_first_not_of(" \t");
  bool minus = i != std::string_view::npos && text[i] == '-';
  if (minus ? value > 0 : value < 0) std::abort();
  // Leading zeros change nothing.
  if (i != std::string_view::npos && (text[i] == '.' || (text[i] >= '0' && text[i] <= '9')) &&
      value != platform::val("000" + std::string(text.substr(i))))
    std::abort();

  int width = size > 0 ? 1 + data[0] % 40 : 10;
  int decimals = size > 1 ? data[1] % 19 : 0;
  if (platform::str(value, width, decimals).size() != static_cast<size_t>(width)) std::abort();
  return 0;
}
