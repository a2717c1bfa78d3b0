#pragma once
// Reading a table file back for a test: its fields and its records in physical order.

#include <string>
#include <vector>

#include "platform/tables/dbf_layout.h"

namespace testing_support {

struct Row {
  bool deleted = false;
  std::vector<std::string> fields;  // as stored, full width
};

struct TableContents {
  std::vector<platform::FieldDef> fields;
  std::vector<Row> rows;
};

TableContents read_table(const std::string& path);

// The values of one field, trailing blanks removed, in physical order.
std::vector<std::string> column(const TableContents& table, const std::string& field);

}  // namespace testing_support
