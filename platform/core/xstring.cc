/*
 * Text helpers over byte strings: case-blind and prefix comparison, 1-based substrings, blank
 * trimming, and conversions between doubles and decimal text. str rounds the shortest decimal text
 * of a number, not its binary value. val gathers digits and a power of ten and lets from_chars
 * convert them.
 */
#include "platform/core/xstring.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace platform {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Rounds the decimal text "digits.digits" (no sign) to `decimals` places, half away
// from zero, on the digits as written.
std::string round_decimal(std::string_view text, int decimals) {
  size_t point = text.find('.');
  std::string whole(text.substr(0, point));
  std::string fraction = point == std::string_view::npos ? std::string() : std::string(text.substr(point + 1));
  // Whether to round up depends only on the first dropped digit. For "2.345" to 2 places the '5'
  // rounds "2.34" up to "2.35".
  bool up = fraction.size() > static_cast<size_t>(decimals) && fraction[static_cast<size_t>(decimals)] >= '5';
  fraction.resize(static_cast<size_t>(decimals), '0');
  std::string digits = whole + fraction;
  // The carry turns trailing 9s into 0s, and a 1 goes in front when every digit was 9. For "9.995"
  // to 2 places, "999" becomes "000", then "1000", read back as "10.00".
  if (up) {
    size_t i = digits.size();
    while (i > 0 && digits[i - 1] == '9') digits[--i] = '0';
    if (i == 0) {
      digits.insert(digits.begin(), '1');
    } else {
      ++digits[i - 1];
    }
  }
  size_t whole_size = digits.size() - static_cast<size_t>(decimals);
  if (decimals == 0) return digits;
  return digits.substr(0, whole_size) + "." + digits.substr(whole_size);
}

}  // namespace

bool equal_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

int compare_nonexact(std::string_view left, std::string_view right) {
  // An empty right side matches every left side. Otherwise equal leading bytes give 0 when left is
  // at least as long: "abc" against "ab" is 0, and "ab" against "abc" is -1.
  if (right.empty()) return 0;
  size_t n = std::min(left.size(), right.size());
  int order = n == 0 ? 0 : std::memcmp(left.data(), right.data(), n);  // memcmp compares unsigned bytes
  if (order != 0) return order < 0 ? -1 : 1;
  return left.size() < right.size() ? -1 : 0;
}

std::string_view substr(std::string_view s, long start) {
  // Positions count from 1, and a start below 1 counts as 1. A start past the end gives an empty
  // view.
  start = std::max(start, 1L);
  if (static_cast<unsigned long>(start) > s.size()) return {};
  return s.substr(static_cast<size_t>(start - 1));
}

std::string_view substr(std::string_view s, long start, long count) {
  if (count <= 0) return {};
  return substr(s, start).substr(0, static_cast<size_t>(count));
}

long at_blank(std::string_view s) {
  size_t at = s.find(' ');
  return at == std::string_view::npos ? 0 : static_cast<long>(at) + 1;
}

std::string trim(std::string_view s) {
  size_t end = s.size();
  while (end > 0 && s[end - 1] == ' ') --end;
  return std::string(s.substr(0, end));
}

std::string space(long n) { return n <= 0 ? std::string() : std::string(static_cast<size_t>(n), ' '); }

std::string str(double number, int width, int decimals) {
  if (width <= 0) return "";
  decimals = std::clamp(decimals, 0, width);  // more decimals than width never fit
  if (!std::isfinite(number)) return std::string(static_cast<size_t>(width), '*');
  // The shortest text that reads back as `number`: 1.005 rounds as 1.005, not as the
  // binary 1.00499999... below it.
  char buffer[400];
  auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(number), std::chars_format::fixed);
  if (error != std::errc()) return std::string(static_cast<size_t>(width), '*');
  std::string text = round_decimal(std::string_view(buffer, static_cast<size_t>(end - buffer)), decimals);
  // -0.004 with width 5 and 2 decimals rounds to "0.00", so it comes out as " 0.00" with no sign.
  bool zero = text.find_first_not_of("0.") == std::string::npos;
  if (number < 0 && !zero) text.insert(text.begin(), '-');  // no negative zero
  // Text that does not fit fills the field with stars. 123.456 with width 4 and 1 decimal rounds
  // to "123.5", five bytes, so "****".
  if (text.size() > static_cast<size_t>(width)) return std::string(static_cast<size_t>(width), '*');
  return std::string(static_cast<size_t>(width) - text.size(), ' ') + text;
}

double val(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  std::string digits;  // the mantissa without its point
  long point_shift = 0;
  while (i < s.size() && is_digit(s[i])) digits += s[i++];
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && is_digit(s[i])) {
      digits += s[i++];
      --point_shift;
    }
  }
  // Text with no mantissa digits, such as "", "-" or ".e5", reads as 0.
  if (digits.empty()) return 0;
  // The exponent saturates: beyond 100000 every mantissa overflows or underflows.
  constexpr long kExponentCap = 100000;
  long exponent = 0;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    size_t j = i + 1;
    bool exponent_negative = false;
    if (j < s.size() && (s[j] == '+' || s[j] == '-')) exponent_negative = s[j++] == '-';
    if (j < s.size() && is_digit(s[j])) {
      while (j < s.size() && is_digit(s[j])) exponent = std::min(exponent * 10 + (s[j++] - '0'), kExponentCap);
      if (exponent_negative) exponent = -exponent;
    }
  }
  size_t first = digits.find_first_not_of('0');
  if (first == std::string::npos) return 0;
  digits.erase(0, first);
  // The value is 0.<digits> * 10^magnitude.
  long magnitude = static_cast<long>(digits.size()) + point_shift + exponent;
  double value;
  // Beyond plus or minus 400, every mantissa gives infinity or 0, so no text is built.
  if (magnitude > 400) {
    value = std::numeric_limits<double>::infinity();
  } else if (magnitude < -400) {
    value = 0;
  } else {
    std::string text = digits + "e" + std::to_string(point_shift + exponent);
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    (void)end;
    // When from_chars reports the value out of range, the sign of the magnitude picks infinity or
    // 0.
    if (error == std::errc::result_out_of_range) value = magnitude > 0 ? std::numeric_limits<double>::infinity() : 0.0;
  }
  // Zero returns before the sign is applied, so "-0" gives 0, not -0.
  if (value == 0) return 0;
  return negative ? -value : value;
}

}  // namespace platform
