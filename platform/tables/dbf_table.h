#pragma once
// One open table: its fields, a current record held in a buffer, appends, the
// deletion flag and packing. Positions are physical record numbers from 1; order by
// index belongs to the work area, not to the table.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/file_system.h"
#include "platform/tables/clock.h"
#include "platform/tables/dbf_layout.h"

namespace platform {

class DbfTable {
 public:
  // Opens an existing table for exclusive use, positioned on record 1 (past the end
  // when empty). A missing, foreign or corrupt file, or a link, is a Failure naming it.
  // The header, when written again, bears the day `today` tells; without a clock,
  // the day it had.
  static std::unique_ptr<DbfTable> open(FileSystem& fs, const std::string& path, Clock today = {});
  // Creates a table with no records, open, in a temporary file beside `path`: nothing
  // is at `path` until publish() or close(). Destroyed before, it leaves no file.
  // Every header it writes bears the day `today` tells at that moment.
  static std::unique_ptr<DbfTable> create(FileSystem& fs, const std::string& path, const std::vector<FieldDef>& fields,
                                          Clock today);

  DbfTable(const DbfTable&) = delete;
  DbfTable& operator=(const DbfTable&) = delete;
  // Closes, swallowing errors on the way (so call close() first); a created table
  // not yet published is discarded.
  ~DbfTable();

  const std::string& path() const;
  const std::vector<FieldDef>& fields() const;
  int field_index(std::string_view name) const;  // regardless of case; -1 when none
  uint32_t record_count() const;
  uint32_t record_length() const;
  // The file as it was opened, created or last packed: its device and inode tell it.
  const FileStatus& file_status() const;
  // How often this table object has changed its file: each append, change, mark, pack.
  uint64_t changes() const;
  // A number no other table object of this process has had or will have: it tells
  // this object from one that later takes its place in memory.
  uint64_t serial() const;

  // The current record, 1..record_count(), or 0 past the end, where every field
  // reads blank and the record is not deleted.
  uint32_t recno() const;
  void go_to(uint32_t recno);  // 0 or beyond the count: past the end
  // The stored bytes, full width, valid until the table moves or changes; reading
  // them may read the record from the file.
  std::string_view field(int index);
  // Exactly the field's width; needs a current record. The callers fit every value to
  // its field first, so other bytes are a fault of the program: it stops at once.
  void set_field(int index, std::string_view bytes);
  // Stores `text`, at most the field's width (as set_field), padded with blanks;
  // `text` may view the current record itself.
  void put_field(int index, std::string_view text);
  bool deleted();
  void set_deleted(bool deleted);

  void append_blank();  // a new blank record becomes current
  // Removes the records marked deleted; the others keep their order. Then past the end.
  void pack();
  // Writes the current record and the header (count, date) to disk.
  void flush();
  // Writes everything and puts a created table at its path, replacing whatever was
  // there (a link itself, never its target) in one step.
  void publish();
  // Writes everything, publishes a created table, and closes.
  void close();

 private:
  class Impl;
  explicit DbfTable(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
  uint64_t serial_;
};

}  // namespace platform
