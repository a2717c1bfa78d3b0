// An independent reader: Debian's python3-dbfread reads the tables this platform
// writes, and must see the same fields, records and values. dbfread keeps the high
// byte of a character width in the decimals byte, as this platform writes it. A
// missing reader is a failure, not a skip: CI installs it.

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

#include "platform/core/disk_file_system.h"
#include "platform/tables/dbf_table.h"
#include "platform/core/xstring.h"
#include "tests/support/pad.h"
#include "tests/support/temp_folder.h"

namespace platform {
namespace {

using testing_support::pad;
using testing_support::TempFolder;

const Clock kClock = [] { return Date{2024, 2, 29}; };

// Prints each table in a line format that the test can build as well: raw fields in
// hex, deleted records apart (dbfread iterates them separately), numbers as parsed.
constexpr const char* kReader = R"(
import sys
from dbfread import DBF
for path in sys.argv[1:]:
    raw = DBF(path, raw=True, encoding='latin-1')
    parsed = DBF(path, encoding='latin-1')
    print('table', path.rsplit('/', 1)[-1], 'count', raw.header.numrecords)
    for f in raw.fields:
        print('field', f.name, f.type, f.length, f.decimal_count)
    for rec, values in zip(raw, parsed):
        numbers = [repr(values[f.name]) for f in raw.fields if f.type == 'N']
        print('record', ' '.join(rec[f.name].hex() for f in raw.fields), '|', ' '.join(numbers))
    for rec in raw.deleted:
        print('deleted', ' '.join(rec[f.name].hex() for f in raw.fields))
)";

std::string hex(std::string_view bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

struct Row {
  std::vector<std::string> fields;  // as stored
  std::string numbers;              // as dbfread parses the numeric fields
  bool deleted = false;
};

// Writes the table and returns what dbfread must print for it.
std::string write_table(const TempFolder& folder, const std::string& name, const std::vector<FieldDef>& fields,
                        const std::vector<Row>& rows) {
  auto table = DbfTable::create(platform::disk_file_system(), folder / name, fields, kClock);
  std::ostringstream expected, deleted;
  expected << "table " << name << " count " << rows.size() << "\n";
  for (const FieldDef& f : fields) expected << "field " << f.name << " " << f.type << " " << f.width << " " << f.decimals << "\n";
  for (const Row& row : rows) {
    table->append_blank();
    std::string hexes;
    for (size_t i = 0; i < fields.size(); ++i) {
      table->set_field(static_cast<int>(i), row.fields[i]);
      hexes += (i ? " " : "") + hex(row.fields[i]);
    }
    table->set_deleted(row.deleted);
    if (row.deleted) {
      deleted << "deleted " << hexes << "\n";
    } else {
      expected << "record " << hexes << " | " << row.numbers << "\n";
    }
  }
  table->close();
  return expected.str() + deleted.str();
}

std::string run_reader(const TempFolder& folder, const std::vector<std::string>& tables, int& status) {
  folder.write("reader.py", kReader);
  std::string command = "/usr/bin/python3 '" + (folder / "reader.py") + "'";
  for (const std::string& t : tables) command += " '" + (folder / t) + "'";
  command += " 2>&1";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) {
    status = -1;
    return "";
  }
  std::string output;
  char buffer[4096];
  while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
  status = ::pclose(pipe);
  return output;
}

TEST(DbfRead, IndependentReaderSeesTheSameTables) {
  TempFolder folder;
  const std::vector<FieldDef> answer = {{"LINE", 'C', 3839, 0}, {"NR", 'N', 6, 0}, {"AMOUNT", 'N', 8, 2}};
  std::string expected = write_table(
      folder, "answer.dbf", answer,
      {
          {{pad("first line", 3839), "     1", "    1.50"}, "1 1.5"},
          {{pad("caf\xE9 \xFC\xFF\x80 end", 3839), "    42", "  -12.25"}, "42 -12.25", true},
          {{std::string(3839, 'w'), "999999", "        "}, "999999 None"},
          {{pad("", 3839), "      ", "    0.00"}, "None 0.0"},
      });
  expected += write_table(folder, "words.dbf", {{"NR", 'N', 6, 0}, {"BLANK", 'C', 3, 0}, {"WORD", 'C', 250, 0}}, {});
  expected += write_table(folder, "temp2.dbf",
                          {{"FIELD_NAME", 'C', 10, 0}, {"FIELD_TYPE", 'C', 1, 0}, {"FIELD_LEN", 'N', 3, 0}, {"FIELD_DEC", 'N', 4, 0}},
                          {
                              {{"LINE      ", "C", "255", "  14"}, "255 14"},
                              {{"NR        ", "C", "  6", "   0"}, "6 0"},
                          });
  int status = 0;
  std::string output = run_reader(folder, {"answer.dbf", "words.dbf", "temp2.dbf"}, status);
  ASSERT_EQ(status, 0) << "python3-dbfread must be installed under /usr/bin/python3:\n" << output;
  EXPECT_EQ(output, expected);
}

}  // namespace
}  // namespace platform
