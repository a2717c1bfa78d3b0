#pragma once
// Every operation the procedures call, on two work areas. Each takes the caller's
// source location; a failure inside it goes to the error handler, which names that
// procedure and line, and on ignore the operation returns without its work.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <source_location>
#include <string>
#include <string_view>

#include "platform/console/console.h"
#include "platform/core/file_system.h"
#include "platform/index/index_file.h"
#include "platform/runtime/error_handler.h"
#include "platform/runtime/field_value.h"
#include "platform/runtime/index_memo.h"
#include "platform/runtime/record_transfer.h"
#include "platform/runtime/table_files.h"
#include "platform/runtime/work_area.h"
#include "platform/tables/clock.h"
#include "platform/tables/dbf_table.h"

namespace platform {

class Runtime {
 public:
  using Where = std::source_location;

  // Works on the files of the current folder through `fs` (for a run of the program,
  // an ExclusiveFolder). Tables are dated by `today`.
  Runtime(Console& console, FileSystem& fs, size_t index_memory = kDefaultIndexMemory, Clock today = system_today);
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;
  ~Runtime();

  Console& console() { return console_; }

  // Work areas 1 and 2; area 1 is selected at the start.
  void select(int area, Where at = Where::current());
  int selected() const { return selected_; }

  // Opens a table (".dbf" added to a name without extension) in the selected area,
  // closing what the area held; the first record is current.
  void use(const std::string& table, Where at = Where::current());
  void close(Where at = Where::current());  // the selected area's table with its index
  // Closes every table with its index; all data is written.
  void close_all(Where at = Where::current());
  // The same at the end of the process, when no report can be answered any more.
  void close_all_quietly() noexcept;

  // Moving in the area's order: the open index, else physical.
  void go_top(Where at = Where::current());
  void skip(Where at = Where::current());
  bool eof() const;

  // A field of the current record as stored, blank at the end of the table.
  FieldValue field(std::string_view name, Where at = Where::current());
  // The numeric value of a field by the number-reading rule (blank is 0).
  double value(std::string_view name, Where at = Where::current());

  void append_blank(Where at = Where::current());
  // A character value is padded or cut to the width (error 205 before a cut that loses
  // non-blanks; the cut value is stored).
  void replace(std::string_view name, std::string_view text, Where at = Where::current());
  // A number is rounded to the decimals and right-aligned (error 205 and blanks when too wide).
  void replace(std::string_view name, double number, Where at = Where::current());

  void mark_deleted(Where at = Where::current());  // the current record
  void mark_all_deleted(Where at = Where::current());
  // Walks from the first record to the end in the area's order, marking each record
  // for which `condition` holds; the condition reads fields through field().
  void mark_for(const std::function<bool()>& condition, Where at = Where::current());
  // Removes the marked records; the open index is rebuilt. Then the first record is current.
  void pack(Where at = Where::current());

  // Behaves like rm -f, names matched regardless of case; a file open in this program
  // is passed over too.
  void erase(const std::string& file, Where at = Where::current());
  bool file_exists(const std::string& file);

  // Structure records.
  void create_structure_table(const std::string& table, Where at = Where::current());
  void create_from_structure(const std::string& table, const std::string& structure,
                             Where at = Where::current());
  void write_structure(const std::string& table, Where at = Where::current());

  // Index files (".lxi" added): `key` is a field name, or "-" and a numeric field name.
  // An index this run built with the same key from the table as it still is, into a
  // file nothing has touched since, is opened rather than built again.
  void index_on(std::string_view key, const std::string& file, Where at = Where::current());
  void seek(std::string_view value, Where at = Where::current());
  bool found() const;

  // Copies the records, in the area's order, to a new table of the same fields.
  void copy_to(const std::string& table, Where at = Where::current());
  // Appends the records of another table, fields matched by name.
  void append_from(const std::string& table, Where at = Where::current());
  // Fixed-column text (".txt" added to a name without extension).
  void import_text(const std::string& file, Where at = Where::current());
  void export_text(const std::string& file, Where at = Where::current());

  // For tests and checks.
  uint32_t recno() const;
  uint32_t record_count() const;
  bool deleted() const;

 private:
  WorkArea& area() { return areas_[selected_ - 1]; }
  const WorkArea& area() const { return areas_[selected_ - 1]; }
  template <class Body>
  void guarded(const Where& at, Body&& body);

  DbfTable& need_table();
  int need_field(std::string_view name);
  // The same, and a data type error when the field is not of `type` ('C' or 'N').
  int need_field(std::string_view name, char type);
  void report(const Failure& failure, const Where& at);

  Console& console_;
  FileSystem& fs_;
  ErrorHandler handler_;
  IndexMemo built_indexes_;
  std::array<WorkArea, 2> areas_;
  TableFiles files_;
  RecordTransfer transfer_;
  int selected_ = 1;
};

}  // namespace platform
