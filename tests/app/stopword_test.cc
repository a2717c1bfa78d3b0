// Stop words and numeric words: each stop word removes the first word that begins
// with it, and every word that reads as a positive number goes.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/support/program.h"

namespace testing_support {
namespace {

// Each case runs the program once in a fresh folder; name only labels the failure messages, and
// text and stopwords become t.txt and stopword.txt.
struct StopCase {
  std::string name;
  std::string text;
  std::string stopwords;  // the bytes of "stopword.txt"
  std::vector<std::string> left;  // the words of wrdfrq.txt, in byte order
};

// Walks the list in fixed records of kListLineSize bytes, takes each record's word with list_word
// and trims its blanks. It sorts the result so that the comparison does not depend on the order of
// the list.
std::vector<std::string> listed_words(const std::string& list) {
  std::vector<std::string> words;
  // The bound stops before a record shorter than kListLineSize, so an empty list gives no words
  // and a cut-off tail is dropped.
  for (size_t at = 0; at + kListLineSize <= list.size(); at += kListLineSize) {
    words.push_back(platform::trim(list_word(list, at)));
  }
  std::sort(words.begin(), words.end());
  return words;
}

TEST(Stopwords, EachStopWordRemovesTheFirstWordThatBeginsWithIt) {
  const StopCase cases[] = {
      {"the word itself", "the then there\n", "the\n", {"then", "there"}},
      {"the first word beginning with it", "theory these\n", "the\n", {"these"}},
      {"a tab after the prefix sorts first", "the the\tcat\n", "the\n", {"the"}},
      {"listed twice removes one", "the then there\n", "the\r\nthe\r\n", {"then", "there"}},
      {"letter case counts", "the\n", "The\n", {"the"}},
      {"an inner blank finds nothing", "new york\n", "new york\n", {"new", "york"}},
      {"only 40 characters count", std::string(40, 'k') + "x\n", std::string(45, 'k') + "\n", {}},
      {"the empty line removes the empty word", "a  b\n", "\n", {"a", "b"}},
      {"without an empty word it removes the first", "b a c\n", "\n", {"b", "c"}},
      {"empty file", "z\n", "", {"z"}},
      {"end-of-file mark is one more empty stop word", "b a\n", "zz\n\x1a", {"b"}},
      {"1065 characters and CR LF give an empty second stop word", "b a\n", std::string(1065, 'm') + "\r\n", {"b"}},
      {"numbers", "12 3rd 1.5 +5 1e5 0.5 .5 -3 0 0.0 e5 x1 1e 007 1,000 -.5 - . $5\n", "",
       {"$5", "-", "-.5", "-3", ".", "0", "0.0", "e5", "x1"}},
  };
  // A new folder per case keeps the stopword.dbf and the other files of one run from reaching the
  // next.
  for (const StopCase& c : cases) {
    TempFolder folder;
    folder.write("t.txt", c.text);
    folder.write("stopword.txt", c.stopwords);
    RunResult run = run_lexomat(folder.path(), keys("t"));
    ASSERT_EQ(run.exit_code, 0) << c.name << run.output;
    std::vector<std::string> left = c.left;
    // Sorted because listed_words sorts too; two lists that hold the same words in another order
    // still match.
    std::sort(left.begin(), left.end());
    EXPECT_EQ(listed_words(folder.read("wrdfrq.txt")), left) << c.name;
  }
}

// The file is found under its upper-case name, and its CR is dropped before the line is stored.
// The 45 w's are cut to the 40-character field. "a" goes as a stop word and "12" as a number, so
// the list comes out empty.
TEST(Stopwords, LeavesTheStopWordTableAndKeepsNumbersWithoutTheFile) {
  TempFolder folder;
  folder.write("t.txt", "12 a\n");
  folder.write("STOPWORD.TXT", "a\r\n" + std::string(45, 'w') + "\n");
  ASSERT_EQ(run_lexomat(folder.path(), keys("t")).exit_code, 0);
  TableContents stop = read_table(folder / "stopword.dbf");
  EXPECT_EQ(stop.fields, (std::vector<platform::FieldDef>{{"STOPWORD", 'C', 40, 0}}));
  EXPECT_THAT(column(stop, "STOPWORD"), ::testing::ElementsAre("a", std::string(40, 'w')));
  EXPECT_EQ(folder.read("wrdfrq.txt"), "");

  // Only the table is copied over: without stopword.txt, both "12" and "a" stay, even though
  // stopword.dbf holds "a".
  TempFolder plain;
  plain.write("t.txt", "12 a\n");
  plain.write("stopword.dbf", folder.read("stopword.dbf"));
  ASSERT_EQ(run_lexomat(plain.path(), keys("t")).exit_code, 0);
  EXPECT_EQ(plain.read("wrdfrq.txt"), out_line(1, "12") + out_line(1, "a"));
  // Equal bytes show that the run neither rewrote nor removed the table.
  EXPECT_EQ(plain.read("stopword.dbf"), folder.read("stopword.dbf"));  // untouched without the text file
}

}  // namespace
}  // namespace testing_support
