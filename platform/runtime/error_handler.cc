/*
 * Turns a Failure and its source location into an ErrorReport for the console, and throws
 * RunAborted when the user aborts.
 */
#include "platform/runtime/error_handler.h"

namespace platform {

std::string procedure_name(const std::source_location& at) {
  std::string name = at.function_name();
  auto paren = name.find('(');
  // Drops the parameter list.
  if (paren != std::string::npos) name.erase(paren);
  auto start = name.find_last_of(": ");
  // Keeps what follows the last ':' or blank, which drops namespaces and the return type.
  if (start != std::string::npos) name.erase(0, start + 1);
  return name;
}

void ErrorHandler::report(const Failure& failure, const std::source_location& at) {
  ErrorReport report{failure.kind(), failure.number(), procedure_name(at), static_cast<int>(at.line()),
                     failure.description()};
  if (console_.ask_error(report) == ErrorChoice::kAbort) throw RunAborted();
}

}  // namespace platform
