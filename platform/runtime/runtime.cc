#include "platform/runtime/runtime.h"

#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <utility>
#include <vector>

#include "platform/core/folder.h"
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

bool same_file(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

bool all_blank(std::string_view s) { return s.find_first_not_of(' ') == std::string_view::npos; }

// Only a table is ever replaced or erased: a file that does not open as one is the
// user's own and stays as it is.
bool opens_as_table(const std::string& path) {
  try {
    DbfTable::open(path)->close();
    return true;
  } catch (const Failure&) {
    return false;
  }
}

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
};

Runtime::Runtime(Console& console, size_t index_memory)
    : console_(console), handler_(console), index_memory_(index_memory) {
  for (auto& a : areas_) a = std::make_unique<Area>();
}

Runtime::~Runtime() { close_all_quietly(); }

void Runtime::report(const Failure& failure, const Where& at) { handler_.report(failure, at); }

template <class Body>
void Runtime::guarded(const Where& at, Body&& body) {
  try {
    body();
  } catch (const Failure& failure) {
    report(failure, at);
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

bool Runtime::is_open(const std::string& path) const {
  for (const auto& a : areas_) {
    if (a->table && same_file(a->table->path(), path)) return true;
    if (a->index && same_file(a->index_path, path)) return true;
  }
  return false;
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
      a.table->close();
    } catch (const Failure& f) {
      if (!failed) failed = f;
    }
    a.table.reset();
  }
  a.key_field = -1;
  a.found = false;
  a.cursor_valid = false;
  a.field_names.clear();
  if (failed) throw *failed;
}

void Runtime::open_in_area(Area& a, const std::string& table) {
  close_area(a);
  a.table = open_table(table);
}

std::unique_ptr<DbfTable> Runtime::open_table(const std::string& table) {
  std::string name = folder::with_default_extension(table, ".dbf");
  auto path = folder::find(name);
  if (!path) throw io_failure(kErrorOpen, name);
  if (is_open(*path)) throw already_open(name);
  return DbfTable::open(*path);
}

std::unique_ptr<DbfTable> Runtime::create_table(const std::string& table, const std::vector<FieldDef>& fields) {
  std::string name = folder::with_default_extension(table, ".dbf");
  for (const auto& a : areas_) {
    if (a->table && equal_ignoring_case(folder::stem(a->table->path()), folder::stem(name))) throw already_open(name);
  }
  if (auto old = folder::find(name)) {
    if (!opens_as_table(*old))
      throw table_failure("Cannot create '" + name + "';database is already in use by others;or is an invalid database");
    if (::unlink(old->c_str()) != 0) throw table_failure("Cannot delete old '" + name + "';probably insufficient permission");
  }
  return DbfTable::create(name, fields);
}

void Runtime::land(Area& a, uint32_t recno) { a.table->go_to(recno); }

std::string Runtime::key_of(const Area& a) const {
  std::string_view bytes = a.table->field(a.key_field);
  if (a.spec.type == KeyType::kCharacter) return std::string(bytes);
  double number = val(bytes);
  return encode_numeric_key(a.key_negated ? -number : number);
}

void Runtime::build_index(Area& a, const std::string& path) {
  DbfTable& table = *a.table;
  a.index = IndexFile::build(
      path, a.spec, table.record_count(),
      [&](uint32_t recno, std::string& key) {
        table.go_to(recno);
        key = key_of(a);
      },
      index_memory_);
  a.index_path = path;
  built_indexes_.remember(path, a.spec, table);
}

void Runtime::store(Area& a, int field, std::string_view bytes) {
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
  for (auto& a : areas_) guarded(at, [&] { close_area(*a); });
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

std::string_view Runtime::field(std::string_view name, Where at) {
  std::string_view result;
  guarded(at, [&] {
    Area& a = area();
    DbfTable& table = need_table();
    int field = need_field(name);
    // Walking in the order of a character key, the key is the field: the record
    // itself need not be read.
    if (a.index && a.cursor_valid && field == a.key_field && a.spec.type == KeyType::kCharacter && table.recno() != 0) {
      std::string_view key = a.index->key();
      if (key.size() == static_cast<size_t>(a.spec.key_length)) {
        result = key;
        return;
      }
    }
    result = table.field(field);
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
  });
  go_top(at);
}

// ---- files ----

void Runtime::erase(const std::string& file, Where) {
  auto path = folder::find(file);
  if (!path || is_open(*path)) return;
  bool dbf = equal_ignoring_case(std::string_view(*path).substr(path->size() < 4 ? 0 : path->size() - 4), ".dbf");
  if (dbf && !opens_as_table(*path)) return;
  ::unlink(path->c_str());
}

bool Runtime::file_exists(const std::string& file) { return folder::exists(file); }

// ---- structure records ----

void Runtime::create_structure_table(const std::string& table, Where at) {
  guarded(at, [&] {
    Area& a = area();
    close_area(a);
    a.table = create_table(table, structure_fields());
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
    a.table = create_table(table, fields);
  });
}

void Runtime::write_structure(const std::string& table, Where at) {
  guarded(at, [&] {
    std::vector<FieldDef> fields = need_table().fields();
    std::unique_ptr<DbfTable> target = create_table(table, structure_fields());
    platform::write_structure(fields, *target);
    target->close();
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
    std::string path = folder::create_path(folder::with_default_extension(file, kIndexExtension));
    table.flush();  // the table on disk is the one the index describes
    if (built_indexes_.current(path, a.spec, table)) {
      a.index = IndexFile::open(path, index_memory_);  // built earlier in the run from this very table
      a.index_path = path;
    } else {
      build_index(a, path);
    }
  });
  go_top(at);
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
    for (top(a); !eof(); next(a)) {
      target->append_blank();
      for (int f = 0; f < fields; ++f) target->set_field(f, source.field(f));
      if (source.deleted()) target->set_deleted(true);
    }
    target->close();
    land(a, was);
    a.cursor_valid = false;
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
    source->close();
  });
}

void Runtime::import_text(const std::string& file, Where at) {
  guarded(at, [&] {
    Area& a = area();
    DbfTable& table = need_table();
    std::string name = folder::with_default_extension(file, ".txt");
    auto path = folder::find(name);
    if (!path) throw io_failure(kErrorOpen, name);
    SdfReader reader(*path, name, sdf_read_limit(table.record_length(), table.fields().size()));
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
    SdfWriter writer(folder::create_path(name), name);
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
