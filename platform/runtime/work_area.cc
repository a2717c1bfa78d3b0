/*
 * Runs the operations of one work area over the DbfTable it holds and, once index_on has run, over
 * an IndexFile ordered by one field. Every move goes through land(), which only sets the table's
 * current record. cursor_valid_ tells whether the index cursor also stands there, and next() puts
 * the cursor back by key when it does not. store() and append() update the index entry of the
 * current record, so the index follows each change made here. Field lookups and field values are
 * cached per area, the values by record number and the table's change count.
 */
#include "platform/runtime/work_area.h"

#include "platform/core/failure.h"
#include "platform/core/folder.h"
#include "platform/core/xstring.h"
#include "platform/runtime/first_failure.h"
#include "platform/runtime/fitted_value.h"
#include "platform/runtime/table_files.h"

namespace platform {

// Nothing is held yet: hold() gives the area its table, and index_memory is only passed on to
// index builds and opens.
WorkArea::WorkArea(FileSystem& fs, IndexMemo& built_indexes, size_t index_memory)
    : fs_(fs), built_indexes_(built_indexes), index_memory_(index_memory) {}

void WorkArea::hold(std::unique_ptr<DbfTable> table) { table_ = std::move(table); }

void WorkArea::close(TableFiles& files) {
  // FirstFailure keeps the failure of the index close so the table is still closed, and rethrow()
  // raises the first failure only after all cached state below is reset.
  FirstFailure failure;
  if (index_) {
    failure.run([&] { index_->close(); });
    // The index is let go even when its close failed, so a later close does not try it again.
    index_.reset();
  }
  if (table_) {
    // files.close moves the table out of table_ after telling the index memo, so the reset below
    // matters only when that step fails before the move.
    failure.run([&] { files.close(table_); });
    table_.reset();
  }
  // The cached lookups and values belong to the table just closed; kept, they would hand stale
  // field numbers and bytes to the next table held.
  key_field_ = -1;
  found_ = false;
  cursor_valid_ = false;
  field_names_.clear();
  values_.clear();
  failure.rethrow();
}

void WorkArea::close_quietly(TableFiles& files) noexcept {
  try {
    close(files);
  } catch (...) {
    // A failing close may leave either pointer set; resetting both drops those objects without
    // reporting anything.
    index_.reset();
    table_.reset();
  }
}

bool WorkArea::holds_file(const FileStatus& status) const {
  // The table is compared by its own status; the index by asking the file system for the status of
  // index_path_ now, and a path that no longer resolves counts as not held.
  if (table_ && status.same_file(table_->file_status())) return true;
  FileStatus index;
  return index_ && fs_.status(index_path_, index) == 0 && status.same_file(index);
}

// ---- moving ----

void WorkArea::top() {
  found_ = false;
  if (index_) {
    // The cursor now stands on the index's first entry, so next() can step from it without
    // locating.
    land(index_->first());
    cursor_valid_ = true;
  } else {
    // Physical order: record 1, or 0 when the table is empty, which eof() reads as past the end.
    land(table_->record_count() > 0 ? 1 : 0);
  }
}

void WorkArea::next() {
  found_ = false;
  uint32_t recno = table_->recno();
  // Already past the end, the area stays there.
  if (recno == 0) return;
  if (index_) {
    // After return_to() or a change to the key the cursor may stand elsewhere; locate() puts it
    // back on the entry of this key and record number before stepping.
    if (!cursor_valid_) index_->locate(key_of(), recno);
    land(index_->next());
    cursor_valid_ = true;
  } else {
    // For a table of 4 records, record 4 goes to 0, the end.
    land(recno < table_->record_count() ? recno + 1 : 0);
  }
}

void WorkArea::return_to(uint32_t recno) {
  land(recno);
  // land() moves only the table, so the index cursor no longer matches and next() must locate it.
  cursor_valid_ = false;
}

void WorkArea::append() {
  table_->append_blank();
  // The new record's key is read from the current record after append_blank and inserted under its
  // number; the cursor is not trusted after the insert.
  if (index_) {
    index_->insert(key_of(), table_->recno());
    cursor_valid_ = false;
  }
}

// ---- fields ----

int WorkArea::field_index(std::string_view name) {
  // Names are remembered as asked for, trailing blanks included, so "NAME" and "NAME  " each get
  // an entry of their own.
  for (const auto& [seen, index] : field_names_) {
    if (seen == name) return index;
  }
  std::string_view trimmed = name;
  while (!trimmed.empty() && trimmed.back() == ' ') trimmed.remove_suffix(1);
  int index = table_->field_index(trimmed);
  // The message carries the name as given, blanks and all.
  if (index < 0) throw Failure(ErrorKind::kRunTime, kErrorNoVariable, "Variable does not exist;" + std::string(name));
  field_names_.emplace_back(name, index);
  return index;
}

FieldValue WorkArea::value(int field) {
  DbfTable& table = *table_;
  // Sized to the table's field count on first use; close() clears it for the next table.
  if (values_.size() <= static_cast<size_t>(field)) values_.resize(table.fields().size());
  CachedValue& cached = values_[static_cast<size_t>(field)];
  // A value is read again when it was never read, the current record changed, or the table's
  // change count moved since it was read.
  if (!cached.bytes || cached.recno != table.recno() || cached.changes != table.changes()) {
    // Walking in the order of a character key, the key is the field: the record
    // itself need not be read.
    std::string_view bytes;
    // The index key stands in for the field only when the cursor is on this record, the field is
    // the key, the key is character and the area is not past the end.
    if (index_ && cursor_valid_ && field == key_field_ && spec_.type == KeyType::kCharacter && table.recno() != 0) {
      bytes = index_->key();
    }
    // The key is used only when its length is the field's width; otherwise, and when no key was
    // taken, the record's field is read.
    if (bytes.size() != static_cast<size_t>(table.fields()[static_cast<size_t>(field)].width)) bytes = table.field(field);
    // A value nobody holds any more takes the new bytes in place.
    if (cached.bytes && cached.bytes.use_count() == 1) {
      cached.bytes->assign(bytes);
    } else {
      // Values already handed out still share the old string, so a new one is made and their bytes
      // stay as they were.
      cached.bytes = std::make_shared<std::string>(bytes);
    }
    cached.recno = table.recno();
    cached.changes = table.changes();
  }
  return FieldValue(cached.bytes);
}

void WorkArea::store(int field, std::string_view bytes) {
  // The value may view the cached value of this very field: it is copied into the
  // record before the cache can change.
  if (table_->recno() == 0) return;  // nothing to change past the end
  // The old key is read before the write and the new one after, so the index entry moves only when
  // the key changed; for a numeric key, bytes that read as the same number keep the entry where it
  // is.
  if (index_ && field == key_field_) {
    std::string old_key = key_of();
    table_->put_field(field, bytes);
    std::string new_key = key_of();
    if (new_key != old_key) {
      index_->update(table_->recno(), old_key, new_key);
      cursor_valid_ = false;
    }
    return;
  }
  table_->put_field(field, bytes);
}

void WorkArea::put(int field, std::string_view text, ErrorHandler& handler, const std::source_location& at) {
  // The report comes before the store, so a handler that throws leaves the field as it was.
  FittedValue<std::string_view> fitted = fit_character(text, table_->fields()[field]);
  if (fitted.overflow) handler.report(*fitted.overflow, at);
  store(field, fitted.bytes);
}

void WorkArea::put(int field, double number, ErrorHandler& handler, const std::source_location& at) {
  FittedValue<std::string> fitted = fit_number(number, table_->fields()[field]);
  if (fitted.overflow) handler.report(*fitted.overflow, at);
  store(field, fitted.bytes);  // blank when it does not fit
}

// ---- the index ----

std::string WorkArea::key_of() {
  // Numeric keys pass through val() and encode_numeric_key, negated first for a "-" key, so a
  // field holding 3 is keyed as -3.
  std::string_view bytes = table_->field(key_field_);
  if (spec_.type == KeyType::kCharacter) return std::string(bytes);
  double number = val(bytes);
  return encode_numeric_key(key_negated_ ? -number : number);
}

void WorkArea::build_index(const std::string& path) {
  DbfTable& table = *table_;
  index_ = IndexFile::build(
      fs_, path, spec_, table.record_count(),
      [&](uint32_t recno, std::string& key) {
        // Each key is read by moving the table to its record, so after the build the current
        // record is the last one read; index_on moves back on failure and goes to the top
        // otherwise.
        table.go_to(recno);
        key = key_of();
      },
      index_memory_);
  index_path_ = path;
  // The memo keeps this path, key and table so a later index_on can open the file instead of
  // building it again.
  built_indexes_.remember(path, spec_, table);
}

void WorkArea::index_on(std::string_view key, const std::string& file) {
  DbfTable& table = *table_;
  std::string expression(key);
  // The name loses the blanks around it and a leading "-" with the blanks after it: " - AMOUNT "
  // gives AMOUNT, negated.
  std::string name = trim(expression);
  name.erase(0, name.find_first_not_of(' '));
  bool negated = !name.empty() && name[0] == '-';
  if (negated) name.erase(0, name.find_first_not_of(' ', 1));
  int field = field_index(name);
  const FieldDef& def = table.fields()[field];
  // Only a numeric key can be negated; the check comes before the open index is touched, so a bad
  // key leaves it open.
  if (negated && def.type != 'N') throw database_failure("Data type error;index key " + expression);
  if (index_) {
    index_->close();
    index_.reset();
  }
  key_field_ = field;
  key_negated_ = negated;
  // Numeric keys have the fixed encoded length; character keys are as wide as their field.
  spec_ = IndexKey{expression, def.type == 'N' ? KeyType::kNumeric : KeyType::kCharacter,
                   def.type == 'N' ? kNumericKeyLength : def.width};
  std::string path = folder::create_path(fs_, folder::with_default_extension(file, kIndexExtension));
  table.flush();  // the table on disk is the one the index describes
  uint32_t was = table.recno();
  try {
    if (built_indexes_.current(path, spec_, table)) {
      index_ = IndexFile::open(fs_, path, index_memory_);  // built earlier in the run from this very table
      index_path_ = path;
    } else {
      build_index(path);
    }
  } catch (const Failure&) {
    land(was);  // the build read every record: the area stays where it was
    throw;
  }
  // Whether opened or built, the area ends on the first record in index order.
  top();
}

void WorkArea::seek(std::string_view value) {
  // found() is then true whenever the seek lands on a record other than 0.
  if (!index_) throw database_failure("Work area not indexed");
  uint32_t recno = index_->seek(value);
  land(recno);
  cursor_valid_ = true;
  found_ = recno != 0;
}

void WorkArea::pack() {
  table_->pack();
  // The index holds record numbers of the table before the pack, so it is built again from the
  // packed table under the same path.
  if (index_) {
    index_->close();
    index_.reset();
    build_index(index_path_);
  }
  top();
}

}  // namespace platform
