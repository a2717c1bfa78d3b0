#include "platform/runtime/table_files.h"

#include <utility>

#include "platform/core/failure.h"
#include "platform/core/folder.h"
#include "platform/core/xstring.h"

namespace platform {
namespace {

// "already;open", broken between two lines of the report, is the program's own
// wording, kept as users know it.
Failure already_open(const std::string& name) {
  return database_failure("Database '" + folder::stem(name) + kTableExtension +
                          "' is already;open in current application");
}

}  // namespace

TableFiles::TableFiles(FileSystem& fs, IndexMemo& built_indexes, Clock today, std::span<const WorkArea> areas)
    : fs_(fs), built_indexes_(built_indexes), today_(std::move(today)), areas_(areas) {}

std::unique_ptr<DbfTable> TableFiles::open(const std::string& table) {
  std::string name = folder::with_default_extension(table, kTableExtension);
  auto path = folder::find(fs_, name);
  if (!path) throw io_failure(kErrorOpen, name);
  if (is_open(*path)) throw already_open(name);
  return DbfTable::open(fs_, *path, today_);
}

std::unique_ptr<DbfTable> TableFiles::create(const std::string& table, const std::vector<FieldDef>& fields) {
  std::string name = folder::with_default_extension(table, kTableExtension);
  for (const WorkArea& a : areas_) {
    if (a.table() && equal_ignoring_case(folder::stem(a.table()->path()), folder::stem(name))) throw already_open(name);
  }
  std::string path = name;
  if (auto old = folder::find(fs_, name)) {
    // A link is replaced itself, whatever it points to; a file only when it is a table.
    FileStatus status;
    bool link = fs_.status(*old, status) == 0 && status.type == FileStatus::Type::kLink;
    if (!link && !opens_as_table(*old))
      throw database_failure("Cannot create '" + name + "';database is already in use by others;or is an invalid database");
    path = *old;
  }
  return DbfTable::create(fs_, path, fields, today_);
}

void TableFiles::publish(DbfTable& table, const std::string& name) {
  try {
    table.publish();
  } catch (const Failure&) {
    FileStatus status;
    if (fs_.status(table.path(), status) != 0) throw;  // nothing there to replace
    throw database_failure("Cannot delete old '" + folder::with_default_extension(name, kTableExtension) +
                        "';probably insufficient permission");
  }
}

void TableFiles::close(std::unique_ptr<DbfTable>& table) {
  built_indexes_.closing(*table);
  std::unique_ptr<DbfTable> closing = std::move(table);
  closing->close();
}

void TableFiles::erase(const std::string& file) {
  auto path = folder::find(fs_, file);
  if (!path || is_open(*path)) return;
  std::string_view extension(kTableExtension);
  bool dbf = path->size() >= extension.size() &&
             equal_ignoring_case(std::string_view(*path).substr(path->size() - extension.size()), extension);
  if (dbf && !opens_as_table(*path)) return;
  fs_.remove(*path);
}

bool TableFiles::is_open(const std::string& path) {
  FileStatus status;
  if (fs_.status(path, status) != 0) return false;
  for (const WorkArea& a : areas_) {
    if (a.holds_file(status)) return true;
  }
  return false;
}

// Only a table is ever replaced or erased: a file that does not open as one is the
// user's own and stays as it is. An empty file holds nothing of anybody's.
bool TableFiles::opens_as_table(const std::string& path) {
  FileStatus status;
  if (fs_.status(path, status) == 0 && status.type == FileStatus::Type::kRegular && status.size == 0) return true;
  try {
    auto table = DbfTable::open(fs_, path, today_);
    close(table);
    return true;
  } catch (const Failure&) {
    return false;
  }
}

}  // namespace platform
