#pragma once
// The string and number functions the procedures use. Positions count from 1,
// bytes compare as unsigned codes, and only code 32 is a blank.

#include <string>
#include <string_view>
#include <type_traits>

namespace platform {

// The non-exact comparison: an empty right operand is equal; else the bytes over the
// shorter length decide; when they agree, a shorter left operand is smaller, else
// the two are equal. Returns <0, 0 or >0.
int compare_nonexact(std::string_view left, std::string_view right);
inline bool nx_equal(std::string_view l, std::string_view r) { return compare_nonexact(l, r) == 0; }
inline bool nx_less(std::string_view l, std::string_view r) { return compare_nonexact(l, r) < 0; }
inline bool nx_greater(std::string_view l, std::string_view r) { return compare_nonexact(l, r) > 0; }

// Equal regardless of ASCII letter case, as names of files and fields compare.
bool equal_ignoring_case(std::string_view a, std::string_view b);

// From `start` to the end; empty when start is beyond the end. A start below 1 counts
// as 1. The result views `s`: it is valid as long as `s` is, so a temporary string
// cannot be passed.
std::string_view substr(std::string_view s, long start);
// At most `count` characters from `start`; empty for a count of 0 or below.
std::string_view substr(std::string_view s, long start, long count);
template <class T>
  requires std::is_same_v<T, std::string>
std::string_view substr(T&& temporary, long start) = delete;
template <class T>
  requires std::is_same_v<T, std::string>
std::string_view substr(T&& temporary, long start, long count) = delete;

// Position of the first blank, 0 when there is none.
long at_blank(std::string_view s);

// Without trailing blanks (code 32 only).
std::string trim(std::string_view s);

// A text of n blanks (empty for n <= 0).
std::string space(long n);

// The number right-aligned in `width` with `decimals` decimals, rounded half away
// from zero; `width` asterisks when its text needs more room.
std::string str(double number, int width, int decimals = 0);

// The number-reading rule: skips blanks and tabs, one sign, digits, an optional point
// and digits, an optional exponent after at least one digit; 0 when no digit was read.
double val(std::string_view s);

}  // namespace platform
