#include "platform/index/index_key.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

namespace platform {

std::string encode_numeric_key(double value) {
  if (value == 0) value = 0.0;  // -0.0 gets the key of 0.0
  if (std::isnan(value)) value = std::numeric_limits<double>::quiet_NaN();
  // IEEE doubles order as sign-magnitude integers: flipping the sign bit of positives
  // and every bit of negatives gives unsigned integers in numeric order.
  auto bits = std::bit_cast<uint64_t>(value);
  bits = (bits >> 63) != 0 ? ~bits : bits | (uint64_t{1} << 63);
  std::string key(kNumericKeyLength, '\0');
  for (int i = 0; i < kNumericKeyLength; ++i) key[i] = static_cast<char>(bits >> (8 * (kNumericKeyLength - 1 - i)));
  return key;
}

}  // namespace platform
