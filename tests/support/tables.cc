/*
 * Copies a table file into plain vectors through the platform's table reader, so tests compare
 * fields and records without keeping it open; column picks one field's trimmed values out of that
 * copy by name.
 */
#include "tests/support/tables.h"

#include "platform/core/disk_file_system.h"
#include "platform/tables/dbf_table.h"
#include "platform/core/xstring.h"

namespace testing_support {

TableContents read_table(const std::string& path) {
  auto table = platform::DbfTable::open(platform::disk_file_system(), path);
  TableContents contents;
  contents.fields = table->fields();
  // Record numbers start at 1, so an empty table yields no rows.
  for (uint32_t recno = 1; recno <= table->record_count(); ++recno) {
    table->go_to(recno);
    Row row;
    row.deleted = table->deleted();
    for (size_t f = 0; f < contents.fields.size(); ++f) row.fields.emplace_back(table->field(static_cast<int>(f)));
    contents.rows.push_back(std::move(row));
  }
  table->close();
  return contents;
}

std::vector<std::string> column(const TableContents& table, const std::string& field) {
  size_t index = 0;
  while (index < table.fields.size() && table.fields[index].name != field) ++index;
  std::vector<std::string> values;
  // An unknown field name gives an empty list.
  if (index == table.fields.size()) return values;
  for (const Row& row : table.rows) values.push_back(platform::trim(row.fields[index]));
  return values;
}

}  // namespace testing_support
