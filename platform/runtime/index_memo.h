#pragma once
// The index files this run has built, so that an index asked for again over a table
// that has not changed since is opened rather than built a second time. The tables
// tell their own changes; the memo hears of every table object that closes. A table
// object is known by its serial, never by its address: one dropped without closing
// may leave its place in memory to another.

#include <map>
#include <string>

#include "platform/core/file_system.h"
#include "platform/index/index_key.h"
#include "platform/tables/dbf_table.h"

namespace platform {

class IndexMemo {
 public:
  explicit IndexMemo(FileSystem& fs) : fs_(fs) {}

  // Call right after a build of `index_path` from `table`, whose changes are written.
  void remember(const std::string& index_path, const IndexKey& key, const DbfTable& table);
  // True when `index_path` was built here with `key` from the file `table` has open,
  // nothing has changed that file or the index since, and opening the index gives
  // what a new build would write.
  bool current(const std::string& index_path, const IndexKey& key, const DbfTable& table) const;
  // Call before any table object closes: what it changed spoils the indexes of its file.
  void closing(const DbfTable& table);

 private:
  struct Built {
    IndexKey key;
    uint64_t builder;          // the serial of the table object that built it; 0 once it closed
    uint64_t builder_changes;  // its count at the build
    FileStatus table;
    FileStatus index;
  };
  bool state_of(const std::string& path, FileStatus& status) const;

  FileSystem& fs_;
  std::map<std::string, Built> built_;
};

}  // namespace platform
