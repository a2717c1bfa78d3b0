/*
 * Moves records between a work area and other tables or fixed-column text files; tables are
 * created, opened, published and closed through TableFiles. copy_to and export_text walk the area
 * in its own order from the top. append_from reads the source physically by record number.
 * import_text appends one record per line. Values go through area.put, which fits them and reports
 * overflow to the handler, or through area.store, which stores without a report.
 */
#include "platform/runtime/record_transfer.h"

#include <memory>
#include <vector>

#include "platform/core/folder.h"
#include "platform/core/xstring.h"
#include "platform/runtime/fitted_value.h"
#include "platform/tables/sdf_text.h"

namespace platform {

RecordTransfer::RecordTransfer(FileSystem& fs, TableFiles& files, ErrorHandler& handler)
    : fs_(fs), files_(files), handler_(handler) {}

void RecordTransfer::copy_to(WorkArea& area, const std::string& table) {
  DbfTable& source = *area.table();
  // The record number is kept so the area can be put back after the walk has moved it.
  uint32_t was = source.recno();
  std::unique_ptr<DbfTable> target = files_.create(table, source.fields());
  int fields = static_cast<int>(source.fields().size());
  try {
    for (area.top(); !area.eof(); area.next()) {
      target->append_blank();
      // Source and target share the field definitions, so the stored bytes are copied as they are,
      // with no fitting.
      for (int f = 0; f < fields; ++f) target->set_field(f, source.field(f));
      if (source.deleted()) target->set_deleted(true);
    }
    // Publishing is reached only when every record has been written.
    files_.publish(*target, table);
    files_.close(target);
  } catch (const Failure&) {
    area.return_to(was);  // the walk leaves the area where it was, whatever happens
    throw;
  }
  area.return_to(was);
}

void RecordTransfer::append_from(WorkArea& area, const std::string& table, const std::source_location& at) {
  DbfTable& target = *area.table();
  std::unique_ptr<DbfTable> source = files_.open(table);
  // from[f] is the source field for target field f, or -1. For example, a target NAME of type C
  // and a source NAME of type N stay unmatched, and that field keeps its blank value.
  std::vector<int> from(target.fields().size(), -1);
  for (size_t f = 0; f < from.size(); ++f) {
    int s = source->field_index(target.fields()[f].name);
    if (s >= 0 && source->fields()[s].type == target.fields()[f].type) from[f] = s;
  }
  for (uint32_t recno = 1; recno <= source->record_count(); ++recno) {
    source->go_to(recno);
    area.append();
    for (size_t f = 0; f < from.size(); ++f) {
      if (from[f] < 0) continue;
      std::string_view bytes = source->field(from[f]);
      int field = static_cast<int>(f);
      if (target.fields()[f].type == 'C') {
        // Character text goes through put, so a cut that loses non-blanks is reported as the
        // caller's at `at`.
        area.put(field, bytes, handler_, at);
      } else if (!all_blank(bytes)) {  // a blank number stays blank
        // The number is read by val and fitted again to the target's own width and decimals.
        area.put(field, val(bytes), handler_, at);
      }
    }
    if (source->deleted()) target.set_deleted(true);
  }
  files_.close(source);
}

void RecordTransfer::import_text(WorkArea& area, const std::string& file) {
  DbfTable& table = *area.table();
  std::string name = folder::with_default_extension(file, ".txt");
  auto path = folder::find(fs_, name);
  if (!path) throw io_failure(kErrorOpen, name);
  SdfReader reader(fs_, *path, name, sdf_read_limit(table.record_length(), table.fields().size()));
  std::string text;
  while (reader.next(text)) {
    area.append();
    size_t pos = 0;
    for (size_t f = 0; f < table.fields().size(); ++f) {
      const FieldDef& def = table.fields()[f];
      // Each field takes the next def.width bytes, and substr clips at the end of the line. For
      // example, with widths 3 and 4, the line "abcde" gives "abc" and "de", and any later field
      // gets an empty slice, stored as blanks.
      std::string_view slice = pos < text.size() ? std::string_view(text).substr(pos, def.width) : std::string_view();
      pos += def.width;
      if (def.type == 'N' && !all_blank(slice)) {
        // A number too wide for the field is stored blank here, with nothing sent to the handler.
        area.store(static_cast<int>(f), fit_number(val(slice), def).bytes);  // blank, unreported, when too wide
      } else {
        area.store(static_cast<int>(f), slice);  // padded with blanks to the width
      }
    }
  }
}

void RecordTransfer::export_text(WorkArea& area, const std::string& file) {
  DbfTable& table = *area.table();
  std::string name = folder::with_default_extension(file, ".txt");
  SdfWriter writer(fs_, folder::create_path(fs_, name), name);
  std::string line;
  for (area.top(); !area.eof(); area.next()) {
    line.clear();
    // The fields are joined with no separator, so the columns line up by width.
    for (size_t f = 0; f < table.fields().size(); ++f) line += export_field(table.field(static_cast<int>(f)), table.fields()[f]);
    writer.write_line(line);
  }
  writer.close();
}

}  // namespace platform
