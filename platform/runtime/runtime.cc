/*
 * Runs each Runtime operation inside guarded(). guarded() catches Failure and bad_alloc and passes
 * them to the ErrorHandler with the caller's source location; when the handler returns, the
 * operation ends without finishing its work. Both work areas share one IndexMemo. TableFiles is
 * handed the areas, and RecordTransfer carries out copy, append, import and export.
 */
#include "platform/runtime/runtime.h"

#include <new>
#include <utility>
#include <vector>

#include "platform/core/folder.h"
#include "platform/core/xstring.h"
#include "platform/runtime/first_failure.h"
#include "platform/tables/structure.h"

namespace platform {

// Members are built in their declaration order. built_indexes_ comes before areas_, areas_ before
// files_, and files_ before transfer_, so each one receives references to members that already
// exist.
Runtime::Runtime(Console& console, FileSystem& fs, size_t index_memory, Clock today)
    : console_(console),
      fs_(fs),
      handler_(console),
      built_indexes_(fs),
      areas_{WorkArea(fs, built_indexes_, index_memory), WorkArea(fs, built_indexes_, index_memory)},
      files_(fs, built_indexes_, std::move(today), areas_),
      transfer_(fs, files_, handler_) {}

// Teardown closes quietly, since no report can be answered at that point.
Runtime::~Runtime() { close_all_quietly(); }

void Runtime::report(const Failure& failure, const Where& at) { handler_.report(failure, at); }

template <class Body>
void Runtime::guarded(const Where& at, Body&& body) {
  // Only Failure and bad_alloc are caught. Any other exception leaves the operation unreported.
  try {
    body();
  } catch (const Failure& failure) {
    report(failure, at);
  } catch (const std::bad_alloc&) {
    // Memory that cannot be had fails the operation like any other cause.
    report(memory_failure(), at);
  }
}

DbfTable& Runtime::need_table() {
  // The area's number goes into the message, for example "Work area 2 not in use".
  if (!area().table())
    throw database_failure("Work area " + std::to_string(selected_) + " not in use");
  return *area().table();
}

int Runtime::need_field(std::string_view name) {
  need_table();
  // need_table runs first, so a missing table is reported before any field lookup.
  return area().field_index(name);
}

int Runtime::need_field(std::string_view name, char type) {
  int field = need_field(name);
  const FieldDef& def = area().table()->fields()[field];
  // For example, replacing a C field NAME with a number fails with "Data type error;field NAME".
  if (def.type != type) throw database_failure("Data type error;field " + def.name);
  return field;
}

// ---- work areas ----

void Runtime::select(int area_number, Where at) {
  guarded(at, [&] {
    // Only areas 1 and 2 exist; on failure, selected_ keeps its old value.
    if (area_number < 1 || area_number > static_cast<int>(areas_.size()))
      throw database_failure("Work area " + std::to_string(area_number) + " does not exist");
    selected_ = area_number;
  });
}

void Runtime::use(const std::string& table, Where at) {
  guarded(at, [&] {
    // The old table is closed before the new one opens, so a failed open leaves the area empty.
    area().close(files_);
    area().hold(files_.open(table));
  });
}

void Runtime::close(Where at) {
  guarded(at, [&] { area().close(files_); });
}

void Runtime::close_all(Where at) {
  guarded(at, [&] {
    FirstFailure failure;  // every area is closed; the first failure is reported
    // Each area's close runs even when an earlier close threw.
    for (WorkArea& a : areas_) failure.run([&] { a.close(files_); });
    failure.rethrow();
  });
}

void Runtime::close_all_quietly() noexcept {
  // Quiet closing reports nothing, which is why the destructor can call it.
  for (WorkArea& a : areas_) a.close_quietly(files_);
}

// ---- moving ----

void Runtime::go_top(Where at) {
  guarded(at, [&] {
    need_table();
    area().top();
  });
}

void Runtime::skip(Where at) {
  guarded(at, [&] {
    need_table();
    area().next();
  });
}

bool Runtime::eof() const { return area().eof(); }

// These readers are not guarded: an empty area answers 0 or false with no report.
uint32_t Runtime::recno() const { return area().table() ? area().table()->recno() : 0; }
uint32_t Runtime::record_count() const { return area().table() ? area().table()->record_count() : 0; }
bool Runtime::deleted() const { return area().table() && area().table()->deleted(); }

// ---- fields ----

FieldValue Runtime::field(std::string_view name, Where at) {
  FieldValue result;
  // When the failure is reported and ignored, the result stays an empty FieldValue.
  guarded(at, [&] { result = area().value(need_field(name)); });
  return result;
}

double Runtime::value(std::string_view name, Where at) {
  double result = 0;
  // When the failure is reported and ignored, the result stays 0.
  guarded(at, [&] { result = val(need_table().field(need_field(name))); });
  return result;
}

void Runtime::append_blank(Where at) {
  guarded(at, [&] {
    need_table();
    area().append();
  });
}

void Runtime::replace(std::string_view name, std::string_view text, Where at) {
  guarded(at, [&] {
    int field = need_field(name, 'C');
    // With recno 0 there is no record to change, so the call does nothing and reports nothing.
    if (area().table()->recno() == 0) return;
    area().put(field, text, handler_, at);
  });
}

void Runtime::replace(std::string_view name, double number, Where at) {
  guarded(at, [&] {
    int field = need_field(name, 'N');
    if (area().table()->recno() == 0) return;
    area().put(field, number, handler_, at);
  });
}

// ---- deleting ----

void Runtime::mark_deleted(Where at) {
  guarded(at, [&] {
    DbfTable& table = need_table();
    // With recno 0 the call marks nothing and reports nothing.
    if (table.recno() != 0) table.set_deleted(true);
  });
}

void Runtime::mark_all_deleted(Where at) {
  // A condition that always holds marks every record the walk reaches.
  mark_for([] { return true; }, at);
}

void Runtime::mark_for(const std::function<bool()>& condition, Where at) {
  guarded(at, [&] {
    need_table();
    WorkArea& a = area();
    // eof() here reads the selected area, the same one that the condition's calls to field() read.
    for (a.top(); !eof(); a.next()) {
      if (condition()) a.table()->set_deleted(true);
    }
  });
}

void Runtime::pack(Where at) {
  guarded(at, [&] {
    need_table();
    area().pack();
  });
}

// ---- files ----

void Runtime::erase(const std::string& file, Where) { files_.erase(file); }

bool Runtime::file_exists(const std::string& file) { return folder::exists(fs_, file); }

// ---- structure records ----

void Runtime::create_structure_table(const std::string& table, Where at) {
  guarded(at, [&] {
    WorkArea& a = area();
    a.close(files_);
    std::unique_ptr<DbfTable> created = files_.create(table, structure_fields());
    files_.publish(*created, table);
    // The new table becomes the selected area's table, just as after use().
    a.hold(std::move(created));
  });
}

void Runtime::create_from_structure(const std::string& table, const std::string& structure, Where at) {
  guarded(at, [&] {
    WorkArea& a = area();
    std::string structure_name = folder::with_default_extension(structure, kTableExtension);
    // Stems are compared ignoring case, so a structure table already open here is read as it is
    // rather than reopened.
    bool open_here = a.table() && equal_ignoring_case(folder::stem(a.table()->path()), folder::stem(structure_name));
    if (!open_here) {
      a.close(files_);
      a.hold(files_.open(structure));
    }
    std::vector<FieldDef> fields;
    FirstFailure failure;  // the structure table is closed whatever its records hold
    // The field list is read before the close on the next line, which runs even when the read
    // fails.
    failure.run([&] { fields = fields_from_structure(*a.table()); });
    failure.run([&] { a.close(files_); });
    failure.rethrow();
    // The new table is created only after the structure table is closed, so a failure in either
    // step creates nothing.
    std::unique_ptr<DbfTable> created = files_.create(table, fields);
    files_.publish(*created, table);
    a.hold(std::move(created));
  });
}

void Runtime::write_structure(const std::string& table, Where at) {
  guarded(at, [&] {
    // The current table stays open and unchanged. The target is published and closed, and never
    // held by the area.
    std::vector<FieldDef> fields = need_table().fields();
    std::unique_ptr<DbfTable> target = files_.create(table, structure_fields());
    platform::write_structure(fields, *target);
    files_.publish(*target, table);
    files_.close(target);
  });
}

// ---- indexes ----

void Runtime::index_on(std::string_view key, const std::string& file, Where at) {
  guarded(at, [&] {
    need_table();
    // The work area decides whether to open an index the memo knows or to build one.
    area().index_on(key, file);
  });
}

void Runtime::seek(std::string_view value, Where at) {
  guarded(at, [&] {
    need_table();
    // The result is read afterwards through found().
    area().seek(value);
  });
}

bool Runtime::found() const { return area().found(); }

// ---- copying ----

void Runtime::copy_to(const std::string& table, Where at) {
  guarded(at, [&] {
    need_table();
    // need_table runs first because each transfer dereferences the area's table without checking
    // it.
    transfer_.copy_to(area(), table);
  });
}

void Runtime::append_from(const std::string& table, Where at) {
  guarded(at, [&] {
    need_table();
    // `at` is passed on so that overflow reports made during the append name the caller's line.
    transfer_.append_from(area(), table, at);
  });
}

void Runtime::import_text(const std::string& file, Where at) {
  guarded(at, [&] {
    need_table();
    transfer_.import_text(area(), file);
  });
}

void Runtime::export_text(const std::string& file, Where at) {
  guarded(at, [&] {
    need_table();
    transfer_.export_text(area(), file);
  });
}

}  // namespace platform
