// A whole run over a short text: the list, the tables and the index files it leaves.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/core/disk_file_system.h"
#include "platform/index/index_file.h"
#include "tests/support/program.h"

namespace testing_support {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// An empty answer makes the tables for TEXT, which are written as TEXT.dbf beside text.txt.
TEST(MainRoad, CountsSortsAndWritesTheListAndTheTables) {
  TempFolder folder;
  folder.write("text.txt", "the cat sat on the mat\r\nThe dog and the cat\r\n");

  RunResult run = run_lexomat(folder.path(), keys(""));
  ASSERT_EQ(run.exit_code, 0) << run.output;

  // Case matters, so "The" and "the" count apart. Ties go by byte, and 'T' comes before lowercase
  // letters.
  EXPECT_EQ(folder.read("wrdfrq.txt"), out_line(3, "the") + out_line(2, "cat") + out_line(1, "The") +
                                           out_line(1, "and") + out_line(1, "dog") + out_line(1, "mat") +
                                           out_line(1, "on") + out_line(1, "sat"));
  EXPECT_THAT(folder.files(), ElementsAre("TEXT.dbf", "freq.lxi", "nr.lxi", "temp.dbf", "text.txt", "word.lxi",
                                          "words.dbf", "wrdfrq.dbf", "wrdfrq.lxi", "wrdfrq.txt"));

  TableContents answer = read_table(folder / "TEXT.dbf");
  ASSERT_EQ(answer.fields.size(), 2u);
  // LINE is 3839 wide, the most a record keeps of a read.
  EXPECT_EQ(answer.fields[0], (platform::FieldDef{"LINE", 'C', 3839, 0}));
  EXPECT_EQ(answer.fields[1], (platform::FieldDef{"NR", 'C', 6, 0}));
  EXPECT_THAT(column(answer, "LINE"), ElementsAre("the cat sat on the mat", "The dog and the cat"));
  ASSERT_EQ(answer.rows.size(), 2u);
  EXPECT_EQ(answer.rows[1].fields[1], "   2  ");

  TableContents words = read_table(folder / "words.dbf");
  // Every word is a row that carries the NR of its line.
  EXPECT_EQ(words.fields, (std::vector<platform::FieldDef>{{"NR", 'C', 6, 0}, {"BLANK", 'C', 3, 0}, {"WORD", 'C', 250, 0}}));
  EXPECT_THAT(column(words, "WORD"),
              ElementsAre("the", "cat", "sat", "on", "the", "mat", "The", "dog", "and", "the", "cat"));
  // Row 6, "The", is the first word of the second line, so it carries that line's number.
  EXPECT_EQ(words.rows[6].fields[0], "   2  ");
  EXPECT_EQ(words.rows[6].fields[1], "   ");

  // In the counted tables NR is numeric (N) and holds the count, not a line number.
  std::vector<platform::FieldDef> counted{{"NR", 'N', 6, 0}, {"BLANK", 'C', 3, 0}, {"WORD", 'C', 250, 0}};
  for (const char* name : {"wrdfrq.dbf", "temp.dbf"}) {
    TableContents table = read_table(folder / name);
    EXPECT_EQ(table.fields, counted) << name;
    EXPECT_THAT(column(table, "WORD"), ElementsAre("the", "cat", "The", "and", "dog", "mat", "on", "sat")) << name;
    EXPECT_THAT(column(table, "NR"), ElementsAre("     3", "     2", "     1", "     1", "     1", "     1", "     1",
                                                 "     1"))
        << name;
  }
  // The list table's bytes are checked against the dBASE layout. Two-byte fields are read low byte
  // first.
  std::string file = folder.read("wrdfrq.dbf");
  auto byte = [&](size_t at) { return static_cast<unsigned char>(file[at]); };
  EXPECT_EQ(byte(0), 0x03);
  EXPECT_EQ(byte(4) + 256 * byte(5), 8);     // records
  // 129 is a 32-byte header, plus three 32-byte field descriptors, plus the 0x0D ending them at
  // byte 128.
  EXPECT_EQ(byte(8) + 256 * byte(9), 129);   // header length
  // 260 is one byte for the deletion flag plus 6 + 3 + 250 for the fields.
  EXPECT_EQ(byte(10) + 256 * byte(11), 260); // record length
  EXPECT_EQ(byte(128), 0x0D);
  // The size is the header, plus 8 records of 260, plus the 0x1A end mark.
  EXPECT_EQ(file.size(), 129u + 8 * 260 + 1);
  EXPECT_EQ(byte(file.size() - 1), 0x1A);

  // The index files stay: freq orders the cleaned wrdfrq (in word order) by count.
  auto freq = platform::IndexFile::open(platform::disk_file_system(), folder / "freq.lxi");
  EXPECT_EQ(freq->index_key().expression, " -nr");
  std::vector<uint32_t> order;
  // A record number of 0 ends the walk.
  for (uint32_t recno = freq->first(); recno != 0; recno = freq->next()) order.push_back(recno);
  // In word order the records are The=1, and=2, cat=3, dog=4, mat=5, on=6, sat=7, the=8. By
  // descending count that gives "the" (3), then "cat" (2), then the count-1 words in record order.
  EXPECT_THAT(order, ElementsAre(8, 3, 1, 2, 4, 5, 6, 7));
  // nr.lxi has one entry per line (2), word.lxi one per word (11), and wrdfrq.lxi one per distinct
  // word (8).
  const std::pair<const char*, uint64_t> indexes[] = {{"nr.lxi", 2}, {"word.lxi", 11}, {"wrdfrq.lxi", 8}};
  for (const auto& [name, entries] : indexes) EXPECT_EQ(platform::IndexFile::open(platform::disk_file_system(), folder / name)->entry_count(), entries) << name;
}

struct OrderCase {
  const char* text;
  std::string expected;
};

// Equal counts are ordered by unsigned byte, so 0xE9 comes after 'z' and digits come before
// letters. Two spaces make no empty word. Tab and CR stay inside a word. An empty text gives an
// empty list.
TEST(MainRoad, OrdersByDescendingCountThenByBytes) {
  const OrderCase cases[] = {
      {"b a b a c\n", out_line(2, "a") + out_line(2, "b") + out_line(1, "c")},
      {"the The\n", out_line(1, "The") + out_line(1, "the")},
      {"the The the\n", out_line(2, "the") + out_line(1, "The")},
      {"12 a and\n", out_line(1, "12") + out_line(1, "a") + out_line(1, "and")},
      {"\xe9t\xe9 zoo zoo \xe9t\xe9 b\n", out_line(2, "zoo") + out_line(2, "\xe9t\xe9") + out_line(1, "b")},
      {"a  b\n", out_line(1, "a") + out_line(1, "b")},
      {"a\tb a\rb\n", out_line(1, "a\tb") + out_line(1, "a\rb")},
      {"", ""},
  };
  for (const OrderCase& c : cases) {
    TempFolder folder;
    folder.write("t.txt", c.text);
    RunResult run = run_lexomat(folder.path(), keys("t"));
    ASSERT_EQ(run.exit_code, 0) << run.output;
    EXPECT_EQ(folder.read("wrdfrq.txt"), c.expected) << c.text;
  }
}

TEST(MainRoad, ReplacesTheTablesAndTheListOfAnEarlierRun) {
  TempFolder folder;
  folder.write("t.txt", "one two two three three three four four four four\n");
  ASSERT_EQ(run_lexomat(folder.path(), keys("t")).exit_code, 0);
  folder.write("t.txt", "x\n");
  // The second run's tables hold one row each, so they are rewritten and not added to.
  RunResult run = run_lexomat(folder.path(), keys("t"), {"some", "words"});
  ASSERT_EQ(run.exit_code, 0) << run.output;
  EXPECT_EQ(folder.read("wrdfrq.txt"), out_line(1, "x"));
  EXPECT_EQ(read_table(folder / "t.dbf").rows.size(), 1u);
  EXPECT_EQ(read_table(folder / "words.dbf").rows.size(), 1u);
  EXPECT_EQ(read_table(folder / "temp.dbf").rows.size(), 1u);
}

TEST(MainRoad, ShowsTheDialogueAndTheWorkingScreen) {
  TempFolder folder;
  folder.write("text.txt", "a\n");
  RunResult run = run_lexomat(folder.path(), keys(""));
  ASSERT_EQ(run.exit_code, 0) << run.output;
  // Each text starts after a line feed, so it begins a row of its own.
  EXPECT_NE(run.output.find("\nWords are counted between spaces. The Chinese text thus has to be \"separated.\"\n"),
            std::string::npos);
  EXPECT_NE(run.output.find("\nPress any key to continue ... "), std::string::npos);
  EXPECT_NE(run.output.find("\nElse, leave the programme with twice ESC\n"), std::string::npos);
  EXPECT_NE(run.output.find("\nType filename without extension :  "), std::string::npos);
  // The working line comes after two blank rows.
  EXPECT_NE(run.output.find("\n\n\nThe program is working. \n"), std::string::npos);
}

}  // namespace
}  // namespace testing_support
