#pragma once
// Structure records: a table of FIELD_NAME C10, FIELD_TYPE C1, FIELD_LEN N3,
// FIELD_DEC N4 with one record per field of another table, and the width rule that
// splits a character width over FIELD_LEN (w mod 256) and FIELD_DEC (w div 256).

#include <vector>

#include "platform/tables/dbf_layout.h"
#include "platform/tables/dbf_table.h"

namespace platform {

// The four fields of a structure table.
const std::vector<FieldDef>& structure_fields();

// The field list the records of `table` describe, deleted records included, in
// physical order; the table's position is left past the end. A record that gives no
// valid field (width below 1, a repeated name, a character width of 65536 or more,
// a numeric width above 20 or decimals above 18) is run-time Failure 901.
std::vector<FieldDef> fields_from_structure(DbfTable& table);

// Appends one structure record per field to `table`.
void write_structure(const std::vector<FieldDef>& fields, DbfTable& table);

}  // namespace platform
