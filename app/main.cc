// The process: picks the console, runs the start procedure on the files of the
// current folder, ends with its exit code.

#include "app/lexomat.h"
#include "platform/core/disk_file_system.h"
#include "platform/runtime/exclusive_folder.h"
#include "platform/runtime/process.h"
#include "platform/runtime/runtime.h"

int main() {
  platform::Process process;
  // One run at a time works in the folder, from its first file operation to its end.
  platform::ExclusiveFolder folder(platform::disk_file_system(), process.console());
  // Index builds spill to disk beyond 24 MiB, so that a run stays small at any size.
  platform::Runtime rt(process.console(), folder, size_t{24} << 20);
  return process.run([&] { app::lexomat(rt); },
                     [&] {
                       rt.close_all_quietly();
                       folder.release();
                     });
}
