// The fixed-column text import over arbitrary bytes and read limits: every read stays
// within its limit, carries no NUL, and the reads never outgrow the file.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/scratch_folder.h"
#include "platform/core/disk_file_system.h"
#include "platform/core/failure.h"
#include "platform/tables/sdf_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  // The first two bytes pick the limit, from 0 (taken as 1) to 65535.
  size_t limit = data[0] | static_cast<size_t>(data[1]) << 8;
  std::string_view text(reinterpret_cast<const char*>(data) + 2, size - 2);
  std::string path = fuzzing::write_scratch("input.txt", text);

  platform::SdfReader reader(platform::disk_file_system(), path, "input.txt", limit);
  std::string read;
  size_t reads = 0;
  size_t total = 0;
  while (reader.next(read)) {
    ++reads;
    total += read.size();
    if (read.size() > std::max<size_t>(limit, 1)) std::abort();
    if (read.find('\0') != std::string::npos) std::abort();
    if (reads > text.size()) std::abort();  // each read takes at least one byte
  }
  if (total > text.size()) std::abort();
  return 0;
}
