// How lines become words: the blank as the only separator, the stop at ten blanks or
// at a control character, and the cut to fifty characters.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/support/program.h"

namespace testing_support {
namespace {

struct SplitCase {
  std::string line;
  std::vector<std::string> words;  // in order, trailing blanks removed
};

std::vector<std::string> words_of(const std::string& text) {
  TempFolder folder;
  folder.write("t.txt", text);
  // Lines longer than the records' field are cut after an overflow report: ignore it.
  RunResult run = run_lexomat(folder.path(), keys("t", "iiii"));
  EXPECT_EQ(run.exit_code, 0) << run.output;
  return column(read_table(folder / "words.dbf"), "WORD");
}

TEST(Splitting, CutsEachLineAtEveryBlankUntilTenBlanksOrAControlCharacter) {
  std::string sixty(60, 'x');
  std::string no_blank(4000, 'y');
  std::string last_blank = std::string(3588, 'z') + " ";
  std::vector<std::string> nine_empty(9, "");
  auto with = [](std::vector<std::string> words, std::vector<std::string> more) {
    words.insert(words.end(), more.begin(), more.end());
    return words;
  };
  const SplitCase cases[] = {
      {"one two three", {"one", "two", "three"}},
      {"a  b", {"a", "", "b"}},
      {" a", {"", "a"}},
      {std::string(9, ' ') + "a", with(nine_empty, {"a"})},
      {std::string(10, ' ') + "a", {}},
      {"a" + std::string(10, ' ') + "b", with(with({"a"}, nine_empty), {"b"})},
      {"a" + std::string(11, ' ') + "b", {"a"}},
      {"\ta b", {}},
      {" \ta", {}},
      {"a\tb c", {"a\tb", "c"}},
      {"a \tb", {"a"}},
      {"Word, word", {"Word,", "word"}},
      {sixty + " b", {std::string(50, 'x'), "b"}},
      {"a b   ", {"a", "b"}},
      {last_blank + "tail", {std::string(50, 'z')}},
      {no_blank, {std::string(50, 'y')}},
      {"\x01" + no_blank, {}},
  };
  for (const SplitCase& c : cases) {
    EXPECT_EQ(words_of(c.line + "\n"), c.words) << "line: " << c.line.substr(0, 40);
  }
}

TEST(Splitting, EveryWordCarriesTheNumberOfItsLine) {
  TempFolder folder;
  folder.write("t.txt", "a b\n\nb\n");
  ASSERT_EQ(run_lexomat(folder.path(), keys("t")).exit_code, 0);
  TableContents words = read_table(folder / "words.dbf");
  EXPECT_THAT(column(words, "WORD"), ::testing::ElementsAre("a", "b", "b"));
  EXPECT_THAT(column(words, "NR"), ::testing::ElementsAre("   1", "   1", "   3"));
  EXPECT_FALSE(folder.exists("records.dbf"));
  EXPECT_FALSE(folder.exists("temp1.dbf"));
  EXPECT_FALSE(folder.exists("temp2.dbf"));
}

}  // namespace
}  // namespace testing_support
