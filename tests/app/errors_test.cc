// Failures on the way: the report, abort and ignore, and answers that name the
// program's own tables or carry an extension. Nothing of the user's is ever lost.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "tests/app/app_test_support.h"

namespace testing_support {
namespace {

TEST(Errors, AMissingTextFileIsReportedAndIgnoredOrAborted) {
  struct Case {
    std::string more_keys;
    int exit_code;
  };
  const Case cases[] = {{"i", 0}, {"I", 0}, {"a", 2}, {"x?A", 2}, {"", 2}};
  for (const Case& c : cases) {
    TempFolder folder;
    folder.write("wrdfrq.txt", "an older list\r\n");
    RunResult run = run_lexomat(folder.path(), keys("missing", c.more_keys));
    EXPECT_EQ(run.exit_code, c.exit_code) << c.more_keys << run.output;
    EXPECT_NE(run.output.find("file 'missing.txt'"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("101"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("lexomat"), std::string::npos) << run.output;
    if (c.exit_code == 0) {
      EXPECT_EQ(folder.read("wrdfrq.txt"), "");
      EXPECT_EQ(read_table(folder / "missing.dbf").rows.size(), 0u);
      EXPECT_EQ(read_table(folder / "wrdfrq.dbf").rows.size(), 0u);
    } else {
      EXPECT_EQ(folder.read("wrdfrq.txt"), "an older list\r\n");
    }
  }
}

TEST(Errors, AnswersThatNameWorkTablesNeverTouchTheUsersFiles) {
  const std::map<std::string, std::string> user_files = {
      {"TEXT.txt", "upper case text\n"},
      {"text.txt.txt", "text of the answer with an extension\n"},
      {"stopword.txt", "of\n"},
      {"notes.dbf", "not a table at all"},
      {"other.txt", "unrelated\n"},
  };
  for (const char* answer : {"text.txt", "records", "words", "temp", "stopword", "wrdfrq", "temp1", "temp2",
                             "tempstru", "notes", "notes.dbf", "sub/dir", "   ", "\x1b\x1b"}) {
    TempFolder folder;
    for (const auto& [name, bytes] : user_files) folder.write(name, bytes);
    RunResult run = run_lexomat(folder.path(), keys(answer, std::string(200, 'i')));
    EXPECT_TRUE(run.exit_code == 0 || run.exit_code == 2) << answer << run.output;
    for (const auto& [name, bytes] : user_files) EXPECT_EQ(folder.read(name), bytes) << answer << " changed " << name;
  }
}

TEST(Errors, WrdfrqTxtThatCannotBeCreatedIsReportedAndNothingIsWritten) {
  TempFolder folder;
  folder.write("t.txt", "a b\n");
  std::filesystem::create_directory(folder / "wrdfrq.txt");
  RunResult run = run_lexomat(folder.path(), keys("t", "i"));
  EXPECT_EQ(run.exit_code, 0) << run.output;
  EXPECT_NE(run.output.find("file 'wrdfrq.txt'"), std::string::npos) << run.output;
  EXPECT_TRUE(std::filesystem::is_directory(folder / "wrdfrq.txt"));
}

TEST(Errors, ACountAboveSixDigitsIsReportedAndWrittenAsZero) {
  std::string line;
  for (int i = 0; i < 1000; ++i) line += "a ";
  line += "\n";
  std::string text;
  for (int i = 0; i < 1000; ++i) text += line;
  text += "b\n";
  TempFolder folder;
  folder.write("t.txt", text + "a\n");
  RunResult run = run_lexomat(folder.path(), keys("t", "i"));
  ASSERT_EQ(run.exit_code, 0) << run.output.substr(run.output.size() > 2000 ? run.output.size() - 2000 : 0);
  EXPECT_NE(run.output.find("Numeric field overflow"), std::string::npos);
  EXPECT_EQ(folder.read("wrdfrq.txt"), out_line(1, "b") + out_line(0, "a"));
}

}  // namespace
}  // namespace testing_support
