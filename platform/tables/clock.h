#pragma once
// Today's date as a table header records it, and the clock that tells it. Tables ask
// the clock they are given each time they write their header, so tests state the day.

#include <functional>

namespace platform {

struct Date {
  int year;   // in full, 1900 to 2155: the header keeps the years since 1900 in a byte
  int month;  // 1 to 12
  int day;    // 1 to 31

  bool operator==(const Date&) const = default;
};

using Clock = std::function<Date()>;

// Today in local time, by the system's clock.
Date system_today();

}  // namespace platform
