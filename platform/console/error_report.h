#pragma once
// What the error handler shows for a failed operation, and the user's answer.

#include <string>

#include "platform/core/failure.h"

namespace platform {

struct ErrorReport {
  ErrorKind kind;
  int number;
  std::string procedure;    // the calling procedure, e.g. "lexomat"
  int line;                 // its source line
  std::string description;  // ';' separates the lines of a long description
};

enum class ErrorChoice { kAbort, kIgnore };

}  // namespace platform
