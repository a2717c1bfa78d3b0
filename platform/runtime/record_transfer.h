#pragma once
// Records moved between a work area and other files: copied to a new table, appended
// from another table, imported from fixed-column text and exported to it.

#include <source_location>
#include <string>

#include "platform/core/file_system.h"
#include "platform/runtime/error_handler.h"
#include "platform/runtime/table_files.h"
#include "platform/runtime/work_area.h"

namespace platform {

class RecordTransfer {
 public:
  // Tables come and go through `files`; values that do not fit go to `handler`.
  RecordTransfer(FileSystem& fs, TableFiles& files, ErrorHandler& handler);
  RecordTransfer(const RecordTransfer&) = delete;
  RecordTransfer& operator=(const RecordTransfer&) = delete;

  // Each needs a table in `area`.
  // Copies the records, in the area's order, to a new table of the same fields; the
  // area stays on the record it was on.
  void copy_to(WorkArea& area, const std::string& table);
  // Appends the records of another table, fields matched by name and type; a value
  // that does not fit is reported as the caller's at `at`.
  void append_from(WorkArea& area, const std::string& table, const std::source_location& at);
  // Fixed-column text (".txt" added to a name without extension), a line a record.
  void import_text(WorkArea& area, const std::string& file);
  void export_text(WorkArea& area, const std::string& file);

 private:
  FileSystem& fs_;
  TableFiles& files_;
  ErrorHandler& handler_;
};

}  // namespace platform
