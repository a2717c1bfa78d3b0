#pragma once
// The work areas and every operation the procedures call. Each operation takes the
// caller's source location; a failure inside it goes to the error handler, which
// names that procedure and line, and on ignore the operation returns without its work.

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
#include "platform/tables/dbf_table.h"

namespace platform {

class Runtime {
 public:
  using Where = std::source_location;

  // Works on the files of the current folder through `fs`. Removes the temporary
  // files that runs killed before their end left there.
  Runtime(Console& console, FileSystem& fs, size_t index_memory = kDefaultIndexMemory);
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
  struct Area;
  Area& area() { return *areas_[selected_ - 1]; }
  const Area& area() const { return *areas_[selected_ - 1]; }
  template <class Body>
  void guarded(const Where& at, Body&& body);

  DbfTable& need_table();
  int need_field(std::string_view name);
  void close_area(Area& a);
  void open_in_area(Area& a, const std::string& table);
  // A new table, not yet in place: publish_table() puts it there, replacing the old one.
  std::unique_ptr<DbfTable> create_table(const std::string& table, const std::vector<FieldDef>& fields);
  void publish_table(DbfTable& table, const std::string& name);
  // Every table object closes here, so that the index memo hears of its changes.
  void close_table(std::unique_ptr<DbfTable>& table);
  // Opens a table that no area holds; ".dbf" added to a name without extension.
  std::unique_ptr<DbfTable> open_table(const std::string& table);
  bool is_open(const std::string& path);
  bool opens_as_table(const std::string& path);
  // Stores at most the field's width, padded with blanks, and keeps the open index in step.
  void store(Area& a, int field, std::string_view bytes);
  // A value fitted to the field, reported when something is lost, then stored.
  void put_character(Area& a, int field, std::string_view text, const Where& at);
  void put_number(Area& a, int field, double number, const Where& at);
  std::string key_of(Area& a);  // may read the record from the file
  void build_index(Area& a, const std::string& path);
  void land(Area& a, uint32_t recno);
  void top(Area& a);
  void next(Area& a);
  void append(Area& a);
  void report(const Failure& failure, const Where& at);

  Console& console_;
  FileSystem& fs_;
  ErrorHandler handler_;
  size_t index_memory_;
  IndexMemo built_indexes_;
  std::array<std::unique_ptr<Area>, 2> areas_;
  int selected_ = 1;
};

}  // namespace platform
