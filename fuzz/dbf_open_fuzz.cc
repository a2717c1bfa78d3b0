// Opening a foreign or corrupt table: either a Failure, or a table whose every record
// and field can be read, and which packs to one record fewer after one is marked.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "fuzz/scratch_folder.h"
#include "platform/core/disk_file_system.h"
#include "platform/tables/dbf_table.h"
#include "platform/core/failure.h"

namespace {

// Keeps a run quick: a header may promise millions of tiny records.
constexpr uint32_t kMaxWalked = 4096;

void walk(platform::DbfTable& table) {
  uint32_t count = std::min(table.record_count(), kMaxWalked);
  uint64_t widths = 0;
  for (const platform::FieldDef& f : table.fields()) widths += static_cast<uint64_t>(f.width);
  if (widths + 1 != table.record_length()) std::abort();
  for (uint32_t recno = 1; recno <= count; ++recno) {
    table.go_to(recno);
    if (table.recno() != recno) std::abort();
    (void)table.deleted();
    for (size_t f = 0; f < table.fields().size(); ++f) {
      if (table.field(static_cast<int>(f)).size() != static_cast<size_t>(table.fields()[f].width)) std::abort();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string path = fuzzing::write_scratch("input.dbf", std::string_view(reinterpret_cast<const char*>(data), size));
  uint32_t count = 0;
  try {
    std::unique_ptr<platform::DbfTable> table = platform::DbfTable::open(platform::disk_file_system(), path);
    walk(*table);
    count = table->record_count();
    if (count == 0 || count > kMaxWalked) return 0;
    for (uint32_t recno = 1; recno <= count; ++recno) {
      table->go_to(recno);
      table->set_deleted(recno == 1);
    }
    table->pack();
    table->close();
  } catch (const platform::Failure&) {
    return 0;
  }
  // What pack wrote must open as a table with the other records.
  std::unique_ptr<platform::DbfTable> packed = platform::DbfTable::open(platform::disk_file_system(), path);
  if (packed->record_count() != count - 1) std::abort();
  walk(*packed);
  packed->close();
  return 0;
}
