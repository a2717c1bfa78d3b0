#include "platform/core/failure.h"

#include <cstdio>
#include <cstdlib>

namespace platform {

void check_invariant(bool holds, const char* what) noexcept {
  if (holds) return;
  std::fprintf(stderr, "lexomat: internal fault: %s\n", what);
  // The handler of SIGABRT puts the terminal back and removes unfinished files.
  std::abort();
}

}  // namespace platform
