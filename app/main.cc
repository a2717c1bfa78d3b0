// The process: picks the console, runs the start procedure, ends with its exit code.

#include "app/lexomat.h"
#include "platform/runtime/process.h"
#include "platform/runtime/runtime.h"

int main() {
  platform::Process process;
  // Index builds spill to disk beyond 24 MiB, so that a run stays small at any size.
  platform::Runtime rt(process.console(), size_t{24} << 20);
  return process.run([&] { app::lexomat(rt); }, [&] { rt.close_all_quietly(); });
}
