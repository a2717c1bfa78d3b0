/*
 * For each index path, remembers the key, the building table object's serial and change count, and
 * the file statuses of the table and the index at build time. current() checks all of these
 * against the present state. closing() drops entries whose table file was changed by the object
 * that closes. Entries are keyed by index path, so remembering a rebuild replaces the old entry.
 */
#include "platform/runtime/index_memo.h"

#include <iterator>

namespace platform {

bool IndexMemo::state_of(const std::string& path, FileStatus& status) const {
  // A missing path, or anything other than a regular file, counts as unknown.
  return fs_.status(path, status) == 0 && status.type == FileStatus::Type::kRegular;
}

void IndexMemo::remember(const std::string& index_path, const IndexKey& key, const DbfTable& table) {
  Built built{key, table.serial(), table.changes(), {}, {}};
  // The build is remembered only when the table's file is still the one the object has open and
  // both files can be read. Otherwise any older entry for that path is dropped, so it can no
  // longer answer current().
  bool known = state_of(table.path(), built.table) && built.table.same_file(table.file_status()) &&
               state_of(index_path, built.index);
  if (known) {
    built_[index_path] = built;
  } else {
    built_.erase(index_path);
  }
}

bool IndexMemo::current(const std::string& index_path, const IndexKey& key, const DbfTable& table) const {
  auto it = built_.find(index_path);
  if (it == built_.end()) return false;
  const Built& built = it->second;
  // While the builder is the asking object, its count must still equal the count at build. Any
  // other object passes only once the builder has closed and the asker itself has made no changes.
  bool unchanged = built.builder == table.serial() ? table.changes() == built.builder_changes
                                                  : built.builder == 0 && table.changes() == 0;
  FileStatus table_now, index_now;
  return unchanged && built.key == key && built.table.same_file(table.file_status()) &&
         state_of(table.path(), table_now) && table_now == built.table && state_of(index_path, index_now) &&
         index_now == built.index;
}

void IndexMemo::closing(const DbfTable& table) {
  for (auto it = built_.begin(); it != built_.end();) {
    Built& built = it->second;
    bool spoilt = false;
    // Once the builder closes, its serial is set to 0, so every later object on the same file is
    // judged by its own change count alone.
    if (built.builder == table.serial()) {
      spoilt = table.changes() != built.builder_changes;
      built.builder = 0;
    } else if (built.table.same_file(table.file_status())) {
      spoilt = table.changes() != 0;
    }
    // erase hands back the next entry, which keeps the walk valid.
    it = spoilt ? built_.erase(it) : std::next(it);
  }
}

}  // namespace platform
