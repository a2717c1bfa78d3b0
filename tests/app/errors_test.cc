// Failures on the way: the report, abort and ignore, and answers that name the
// program's own tables or carry an extension. Nothing of the user's is ever lost.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "tests/support/program.h"

namespace testing_support {
namespace {

using testing::EndsWith;

// The error report as it ends the output on plain standard output: a blank line, the
// error, the caller, the description a line per part, the question and the answer.
std::string report(const std::string& error, const std::string& caller, const std::string& description,
                   const std::string& answer) {
  // Joins the parts with the layout the program prints, so EndsWith can check the whole closing
  // report at once, including the echoed answer.
  return "\n\n" + error + "\nCalled from " + caller + "\n" + description + "\nAbort or Ignore? (A/I) " + answer;
}

TEST(Errors, AMissingTextFileIsReportedAndIgnoredOrAborted) {
  struct Case {
    std::string more_keys;
    int exit_code;
    std::string answer;  // as echoed: other keys are passed over, the end of the input aborts
  };
  // After "missing" and Enter, "x?A" shows that x and ? are passed over until A aborts; an empty
  // rest ends the input, which aborts and echoes A.
  const Case cases[] = {{"i", 0, "I"}, {"I", 0, "I"}, {"a", 2, "A"}, {"x?A", 2, "A"}, {"", 2, "A"}};
  // The caller's line number is looked up from the call's text in app/lexomat.cc, so the
  // expectation follows edits to that file.
  const std::string caller = "lexomat(" + std::to_string(source_line("app/lexomat.cc", "rt.import_text(vt1);")) + ")";
  for (const Case& c : cases) {
    TempFolder folder;
    folder.write("wrdfrq.txt", "an older list\r\n");
    RunResult run = run_lexomat(folder.path(), keys("missing", c.more_keys));
    EXPECT_EQ(run.exit_code, c.exit_code) << c.more_keys << run.output;
    EXPECT_THAT(run.output, EndsWith(report("Input/output error 101", caller, "file 'missing.txt'", c.answer)));
    if (c.exit_code == 0) {
      // Ignoring the failure lets the run finish on an empty text: the older list is replaced by
      // an empty one, and both tables exist with no rows.
      EXPECT_EQ(folder.read("wrdfrq.txt"), "");
      EXPECT_EQ(read_table(folder / "missing.dbf").rows.size(), 0u);
      EXPECT_EQ(read_table(folder / "wrdfrq.dbf").rows.size(), 0u);
    } else {
      // An abort leaves the earlier list byte for byte.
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
  // Answers that name work tables, carry an extension, hold a path, blanks or escapes; 200 'i'
  // keys ignore whatever reports follow.
  for (const char* answer : {"text.txt", "records", "words", "temp", "stopword", "wrdfrq", "temp1", "temp2",
                             "tempstru", "notes", "notes.dbf", "sub/dir", "   ", "\x1b\x1b"}) {
    TempFolder folder;
    for (const auto& [name, bytes] : user_files) folder.write(name, bytes);
    RunResult run = run_lexomat(folder.path(), keys(answer, std::string(200, 'i')));
    // Either ending is allowed; what matters is that no user file changes.
    EXPECT_TRUE(run.exit_code == 0 || run.exit_code == 2) << answer << run.output;
    for (const auto& [name, bytes] : user_files) EXPECT_EQ(folder.read(name), bytes) << answer << " changed " << name;
  }
}

TEST(Errors, WrdfrqTxtThatCannotBeCreatedIsReportedAndNothingIsWritten) {
  TempFolder folder;
  folder.write("t.txt", "a b\n");
  // A folder under the list's name makes its creation fail.
  std::filesystem::create_directory(folder / "wrdfrq.txt");
  RunResult run = run_lexomat(folder.path(), keys("t", "i"));
  EXPECT_EQ(run.exit_code, 0) << run.output;
  const std::string caller =
      "lexomat(" + std::to_string(source_line("app/lexomat.cc", "rt.export_text(\"wrdfrq.txt\");")) + ")";
  EXPECT_THAT(run.output, EndsWith(report("Input/output error 101", caller, "file 'wrdfrq.txt'", "I")));
  EXPECT_TRUE(std::filesystem::is_directory(folder / "wrdfrq.txt"));
}

TEST(Errors, ACountAboveSixDigitsIsReportedAndWrittenAsZero) {
  std::string line;
  for (int i = 0; i < 1000; ++i) line += "a ";
  line += "\n";
  std::string text;
  // 1000 lines of 1000 "a" give 1,000,000, and the final "a\n" makes 1,000,001, one above the six
  // digits of N6.0.
  for (int i = 0; i < 1000; ++i) text += line;
  text += "b\n";
  TempFolder folder;
  folder.write("t.txt", text + "a\n");
  RunResult run = run_lexomat(folder.path(), keys("t", "i"));
  // Only the last 2000 bytes of the long output are shown on failure.
  ASSERT_EQ(run.exit_code, 0) << run.output.substr(run.output.size() > 2000 ? run.output.size() - 2000 : 0);
  const std::string caller = "wrdfrq(" + std::to_string(source_line("app/wrdfrq.cc", "rt.replace(\"nr\", t);")) + ")";
  EXPECT_THAT(run.output, EndsWith(report("Run-time error 205", caller,
                                          "Numeric field overflow, loosing data\nvalue 1000001 > N6.0 field", "I")));
  // The overflowing count is stored as 0, so "b" with 1 comes first.
  EXPECT_EQ(folder.read("wrdfrq.txt"), out_line(1, "b") + out_line(0, "a"));
}

}  // namespace
}  // namespace testing_support
