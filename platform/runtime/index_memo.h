#pragma once
// The index files this run has built, each with the state of its table and of the
// file at the time, so that an index asked for again over an unchanged table is
// opened rather than built a second time.

#include <map>
#include <string>

#include "platform/tables/change_counts.h"
#include "platform/tables/dbf_table.h"
#include "platform/index/index_file.h"

namespace platform {

class IndexMemo {
 public:
  // Call right after a build of `index_path` from `table`, whose changes are written.
  void remember(const std::string& index_path, const IndexKey& spec, const DbfTable& table);
  // True when `index_path` was built here with `spec` from this very table, neither
  // has changed since, and opening it gives what a new build would write.
  bool current(const std::string& index_path, const IndexKey& spec, const DbfTable& table) const;

 private:
  struct FileState {
    change_counts::FileId id;
    int64_t size = 0;
    int64_t modified_ns = 0;
    bool operator==(const FileState&) const = default;
  };
  struct Built {
    IndexKey spec;
    FileState table;
    uint64_t table_changes = 0;
    FileState index;
  };
  static bool state_of(const std::string& path, FileState& state);

  std::map<std::string, Built> built_;
};

}  // namespace platform
