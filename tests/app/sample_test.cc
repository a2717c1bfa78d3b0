// The sample the README's first command runs on: a key and Enter alone give the list
// a newcomer's first run shows, and nothing more than the files .gitignore names.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/support/program.h"

namespace testing_support {
namespace {

TEST(Sample, EnterAloneListsTheWordsOfTheSampleText) {
  TempFolder folder;
  for (const char* name : {"TEXT.txt", "wrdfrq.expected"}) folder.write(name, source_file(std::string("sample/") + name));

  RunResult run = run_lexomat(folder.path(), keys(""));
  ASSERT_EQ(run.exit_code, 0) << run.output;

  std::string list = folder.read("wrdfrq.txt");
  EXPECT_EQ(list.substr(0, 8 * kListLineSize),
            out_line(9, "the") + out_line(6, "and") + out_line(5, "text") + out_line(3, "a") + out_line(3, "of") +
                out_line(3, "two") + out_line(2, "A") + out_line(2, "The"));
  EXPECT_EQ(list, folder.read("wrdfrq.expected"));
  EXPECT_THAT(folder.files(),
              ::testing::ElementsAre("TEXT.dbf", "TEXT.txt", "freq.lxi", "nr.lxi", "temp.dbf", "word.lxi", "words.dbf",
                                     "wrdfrq.dbf", "wrdfrq.expected", "wrdfrq.lxi", "wrdfrq.txt"));
}

}  // namespace
}  // namespace testing_support
