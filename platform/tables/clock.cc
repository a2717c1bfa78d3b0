/*
 * Turns the system time into a local date, adding back the 1900 and the zero-based month std::tm
 * uses.
 */
#include "platform/tables/clock.h"

#include <ctime>

namespace platform {

Date system_today() {
  std::time_t now = std::time(nullptr);
  std::tm today{};
  localtime_r(&now, &today);
  return Date{1900 + today.tm_year, today.tm_mon + 1, today.tm_mday};
}

}  // namespace platform
