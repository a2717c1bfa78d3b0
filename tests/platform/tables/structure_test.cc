// Structure records: the width rule both ways, the name rule, and the records that
// describe no valid field.

#include "platform/core/disk_file_system.h"
#include "platform/tables/structure.h"

#include <gtest/gtest.h>

#include "platform/core/failure.h"
#include "tests/support/temp_folder.h"

namespace platform {
namespace {

using testing_support::TempFolder;

// A fixed clock keeps the date written into each table header the same on every run.
const Clock kClock = [] { return Date{2024, 2, 29}; };

// The four fields of one structure record as raw text, stored exactly as given, so tests can build
// records that describe no valid field.
struct Raw {
  std::string name, type, len, dec;  // as stored, padded to 10, 1, 3, 4
  bool deleted = false;
};

// Creates tempstru.dbf with structure_fields() and appends one record per Raw, setting each
// field's text and its deleted flag; the open table is returned.
std::unique_ptr<DbfTable> structure_table(const TempFolder& folder, const std::vector<Raw>& records) {
  auto table = DbfTable::create(platform::disk_file_system(), folder / "tempstru.dbf", structure_fields(), kClock);
  for (const Raw& r : records) {
    table->append_blank();
    table->set_field(0, r.name);
    table->set_field(1, r.type);
    table->set_field(2, r.len);
    table->set_field(3, r.dec);
    table->set_deleted(r.deleted);
  }
  return table;
}

// The file any DBF reader sees: FIELD_NAME C10, FIELD_TYPE C1, FIELD_LEN N3 and
// FIELD_DEC N4 as 32-byte descriptors, and a record of a width above 255.
TEST(Structure, IsWrittenAsTheClassicStructureTable) {
  TempFolder folder;
  auto table = DbfTable::create(platform::disk_file_system(), folder / "tempstru.dbf", structure_fields(), kClock);
  // A single character field 3589 wide, too wide for one byte, so it must be split across
  // FIELD_LEN and FIELD_DEC.
  write_structure({{"LINE", 'C', 3589, 0}}, *table);
  table->close();
  // Builds a 32-byte field descriptor: the name NUL-padded to 11 bytes, the type, 4 zero bytes,
  // the width, then 15 zero bytes.
  auto descriptor = [](std::string name, char type, char width) {
    name.resize(11, '\0');
    return name + type + std::string(4, '\0') + width + std::string(1 + 14, '\0');  // decimals 0, reserved 14
  };
  // The header is 32 bytes plus four 32-byte descriptors plus the 0x0D terminator. The record is a
  // leading space for the deleted flag, then the four fields padded to 10, 1, 3 and 4.
  std::string bytes = folder.read("tempstru.dbf");
  // Byte 0 is the version byte, 0x03.
  EXPECT_EQ(bytes.substr(0, 1), "\x03");
  // Bytes 1 to 3 hold the day of writing, which the layout's own tests check.
  EXPECT_EQ(bytes.substr(4),
            std::string("\x01\0\0\0" "\xA1\0" "\x13\0", 8) + std::string(20, '\0') +  // 1 record, 161, 1+10+1+3+4
                descriptor("FIELD_NAME", 'C', 10) + descriptor("FIELD_TYPE", 'C', 1) + descriptor("FIELD_LEN", 'N', 3) +
                descriptor("FIELD_DEC", 'N', 4) + "\x0D" +
                " LINE      C  5  14" + "\x1A");  // 3589 = 14 * 256 + 5
}

TEST(Structure, SplitsCharacterWidthsAndReadsThemBack) {
  // A character width is stored as FIELD_LEN = width % 256 and FIELD_DEC = width / 256. So 3839 =
  // 14 × 256 + 255 gives "255" and "14", 256 gives "0" and "1", and 65500 = 255 × 256 + 220 gives
  // "220" and "255". Numeric fields keep their width and decimals as they are.
  struct Case {
    FieldDef field;
    std::string len, dec;
  } cases[] = {
      {{"LINE", 'C', 3589, 0}, "  5", "  14"},  {{"WIDE", 'C', 3839, 0}, "255", "  14"},
      {{"WORD", 'C', 250, 0}, "250", "   0"},   {{"STOPWORD", 'C', 40, 0}, " 40", "   0"},
      {{"NR", 'C', 6, 0}, "  6", "   0"},       {{"BLANK", 'C', 3, 0}, "  3", "   0"},
      {{"C256", 'C', 256, 0}, "  0", "   1"},   {{"MAX", 'C', 65500, 0}, "220", " 255"},
      {{"COUNT", 'N', 6, 0}, "  6", "   0"},    {{"AMOUNT", 'N', 20, 18}, " 20", "  18"},
  };
  for (const Case& c : cases) {
    TempFolder folder;
    auto table = DbfTable::create(platform::disk_file_system(), folder / "temp2.dbf", structure_fields(), kClock);
    write_structure({c.field}, *table);
    // Moves to the single record just written so that its fields can be compared.
    table->go_to(1);
    // The name is stored left-aligned and space-padded to 10 characters.
    EXPECT_EQ(std::string(table->field(0)), (c.field.name + "          ").substr(0, 10));
    EXPECT_EQ(table->field(1), std::string(1, c.field.type));
    EXPECT_EQ(table->field(2), c.len) << c.field.name;
    EXPECT_EQ(table->field(3), c.dec) << c.field.name;
    // Reading back must give the same FieldDef, so the split is undone exactly; for example, 5 +
    // 14 × 256 = 3589.
    EXPECT_EQ(fields_from_structure(*table), std::vector<FieldDef>{c.field});
    table->close();
  }
}

TEST(Structure, ReadsEveryRecordByTheNameRule) {
  TempFolder folder;
  // Names are trimmed and upper-cased, a lower-case type is accepted, a number's fraction is
  // dropped, and a deleted record is still read.
  auto table = structure_table(folder, {
                                           {"  line    ", "C", "  5", "  14"},
                                           {"Stopword  ", "c", " 40", "    "},  // a blank number counts as 0
                                           {"blank     ", "C", "  3", "   0", true},  // deleted records count
                                           {"amount    ", "N", "5.9", "   2"},   // integer parts
                                           {"odd       ", "C", " -1", "   1"},   // 256 - 1
                                       });
  table->go_to(1);
  // For "odd", -1 + 1 × 256 = 255, so a negative FIELD_LEN is joined as it is with the FIELD_DEC
  // part.
  EXPECT_EQ(fields_from_structure(*table), (std::vector<FieldDef>{
                                               {"LINE", 'C', 3589, 0},
                                               {"STOPWORD", 'C', 40, 0},
                                               {"BLANK", 'C', 3, 0},
                                               {"AMOUNT", 'N', 5, 2},
                                               {"ODD", 'C', 255, 0},
                                           }));
  EXPECT_EQ(table->recno(), 0u);  // left past the end
  table->close();
}

TEST(Structure, RefusesRecordsThatGiveNoValidField) {
  // Each bad record is placed second, after a valid NR record, so the message names record 2 and a
  // repeated name has an earlier one to clash with. Names are compared upper-cased, so "nr"
  // clashes with "NR". Widths are joined as len + 256 × dec; for example, "0" and "256" give
  // 65536.
  struct Case {
    Raw raw;
    std::string problem;
  } cases[] = {
      {{"A         ", "C", "  0", "   0"}, "field width below 1"},
      {{"A         ", "C", " -1", "   0"}, "field width below 1"},
      {{"A         ", "N", "  0", "   0"}, "field width below 1"},
      {{"A         ", "C", "  0", " 256"}, "character width 65536 or more"},
      {{"A         ", "C", "999", "9999"}, "character width 65536 or more"},
      {{"A         ", "N", " 21", "   0"}, "numeric width above 20"},
      {{"A         ", "N", " 10", "  19"}, "decimals above 18"},
      {{"A         ", "N", " 10", "  -1"}, "decimals below 0"},
      {{"A         ", "D", "  8", "   0"}, "unknown field type 'D'"},
      {{"A         ", " ", "  8", "   0"}, "unknown field type ' '"},
      {{"          ", "C", "  8", "   0"}, "empty field name"},
      {{"nr        ", "C", "  6", "   0"}, "field name 'NR' occurs twice"},
      {{"A\x01        ", "C", "  6", "   0"}, "field name with a control character"},
      // A repeated name is told last.
      {{"NR        ", "C", "  0", "   0"}, "field width below 1"},
      {{"NR        ", "X", "  6", "   0"}, "unknown field type 'X'"},
      // Numbers far beyond any field are refused as they are, not as what they overflow to.
      {{"A         ", "C", "  0", "9e99"}, "character width 65536 or more"},
      {{"A         ", "C", "  0", "-9e9"}, "field width below 1"},
      {{"A         ", "C", "9e9", "-9e6"}, "character width 65536 or more"},
      {{"A         ", "N", "9e9", "   0"}, "numeric width above 20"},
      {{"A         ", "N", " 10", "-9e9"}, "decimals below 0"},
      {{"A         ", "N", " 10", "9e99"}, "decimals above 18"},
  };
  for (const Case& c : cases) {
    TempFolder folder;
    auto table = structure_table(folder, {{"NR        ", "C", "  6", "   0"}, c.raw});
    try {
      fields_from_structure(*table);
      ADD_FAILURE() << c.problem << ": accepted";
    } catch (const Failure& f) {
      EXPECT_EQ(f.kind(), ErrorKind::kRunTime);
      EXPECT_EQ(f.number(), kErrorDatabase);
      // The message is the record's 1-based number and the table's path in quotes, then a
      // semicolon followed directly by the problem.
      EXPECT_EQ(f.description(), "Invalid structure record 2 in '" + (folder / "tempstru.dbf") + "';" + c.problem);
    }
    table->close();
  }
}

// A structure table of another program's may keep its numbers in wider fields, wide
// enough for infinities: a width joined from opposite ones is no number at all.
TEST(Structure, AWidthThatIsNoNumberIsRefused) {
  // FIELD_LEN and FIELD_DEC are N 8 here, wide enough for "1e9999" and "-1e9999". The test expects
  // the pair to be refused as a width below 1.
  TempFolder folder;
  auto table = DbfTable::create(platform::disk_file_system(), folder / "tempstru.dbf",
                                {{"FIELD_NAME", 'C', 10, 0}, {"FIELD_TYPE", 'C', 1, 0}, {"FIELD_LEN", 'N', 8, 0},
                                 {"FIELD_DEC", 'N', 8, 0}},
                                kClock);
  table->append_blank();
  table->set_field(0, "A         ");
  table->set_field(1, "C");
  table->set_field(2, "  1e9999");
  table->set_field(3, " -1e9999");
  try {
    fields_from_structure(*table);
    ADD_FAILURE() << "accepted";
  } catch (const Failure& f) {
    // The record number is 1 here, since this table holds only the one record.
    EXPECT_EQ(f.description(), "Invalid structure record 1 in '" + (folder / "tempstru.dbf") + "';field width below 1");
  }
  table->close();
}

TEST(Structure, NeedsAStructureTable) {
  TempFolder folder;
  // A table whose only field is WORD is not a structure table, so both reading a structure from it
  // and writing one into it throw.
  auto table = DbfTable::create(platform::disk_file_system(), folder / "words.dbf", {{"WORD", 'C', 10, 0}}, kClock);
  EXPECT_THROW(fields_from_structure(*table), Failure);
  EXPECT_THROW(write_structure({{"A", 'C', 1, 0}}, *table), Failure);
  table->close();
}

}  // namespace
}  // namespace platform
