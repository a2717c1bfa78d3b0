// The process: picks the console, runs the start procedure, ends with its exit code.

#include "app/lexomat.h"
#include "platform/process.h"
#include "platform/runtime.h"

int main() {
  platform::Process process;
  platform::Runtime rt(process.console());
  return process.run([&] { app::lexomat(rt); }, [&] { rt.close_all_quietly(); });
}
