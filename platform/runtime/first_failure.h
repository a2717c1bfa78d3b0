#pragma once
// Steps that must all run, each even when one before it failed, such as closing
// every file of a set: the first failure is kept and thrown once they have run.

#include <optional>
#include <utility>

#include "platform/core/failure.h"

namespace platform {

class FirstFailure {
 public:
  // Runs `step`; a Failure it throws is kept when it is the first.
  template <class Step>
  void run(Step&& step) {
    try {
      std::forward<Step>(step)();
    } catch (const Failure& failure) {
      if (!first_) first_ = failure;
    }
  }
  // Throws the first failure, when there was one.
  void rethrow() const {
    if (first_) throw *first_;
  }

 private:
  std::optional<Failure> first_;
};

}  // namespace platform
