// How the text file becomes records: reads ended by a line feed or by the read limit,
// numbering, the narrower copy into records, and the overflow reports on the way.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/support/program.h"

namespace testing_support {
namespace {

using ::testing::ElementsAre;

// One text given to the program and what its tables must then hold: `lines` is the LINE column of
// the answer's table and `words` the WORD column of words.dbf.
struct LoadCase {
  std::string name;
  std::string text;
  std::vector<std::string> lines;  // the answer's table, trailing blanks removed
  std::vector<std::string> words;
};

// The search goes on one character after each hit, so overlapping hits count too: "aa" in "aaaa"
// counts 3.
size_t count_of(const std::string& haystack, const std::string& needle) {
  size_t count = 0;
  for (size_t at = haystack.find(needle); at != std::string::npos; at = haystack.find(needle, at + 1)) ++count;
  return count;
}

// A record ends at a line feed or when a read reaches its limit, and NUL ends what a read keeps.
// So "x\0yz w\n" keeps only "x". A lone CR ends nothing, and it does not split words either. The
// mark after the last line feed makes one more empty record. With 4872 q's and CR LF, the CR still
// fits in the first read and the LF alone makes a second, empty record. With LF alone, one read
// takes it all.
TEST(Loading, EachReadOfTheFileGivesOneNumberedRecord) {
  std::string long_line(4872, 'q');
  const LoadCase cases[] = {
      {"CR LF", "a\r\n\r\nb\r\n", {"a", "", "b"}, {"a", "b"}},
      {"LF", "a\n\nb\n", {"a", "", "b"}, {"a", "b"}},
      {"no final line end", "a\n\nb", {"a", "", "b"}, {"a", "b"}},
      {"end-of-file mark", "a\n\nb\n\x1a", {"a", "", "b", ""}, {"a", "b"}},
      {"empty file", "", {}, {}},
      {"carriage returns alone", "a\rb\rc", {"a\rb\rc"}, {"a\rb\rc"}},
      {"NUL ends the read", std::string("x\0yz w\nq\n", 9), {"x", "q"}, {"x", "q"}},
      {"NUL first", std::string("\0abc\nq\n", 7), {"", "q"}, {"q"}},
      {"80 blanks", std::string(80, ' ') + "gone\nkept\n", {std::string(80, ' ') + "gone", "kept"}, {"kept"}},
      {"4872 and CR LF", long_line + "\r\n", {long_line.substr(0, 3839), ""}, {std::string(50, 'q')}},
      {"4872 and LF", long_line + "\n", {long_line.substr(0, 3839)}, {std::string(50, 'q')}},
  };
  for (const LoadCase& c : cases) {
    TempFolder folder;
    folder.write("t.txt", c.text);
    RunResult run = run_lexomat(folder.path(), keys("t", "iiii"));
    ASSERT_EQ(run.exit_code, 0) << c.name << run.output;
    TableContents answer = read_table(folder / "t.dbf");
    EXPECT_EQ(column(answer, "LINE"), c.lines) << c.name;
    // Field 1 is NR: each record, not each line of the text, takes the next number from 1 on.
    for (size_t i = 0; i < answer.rows.size(); ++i) EXPECT_EQ(answer.rows[i].fields[1], str_nr(i + 1)) << c.name;
    EXPECT_EQ(column(read_table(folder / "words.dbf"), "WORD"), c.words) << c.name;
  }
}

TEST(Loading, ALineLongerThanOneReadGoesOnInTheNextRecords) {
  std::string line;
  // The letters run through the alphabet, so each piece shows where in the line it came from.
  for (int i = 0; i < 10000; ++i) line += static_cast<char>('a' + i % 26);
  TempFolder folder;
  folder.write("t.txt", line + "\n");
  RunResult run = run_lexomat(folder.path(), keys("t", "iiii"));
  ASSERT_EQ(run.exit_code, 0) << run.output;
  TableContents answer = read_table(folder / "t.dbf");
  // A read without a line feed takes 4873 characters, so records start at 0, 4873 and 9746. The
  // last holds the 10000 - 9746 = 254 left, and each LINE keeps at most 3839.
  EXPECT_THAT(column(answer, "LINE"),
              ElementsAre(line.substr(0, 3839), line.substr(4873, 3839), line.substr(9746, 254)));
  EXPECT_THAT(column(answer, "NR"), ElementsAre("   1", "   2", "   3"));
  // The first two records lose characters 3590 on in records: one report each.
  EXPECT_EQ(count_of(run.output, "Character field overflow, loosing data"), 2u) << run.output;
  // Each record gives one word, its first 50 characters.
  EXPECT_THAT(column(read_table(folder / "words.dbf"), "WORD"),
              ElementsAre(line.substr(0, 50), line.substr(4873, 50), line.substr(9746, 50)));
}

TEST(Loading, TheOverflowReportNamesTheLineItsLengthAndTheField) {
  TempFolder folder;
  // The second line is 3600 bytes too, but its trimmed length is 3589 and fits, so only the first
  // line is reported.
  folder.write("t.txt", std::string(3600, 'a') + "\n" + std::string(3589, 'b') + std::string(11, ' ') + "\n");
  RunResult run = run_lexomat(folder.path(), keys("t", "i"));
  ASSERT_EQ(run.exit_code, 0) << run.output;
  EXPECT_EQ(count_of(run.output, "Character field overflow, loosing data"), 1u) << run.output;
  EXPECT_NE(run.output.find("'aaaaaaaaaaaaaaaaaaaa...' trimmed lenght=3600 > C3589.0 field"), std::string::npos)
      << run.output;
}

// NR is six characters: a number right-aligned in four, then two blanks. At 10000 it no longer
// fits in four and shows as asterisks.
TEST(Loading, LinesFromTheTenThousandthOnAreNumberedWithAsterisks) {
  std::string text;
  for (int i = 0; i < 10001; ++i) text += "w\n";
  TempFolder folder;
  folder.write("t.txt", text);
  ASSERT_EQ(run_lexomat(folder.path(), keys("t")).exit_code, 0);
  TableContents answer = read_table(folder / "t.dbf");
  ASSERT_EQ(answer.rows.size(), 10001u);
  EXPECT_EQ(answer.rows[9998].fields[1], "9999  ");
  EXPECT_EQ(answer.rows[9999].fields[1], "****  ");
  EXPECT_EQ(answer.rows[10000].fields[1], "****  ");
  // The list still counts all 10001 lines' words, whatever their NR shows.
  EXPECT_EQ(folder.read("wrdfrq.txt"), out_line(10001, "w"));
}

}  // namespace
}  // namespace testing_support
