#pragma once
// The one way a platform unit signals that an operation failed. Only the runtime
// turns a Failure into an error report; the procedures never see one.

#include <stdexcept>
#include <string>
#include <utility>

namespace platform {

enum class ErrorKind { kRunTime, kInputOutput };

class Failure : public std::runtime_error {
 public:
  Failure(ErrorKind kind, int number, std::string description)
      : std::runtime_error(description), kind_(kind), number_(number), description_(std::move(description)) {}

  ErrorKind kind() const { return kind_; }
  int number() const { return number_; }
  const std::string& description() const { return description_; }

 private:
  ErrorKind kind_;
  int number_;
  std::string description_;
};

// Error numbers the platform reports.
constexpr int kErrorOpen = 101;            // input/output: a file cannot be opened or created
constexpr int kErrorFieldOverflow = 205;   // run-time: a value does not fit its field
constexpr int kErrorDatabase = 901;        // run-time: a table cannot be created, opened or used
constexpr int kErrorNoVariable = 1003;     // run-time: a field named does not exist
constexpr int kErrorNoMemory = 5300;       // run-time: the memory an operation needs cannot be had
constexpr int kErrorReadWrite = 102;       // input/output: a read or a write of a file failed

// A condition that only a fault of the program itself can break, whatever the input:
// when it does not hold, the process says so and stops at once (abort), before a
// wrong value can reach a file. Stays on in every build.
void check_invariant(bool holds, const char* what) noexcept;

inline Failure io_failure(int number, const std::string& name) {
  return Failure(ErrorKind::kInputOutput, number, "file '" + name + "'");
}

// Run-time error 901: a table or index cannot be created, opened or used.
inline Failure database_failure(std::string description) {
  return Failure(ErrorKind::kRunTime, kErrorDatabase, std::move(description));
}

// Run-time error 5300: the memory an operation needs cannot be had; `what` it was for,
// when told, follows the wording.
inline Failure memory_failure(const std::string& what = {}) {
  return Failure(ErrorKind::kRunTime, kErrorNoMemory, what.empty() ? "Not enough memory" : "Not enough memory;" + what);
}

}  // namespace platform
