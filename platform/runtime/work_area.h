#pragma once
// A work area: the table it holds, its current record, and the order it walks in,
// physical or by the open index, which follows every change the area makes.

#include <cstdint>
#include <memory>
#include <source_location>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/core/file_system.h"
#include "platform/index/index_file.h"
#include "platform/runtime/error_handler.h"
#include "platform/runtime/field_value.h"
#include "platform/runtime/index_memo.h"
#include "platform/tables/dbf_table.h"

namespace platform {

class TableFiles;

class WorkArea {
 public:
  // Index builds use `index_memory` and tell `built_indexes` what they built.
  WorkArea(FileSystem& fs, IndexMemo& built_indexes, size_t index_memory);
  WorkArea(const WorkArea&) = delete;
  WorkArea& operator=(const WorkArea&) = delete;

  // The table held; null while the area is not in use. The operations below, but
  // close() and eof(), need one.
  DbfTable* table() const { return table_.get(); }
  // The area holds `table` from now on; it must have been closed before.
  void hold(std::unique_ptr<DbfTable> table);
  // Closes the index and then the table (through `files`), each even when the other
  // fails; then throws the first failure.
  void close(TableFiles& files);
  // The same where nothing can be reported any more: what fails is let go.
  void close_quietly(TableFiles& files) noexcept;
  // Whether the table or the index open here is the file of `status`.
  bool holds_file(const FileStatus& status) const;

  // Moving in the area's order: the open index, else physical.
  void top();
  void next();
  bool eof() const { return !table_ || table_->recno() == 0; }
  // Back on record `recno` after a walk; the index finds its place again when asked.
  void return_to(uint32_t recno);
  void append();

  // The field named, trailing blanks ignored; run-time Failure 1003 when there is none.
  int field_index(std::string_view name);
  // The field of the current record as stored; see FieldValue.
  FieldValue value(int field);
  // Stores at most the field's width, padded with blanks, and keeps the index in step.
  // Past the end it stores nothing.
  void store(int field, std::string_view bytes);
  // A value fitted to the field, then stored. What the fit loses is reported first:
  // when the user ignores the report, what fits is stored.
  void put(int field, std::string_view text, ErrorHandler& handler, const std::source_location& at);
  void put(int field, double number, ErrorHandler& handler, const std::source_location& at);

  // Orders the area by `key` (a field name, or "-" and a numeric field name) in the
  // index file `file` (".lxi" added), then goes to the first record.
  void index_on(std::string_view key, const std::string& file);
  void seek(std::string_view value);
  bool found() const { return found_; }
  // Packs the table and builds its open index again; then the first record is current.
  void pack();

 private:
  // The last value read of a field, kept while the record stays as it was.
  struct CachedValue {
    std::shared_ptr<std::string> bytes;
    uint32_t recno = 0;
    uint64_t changes = 0;
  };

  void land(uint32_t recno) { table_->go_to(recno); }
  std::string key_of();  // may read the record from the file
  void build_index(const std::string& path);

  FileSystem& fs_;
  IndexMemo& built_indexes_;
  size_t index_memory_;
  std::unique_ptr<DbfTable> table_;
  std::unique_ptr<IndexFile> index_;
  std::string index_path_;
  IndexKey spec_;
  int key_field_ = -1;
  bool key_negated_ = false;
  bool cursor_valid_ = false;  // the index cursor stands on the current record
  bool found_ = false;
  std::vector<std::pair<std::string, int>> field_names_;  // names looked up in this table
  std::vector<CachedValue> values_;                        // by field
};

}  // namespace platform
