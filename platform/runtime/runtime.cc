#include "platform/runtime/runtime.h"

#include <cerrno>
#include <new>
#include <optional>
#include <utility>
#include <vector>

#include "platform/core/folder.h"
#include "platform/core/temp_file.h"
#include "platform/tables/sdf_text.h"
#include "platform/tables/structure.h"
#include "platform/core/xstring.h"

namespace platform {
namespace {

constexpr int kErrorNoVariable = 1003;

Failure table_failure(const std::string& text) { return Failure(ErrorKind::kRunTime, kErrorDatabase, text); }

Failure already_open(const std::string& name) {
  return table_failure("Database '" + folder::stem(name) + ".dbf' is already;open in current application");
}

bool all_blank(std::string_view s) { return s.find_first_not_of(' ') == std::string_view::npos; }

Failure character_overflow(std::string_view text, int width) {
  return Failure(ErrorKind::kRunTime, kErrorFieldOverflow,
                 "Character field overflow, loosing data;'" + std::string(text.substr(0, 20)) +
                     "...' trimmed lenght=" + std::to_string(trim(text).size()) + " > C" + std::to_string(width) +
                     ".0 field");
}

Failure numeric_overflow(double number, const FieldDef& def) {
  std::string shown = str(number, 40, def.decimals);
  shown.erase(0, shown.find_first_not_of(' '));
  return Failure(ErrorKind::kRunTime, kErrorFieldOverflow,
                 "Numeric field overflow, loosing data;value " + shown + " > N" + std::to_string(def.width) + "." +
                     std::to_string(def.decimals) + " field");
}

// The stored form of a number; nullopt when it does not fit the field.
std::optional<std::string> fit_number(double number, const FieldDef& def) {
  std::string text = str(number, def.width, def.decimals);
  if (!text.empty() && text[0] == '*') return std::nullopt;
  return text;
}

// How a field reads in exported text: a number re-formatted, blanks counting as 0.
std::string export_field(std::string_view bytes, const FieldDef& def) {
  if (def.type != 'N') return std::string(bytes);
  return str(val(bytes), def.width, def.decimals);
}

// The last value read of a field, kept while the record stays as it was.
struct CachedValue {
  std::shared_ptr<std::string> bytes;
  uint32_t recno = 0;
  uint64_t changes = 0;
};

}  // namespace

struct Runtime::Area {
  std::unique_ptr<DbfTable> table;
  std::unique_ptr<IndexFile> index;
  std::string index_path;
  IndexKey spec;
  int key_field = -1;
  bool key_negated = false;
  bool cursor_valid = false;  // the index cursor stands on the current record
  bool found = false;
  std::vector<std::pair<std::string, int>> field_names;  // names looked up in this table
  std::vector<CachedValue> values;                        // by field
};

Runtime::Runtime(Console& console, FileSystem& fs, size_t index_memory)
    : console_(console), fs_(fs), handler_(console), index_memory_(index_memory), built_indexes_(fs) {
  for (auto& a : areas_) a = std::make_unique<Area>();
  remove_stale_temp_files(fs_, "");
}

Runtime::~Runtime() { close_all_quietly(); }

void Runtime::report(const Failure& failure, const Where& at) { handler_.report(failure, at); }

template <class Body>
void Runtime::guarded(const Where& at, Body&& body) {
  try {
    body();
  } catch (const Failure& failure) {
    report(failure, at);
  } catch (const std::bad_alloc&) {
    // Memory that cannot be had fails the operation like any other cause.
    report(Failure(ErrorKind::kRunTime, kErrorNoMemory, "Not enough memory"), at);
  }
}

DbfTable& Runtime::need_table() {
  if (!area().table) throw table_failure("Work area " + std::to_string(selected_) + " not in use");
  return *area().table;
}

int Runtime::need_field(std::string_view name) {
  DbfTable& table = need_table();
  auto& known = area().field_names;
  for (const auto& [seen, index] : known) {
    if (seen == name) return index;
  }
  std::string_view trimmed = name;
  while (!trimmed.empty() && trimmed.back() == ' ') trimmed.remove_suffix(1);
  int index = table.field_index(trimmed);
  if (index < 0) throw Failure(ErrorKind::kRunTime, kErrorNoVariable, "Variable does not exist;" + std::string(name));
  known.emplace_back(name, index);
  return index;
}

bool Runtime::is_open(const std::string& path) {
  FileStatus status;
  if (fs_.status(path, status) != 0) return false;
  for (const auto& a : areas_) {
    if (a->table && status.same_file(a->table->file_status())) return true;
    FileStatus index;
    if (a->index && fs_.status(a->index_path, index) == 0 && status.same_file(index)) return true;
  }
  return false;
}

// Only a table is ever replaced or erased: a file that does not open as one is the
// user's own and stays as it is. An empty file holds nothing of anybody's.
bool Runtime::opens_as_table(const std::string& path) {
  FileStatus status;
  if (fs_.status(path, status) == 0 && status.type == FileStatus::Type::kRegular && status.size == 0) return true;
  try {
    auto table = DbfTable::open(fs_, path);
    close_table(table);
    return true;
  } catch (const Failure&) {
    return false;
  }
}

void Runtime::close_table(std::unique_ptr<DbfTable>& table) {
  built_indexes_.closing(*table);
  std::unique_ptr<DbfTable> closing = std::move(table);
  closing->close();
}

void Runtime::close_area(Area& a) {
  std::optional<Failure> failed;
  if (a.index) {
    try {
      a.index->close();
    } catch (const Failure& f) {
      failed = f;
    }
    a.index.reset();
  }
  if (a.table) {
    try {
      close_table(a.table);
    } catch (const Failure& f) {
      if (!failed) failed = f;
    }
    a.table.reset();
  }
  a.key_field = -1;
  a.found = false;
  a.cursor_valid = false;
  a.field_names.clear();
  a.values.clear();
  if (failed) throw *failed;
}

void Runtime::open_in_area(Area& a, const std::string& table) {
  close_area(a);
  a.table = open_table(table);
}

std::unique_ptr<DbfTable> Runtime::open_table(const std::string& table) {
  std::string name = folder::with_default_extension(table, ".dbf");
  auto path = folder::find(fs_, name);
  if (!path) throw io_failure(kErrorOpen, name);
  if (is_open(*path)) throw already_open(name);
  return DbfTable::open(fs_, *path);
}

std::unique_ptr<DbfTable> Runtime::create_table(const std::string& table, const std::vector<FieldDef>& fields) {
  std::string name = folder::with_default_extension(table, ".dbf");
  for (const auto& a : areas_) {
    if (a->table && equal_ignoring_case(folder::stem(a->table->path()), folder::stem(name))) throw already_open(name);
  }
  std::string path = name;
  if (auto old = folder::find(fs_, name)) {
    // A link is replaced itself, whatever it points to; a file only when it is a table.
    FileStatus status;
    bool link = fs_.status(*old, status) == 0 && status.type == FileStatus::Type::kLink;
    if (!link && !opens_as_table(*old))
      throw table_failure("Cannot create '" + name + "';database is already in use by others;or is an invalid database");
    path = *old;
  }
  return DbfTable::create(fs_, path, fields);
}

void Runtime::publish_table(DbfTable& table, const std::string& name) {
  try {
    table.publish();
  } catch (const Failure&) {
    FileStatus status;
    if (fs_.status(table.path(), status) != 0) throw;  // nothing there to replace
    throw table_failure("Cannot delete old '" + folder::with_default_extension(name, ".dbf") +
                        "';probably insufficient permission");
  }
}

void Runtime::land(Area& a, uint32_t recno) { a.table->go_to(recno); }

std::string Runtime::key_of(Area& a) {
  std::string_view bytes = a.table->field(a.key_field);
  if (a.spec.type == KeyType::kCharacter) return std::string(bytes);
  double number = val(bytes);
  return encode_numeric_key(a.key_negated ? -number : number);
}

void Runtime::build_index(Area& a, const std::string& path) {
  DbfTable& table = *a.table;
  a.index = IndexFile::build(
      fs_, path, a.spec, table.record_count(),
      [&](uint32_t recno, std::string& key) {
        table.go_to(recno);
        key = key_of(a);
      },
      index_memory_);
  a.index_path = path;
  built_indexes_.remember(path, a.spec, table);
}

void Runtime::store(Area& a, int field, std::string_view bytes) {
  // The value may view the cached value of this very field: it is copied into the
  // record before the cache can change.
  if (a.table->recno() == 0) return;  // nothing to change past the end
  if (a.index && field == a.key_field) {
    std::string old_key = key_of(a);
    a.table->put_field(field, bytes);
    std::string new_key = key_of(a);
    if (new_key != old_key) {
      a.index->update(a.table->recno(), old_key, new_key);
      a.cursor_valid = false;
    }
    return;
  }
  a.table->put_field(field, bytes);
}

// ---- work areas ----

void Runtime::select(int area_number, Where at) {
  guarded(at, [&] {
    if (area_number < 1 || area_number > static_cast<int>(areas_.size()))
      throw table_failure("Work area " + std::to_string(area_number) + " does not exist");
    selected_ = area_number;
  });
}

void Runtime::use(const std::string& table, Where at) {
  guarded(at, [&] { open_in_area(area(), table); });
}

void Runtime::close(Where at) {
  guarded(at, [&] { close_area(area()); });
}

void Runtime::close_all(Where at) {
  guarded(at, [&] {
    std::optional<Failure> failed;  // every area is closed; the first failure is reported
    for (auto& a : areas_) {
      try {
        close_area(*a);
      } catch (const Failure& f) {
        if (!failed) failed = f;
      }
    }
    if (failed) throw *failed;
  });
}

void Runtime::close_all_quietly() noexcept {
  for (auto& a : areas_) {
    try {
      close_area(*a);
    } catch (...) {
      a->index.reset();
      a->table.reset();
    }
  }
}

// ---- moving ----

void Runtime::top(Area& a) {
  a.found = false;
  if (a.index) {
    land(a, a.index->first());
    a.cursor_valid = true;
  } else {
    land(a, a.table->record_count() > 0 ? 1 : 0);
  }
}

void Runtime::next(Area& a) {
  a.found = false;
  uint32_t recno = a.table->recno();
  if (recno == 0) return;
  if (a.index) {
    if (!a.cursor_valid) a.index->locate(key_of(a), recno);
    land(a, a.index->next());
    a.cursor_valid = true;
  } else {
    land(a, recno < a.table->record_count() ? recno + 1 : 0);
  }
}

void Runtime::append(Area& a) {
  a.table->append_blank();
  if (a.index) {
    a.index->insert(key_of(a), a.table->recno());
    a.cursor_valid = false;
  }
}

void Runtime::go_top(Where at) {
  guarded(at, [&] {
    need_table();
    top(area());
  });
}

void Runtime::skip(Where at) {
  guarded(at, [&] {
    need_table();
    next(area());
  });
}

bool Runtime::eof() const { return !area().table || area().table->recno() == 0; }

uint32_t Runtime::recno() const { return area().table ? area().table->recno() : 0; }
uint32_t Runtime::record_count() const { return area().table ? area().table->record_count() : 0; }
bool Runtime::deleted() const { return area().table && area().table->deleted(); }

// ---- fields ----

FieldValue Runtime::field(std::string_view name, Where at) {
  FieldValue result;
  guarded(at, [&] {
    Area& a = area();
    DbfTable& table = need_table();
    int field = need_field(name);
    if (a.values.size() <= static_cast<size_t>(field)) a.values.resize(table.fields().size());
    CachedValue& cached = a.values[static_cast<size_t>(field)];
    if (!cached.bytes || cached.recno != table.recno() || cached.changes != table.changes()) {
      // Walking in the order of a character key, the key is the field: the record
      // itself need not be read.
      std::string_view bytes;
      if (a.index && a.cursor_valid && field == a.key_field && a.spec.type == KeyType::kCharacter && table.recno() != 0) {
        bytes = a.index->key();
      }
      if (bytes.size() != static_cast<size_t>(table.fields()[static_cast<size_t>(field)].width)) bytes = table.field(field);
      // A value nobody holds any more takes the new bytes in place.
      if (cached.bytes && cached.bytes.use_count() == 1) {
        cached.bytes->assign(bytes);
      } else {
        cached.bytes = std::make_shared<std::string>(bytes);
      }
      cached.recno = table.recno();
      cached.changes = table.changes();
    }
    result = FieldValue(cached.bytes);
  });
  return result;
}

double Runtime::value(std::string_view name, Where at) {
  double result = 0;
  guarded(at, [&] { result = val(need_table().field(need_field(name))); });
  return result;
}

void Runtime::append_blank(Where at) {
  guarded(at, [&] {
    need_table();
    append(area());
  });
}

void Runtime::put_character(Area& a, int field, std::string_view text, const Where& at) {
  size_t width = static_cast<size_t>(a.table->fields()[field].width);
  if (text.size() > width && !all_blank(text.substr(width))) report(character_overflow(text, static_cast<int>(width)), at);
  store(a, field, text.substr(0, std::min(text.size(), width)));
}

void Runtime::put_number(Area& a, int field, double number, const Where& at) {
  const FieldDef& def = a.table->fields()[field];
  std::optional<std::string> bytes = fit_number(number, def);
  if (!bytes) report(numeric_overflow(number, def), at);
  store(a, field, bytes.value_or(""));  // blank when it does not fit
}

void Runtime::replace(std::string_view name, std::string_view text, Where at) {
  guarded(at, [&] {
    int field = need_field(name);
    const FieldDef& def = area().table->fields()[field];
    if (def.type != 'C') throw Failure(ErrorKind::kRunTime, kErrorDatabase, "Data type error;field " + def.name);
    if (area().table->recno() == 0) return;
    put_character(area(), field, text, at);
  });
}

void Runtime::replace(std::string_view name, double number, Where at) {
  guarded(at, [&] {
    int field = need_field(name);
    const FieldDef& def = area().table->fields()[field];
    if (def.type != 'N') throw Failure(ErrorKind::kRunTime, kErrorDatabase, "Data type error;field " + def.name);
    if (area().table->recno() == 0) return;
    put_number(area(), field, number, at);
  });
}

// ---- deleting ----

void Runtime::mark_deleted(Where at) {
  guarded(at, [&] {
    DbfTable& table = need_table();
    if (table.recno() != 0) table.set_deleted(true);
  });
}

void Runtime::mark_all_deleted(Where at) {
  mark_for([] { return true; }, at);
}

void Runtime::mark_for(const std::function<bool()>& condition, Where at) {
  guarded(at, [&] {
    need_table();
    Area& a = area();
    for (top(a); !eof(); next(a)) {
      if (condition()) a.table->set_deleted(true);
    }
  });
}

void Runtime::pack(Where at) {
  guarded(at, [&] {
    Area& a = area();
    need_table().pack();
    if (a.index) {
      a.index->close();
      a.index.reset();
      build_index(a, a.index_path);
    }
    top(a);
  });
}

// ---- files ----

void Runtime::erase(const std::string& file, Where) {
  auto path = folder::find(fs_, file);
  if (!path || is_open(*path)) return;
  bool dbf = equal_ignoring_case(std::string_view(*path).substr(path->size() < 4 ? 0 : path->size() - 4), ".dbf");
  if (dbf && !opens_as_table(*path)) return;
  fs_.remove(*path);
}

bool Runtime::file_exists(const std::string& file) { return folder::exists(fs_, file); }

// ---- structure records ----

void Runtime::create_structure_table(const std::string& table, Where at) {
  guarded(at, [&] {
    Area& a = area();
    close_area(a);
    std::unique_ptr<DbfTable> created = create_table(table, structure_fields());
    publish_table(*created, table);
    a.table = std::move(created);
  });
}

void Runtime::create_from_structure(const std::string& table, const std::string& structure, Where at) {
  guarded(at, [&] {
    Area& a = area();
    std::string structure_name = folder::with_default_extension(structure, ".dbf");
    bool open_here = a.table && equal_ignoring_case(folder::stem(a.table->path()), folder::stem(structure_name));
    if (!open_here) open_in_area(a, structure);
    std::vector<FieldDef> fields;
    std::optional<Failure> invalid;
    try {
      fields = fields_from_structure(*a.table);
    } catch (const Failure& f) {
      invalid = f;
    }
    close_area(a);
    if (invalid) throw *invalid;
    std::unique_ptr<DbfTable> created = create_table(table, fields);
    publish_table(*created, table);
    a.table = std::move(created);
  });
}

void Runtime::write_structure(const std::string& table, Where at) {
  guarded(at, [&] {
    std::vector<FieldDef> fields = need_table().fields();
    std::unique_ptr<DbfTable> target = create_table(table, structure_fields());
    platform::write_structure(fields, *target);
    publish_table(*target, table);
    close_table(target);
  });
}

// ---- indexes ----

void Runtime::index_on(std::string_view key, const std::string& file, Where at) {
  guarded(at, [&] {
    Area& a = area();
    DbfTable& table = need_table();
    std::string expression(key);
    std::string name = trim(expression);
    name.erase(0, name.find_first_not_of(' '));
    bool negated = !name.empty() && name[0] == '-';
    if (negated) name.erase(0, name.find_first_not_of(' ', 1));
    int field = need_field(name);
    const FieldDef& def = table.fields()[field];
    if (negated && def.type != 'N') throw Failure(ErrorKind::kRunTime, kErrorDatabase, "Data type error;index key " + expression);
    if (a.index) {
      a.index->close();
      a.index.reset();
    }
    a.key_field = field;
    a.key_negated = negated;
    a.spec = IndexKey{expression, def.type == 'N' ? KeyType::kNumeric : KeyType::kCharacter,
                       def.type == 'N' ? kNumericKeyLength : def.width};
    std::string path = folder::create_path(fs_, folder::with_default_extension(file, kIndexExtension));
    table.flush();  // the table on disk is the one the index describes
    uint32_t was = table.recno();
    try {
      if (built_indexes_.current(path, a.spec, table)) {
        a.index = IndexFile::open(fs_, path, index_memory_);  // built earlier in the run from this very table
        a.index_path = path;
      } else {
        build_index(a, path);
      }
    } catch (const Failure&) {
      land(a, was);  // the build read every record: the area stays where it was
      throw;
    }
    top(a);
  });
}

void Runtime::seek(std::string_view value, Where at) {
  guarded(at, [&] {
    Area& a = area();
    need_table();
    if (!a.index) throw table_failure("Work area not indexed");
    uint32_t recno = a.index->seek(value);
    land(a, recno);
    a.cursor_valid = true;
    a.found = recno != 0;
  });
}

bool Runtime::found() const { return area().found; }

// ---- copying ----

void Runtime::copy_to(const std::string& table, Where at) {
  guarded(at, [&] {
    Area& a = area();
    DbfTable& source = need_table();
    uint32_t was = source.recno();
    std::unique_ptr<DbfTable> target = create_table(table, source.fields());
    int fields = static_cast<int>(source.fields().size());
    auto put_back = [&] {  // the walk leaves the area where it was, whatever happens
      land(a, was);
      a.cursor_valid = false;
    };
    try {
      for (top(a); !eof(); next(a)) {
        target->append_blank();
        for (int f = 0; f < fields; ++f) target->set_field(f, source.field(f));
        if (source.deleted()) target->set_deleted(true);
      }
      publish_table(*target, table);
      close_table(target);
    } catch (const Failure&) {
      put_back();
      throw;
    }
    put_back();
  });
}

void Runtime::append_from(const std::string& table, Where at) {
  guarded(at, [&] {
    Area& a = area();
    DbfTable& target = need_table();
    std::unique_ptr<DbfTable> source = open_table(table);
    std::vector<int> from(target.fields().size(), -1);
    for (size_t f = 0; f < from.size(); ++f) {
      int s = source->field_index(target.fields()[f].name);
      if (s >= 0 && source->fields()[s].type == target.fields()[f].type) from[f] = s;
    }
    for (uint32_t recno = 1; recno <= source->record_count(); ++recno) {
      source->go_to(recno);
      append(a);
      for (size_t f = 0; f < from.size(); ++f) {
        if (from[f] < 0) continue;
        std::string_view bytes = source->field(from[f]);
        int field = static_cast<int>(f);
        if (target.fields()[f].type == 'C') {
          put_character(a, field, bytes, at);
        } else if (!all_blank(bytes)) {  // a blank number stays blank
          put_number(a, field, val(bytes), at);
        }
      }
      if (source->deleted()) target.set_deleted(true);
    }
    close_table(source);
  });
}

void Runtime::import_text(const std::string& file, Where at) {
  guarded(at, [&] {
    Area& a = area();
    DbfTable& table = need_table();
    std::string name = folder::with_default_extension(file, ".txt");
    auto path = folder::find(fs_, name);
    if (!path) throw io_failure(kErrorOpen, name);
    SdfReader reader(fs_, *path, name, sdf_read_limit(table.record_length(), table.fields().size()));
    std::string text;
    while (reader.next(text)) {
      append(a);
      size_t pos = 0;
      for (size_t f = 0; f < table.fields().size(); ++f) {
        const FieldDef& def = table.fields()[f];
        std::string_view slice = pos < text.size() ? std::string_view(text).substr(pos, def.width) : std::string_view();
        pos += def.width;
        if (def.type == 'N' && !all_blank(slice)) {
          store(a, static_cast<int>(f), fit_number(val(slice), def).value_or(""));
        } else {
          store(a, static_cast<int>(f), slice);  // padded with blanks to the width
        }
      }
    }
  });
}

void Runtime::export_text(const std::string& file, Where at) {
  guarded(at, [&] {
    DbfTable& table = need_table();
    std::string name = folder::with_default_extension(file, ".txt");
    SdfWriter writer(fs_, folder::create_path(fs_, name), name);
    std::string line;
    for (top(area()); !eof(); next(area())) {
      line.clear();
      for (size_t f = 0; f < table.fields().size(); ++f) line += export_field(table.field(static_cast<int>(f)), table.fields()[f]);
      writer.write_line(line);
    }
    writer.close();
  });
}

}  // namespace platform
