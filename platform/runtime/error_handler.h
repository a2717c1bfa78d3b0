#pragma once
// The run-time error handler: reports a failed operation with the calling procedure
// and source line, and carries out the user's choice between abort and ignore.

#include <exception>
#include <source_location>
#include <string>

#include "platform/console/console.h"
#include "platform/core/failure.h"

namespace platform {

// Thrown when the user aborts at a report; the process closes every table and
// ends with exit code 2.
class RunAborted : public std::exception {
 public:
  const char* what() const noexcept override { return "run aborted"; }
};

class ErrorHandler {
 public:
  explicit ErrorHandler(Console& console) : console_(console) {}

  // Returns when the user ignores the failure; throws RunAborted when the user aborts.
  void report(const Failure& failure, const std::source_location& at);

 private:
  Console& console_;
};

// "void app::lexomat(platform::Runtime&)" gives "lexomat".
std::string procedure_name(const std::source_location& at);

}  // namespace platform
