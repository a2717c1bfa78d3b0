#pragma once
// A body run in a child process of its own, so that a crash or a run without end is a
// finding like any other, and several bodies go side by side.

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

namespace testing_support {

class ChildRun {
 public:
  // Forks and runs `body` in the child, which is ended after `seconds`. The child
  // leaves by _exit: nothing of the parent's (its tests, its exit handlers) runs twice.
  ChildRun(const std::function<std::vector<std::string>()>& body, unsigned seconds);
  ChildRun(const ChildRun&) = delete;
  ChildRun& operator=(const ChildRun&) = delete;

  // Waits for the child: the lines its body returned, and a line for a crash or for a
  // child that did not end in time.
  std::vector<std::string> finish();

 private:
  [[noreturn]] static void send(int to_parent, const std::function<std::vector<std::string>()>& body);

  unsigned seconds_;
  pid_t pid_ = -1;
  int from_child_ = -1;
};

}  // namespace testing_support
