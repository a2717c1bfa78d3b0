#pragma once
// Tables and index files are created, replaced and erased only as tables: a file that
// does not open as one is the user's own and stays as it is, and a file open in this
// program is neither replaced nor erased. Every table object closes here.

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/core/file_system.h"
#include "platform/runtime/index_memo.h"
#include "platform/runtime/work_area.h"
#include "platform/tables/clock.h"
#include "platform/tables/dbf_table.h"

namespace platform {

class TableFiles {
 public:
  // Tables are dated by `today`; what `areas` hold counts as open.
  TableFiles(FileSystem& fs, IndexMemo& built_indexes, Clock today, std::span<const WorkArea> areas);
  TableFiles(const TableFiles&) = delete;
  TableFiles& operator=(const TableFiles&) = delete;

  // Opens a table that no area holds; ".dbf" added to a name without extension.
  std::unique_ptr<DbfTable> open(const std::string& table);
  // A new table, not yet in place: publish() puts it there, replacing the old one.
  std::unique_ptr<DbfTable> create(const std::string& table, const std::vector<FieldDef>& fields);
  void publish(DbfTable& table, const std::string& name);
  // Closes and lets go of the table, once the index memo has heard of its changes.
  void close(std::unique_ptr<DbfTable>& table);
  // Behaves like rm -f, names matched regardless of case; a file open in this program
  // is passed over too.
  void erase(const std::string& file);

 private:
  bool is_open(const std::string& path);
  bool opens_as_table(const std::string& path);

  FileSystem& fs_;
  IndexMemo& built_indexes_;
  Clock today_;
  std::span<const WorkArea> areas_;
};

}  // namespace platform
