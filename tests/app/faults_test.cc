// Nothing of the user's is lost, whatever a run meets, and no answer at the prompt
// crashes the program: it ends with a correct list or an error report.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include "tests/support/fault_checks.h"
#include "tests/support/program.h"
#include "tests/support/pty_session.h"

namespace testing_support {
namespace {

using ::testing::AnyOf;
using ::testing::Eq;
using ::testing::IsEmpty;

// The files a run with the answer `answer` may erase or write: its work tables and
// index files, the answer's table and the list.
std::vector<std::string> named_by_the_program(const std::string& answer) {
  return {"tempstru.dbf", "records.dbf", "RECORDS.DBF", "temp1.dbf", "temp2.dbf", "words.dbf", "wrdfrq.dbf",
          "temp.dbf",     "stopword.dbf", "nr.lxi",     "word.lxi",  "wrdfrq.lxi", "freq.lxi",  "wrdfrq.txt",
          "nr.ntx",       "word.ntx",    "word.ndx",   "wrdfrq.ndx", answer + ".dbf"};
}

TEST(Faults, NothingOfTheUsersIsLostByAnyRun) {
  TempFolder folder;
  folder.write("story.txt", "the cat sat on the mat\r\nthe dog 12 and the cat\r\n");
  folder.write("stopword.txt", "the\r\nand\r\n");
  folder.write("notes.txt", "unrelated notes\n");
  folder.write("other.dbf", small_table({"kept", "as", "is"}));
  folder.write("text.dbf", small_table({"default", "answer's", "table"}));
  folder.write("words.bak", small_table({"backup"}));
  folder.write("index.lxi", "not an index of this run");
  folder.write("readme", std::string("\x00\x01\xff binary", 10));
  std::filesystem::create_directory(folder / "sub");
  folder.write("sub/words.dbf", small_table({"in", "a", "subfolder"}));
  folder.write("sub/wrdfrq.txt", "a list of another folder\r\n");

  struct Run {
    const char* what;
    std::string answer;
    std::string more;
    long long file_size_limit;
  };
  const Run runs[] = {
      {"a whole run", "story", "", -1},
      {"a missing text, ignored", "missing", kIgnoreAll, -1},
      {"a missing text, aborted", "missing", "a", -1},
      {"a write that fails, aborted", "story", "a", 2000},
      {"a write that fails, ignored", "story", kIgnoreAll, 2000},
      {"an answer with a folder", "sub/words", kIgnoreAll, -1},
      {"a whole run again", "story", "", -1},
  };
  std::map<std::string, uint64_t> before = checksums(folder.path(), named_by_the_program("story"));
  for (const Run& r : runs) {
    SCOPED_TRACE(r.what);
    RunResult run = run_binary(LEXOMAT_BINARY, {}, folder.path(), keys(r.answer, r.more), 120, r.file_size_limit);
    EXPECT_THAT(run.exit_code, AnyOf(Eq(0), Eq(2))) << run.output;
    std::vector<std::string> skip = named_by_the_program("story");
    skip.push_back(r.answer + ".dbf");
    std::map<std::string, uint64_t> after = checksums(folder.path(), named_by_the_program("story"));
    for (const auto& [name, sum] : before) {
      if (std::find(skip.begin(), skip.end(), name) != skip.end()) continue;
      EXPECT_TRUE(after.count(name) && after[name] == sum) << name << " changed or went";
    }
    EXPECT_THAT(folder_faults(folder.path(), {"other.dbf", "text.dbf", "index.lxi"}), IsEmpty());
    before = after;  // the answer's own table may have changed in this run
  }
  EXPECT_EQ(folder.read("wrdfrq.txt"), out_line(2, "cat") + out_line(1, "dog") + out_line(1, "mat") +
                                           out_line(1, "on") + out_line(1, "sat"));
}

// Answers no one should type: each ends with exit code 0 or 2 (never a signal), and
// in the folder only what the program names changes.
TEST(Faults, BadAnswersEndInAListOrAReport) {
  const std::string answers[] = {
      std::string("\x01\x02\x04", 3), "\t", "a\x1b", std::string(1999, 'x'), std::string(2500, 'y'),
      "../outside", "/no/such/folder/t", "sub/dir/", "/", ".", "..", "   ", "*?[", "t.txt", "records", "words",
      "wrdfrq", "temp", "stopword", "tempstru", "temp1", "temp2"};
  for (const std::string& answer : answers) {
    SCOPED_TRACE("answer of " + std::to_string(answer.size()) + " bytes: " + answer.substr(0, 20));
    TempFolder outer;
    std::filesystem::create_directory(outer / "work");
    outer.write("outside.txt", "beyond the folder\n");
    std::string folder = outer / "work";
    std::ofstream(folder + "/t.txt") << "b a b\n";
    std::ofstream(folder + "/stopword.txt") << "x\n";

    RunResult run = run_lexomat(folder, keys(answer, kIgnoreAll));

    EXPECT_THAT(run.exit_code, AnyOf(Eq(0), Eq(2))) << run.output.substr(0, 3000);
    EXPECT_EQ(outer.read("outside.txt"), "beyond the folder\n");
    std::ifstream text(folder + "/t.txt");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(text), {}), "b a b\n");
    EXPECT_THAT(folder_faults(folder), IsEmpty());
  }
}

// The same through a terminal: control keys, ESC (which leaves) and a line that runs to 1999
// characters; the terminal's settings are back as they were at the end.
TEST(Faults, BadAnswersAtATerminalEndInAListOrAReport) {
  const std::string answers[] = {std::string("\x01\x02\x04\x1a", 4), "\x1b\x1b", "\x1b[A\x1bOP\x1b[15~t",
                                 std::string(2100, 'z')};
  for (const std::string& answer : answers) {
    SCOPED_TRACE("answer of " + std::to_string(answer.size()) + " bytes");
    TempFolder folder;
    folder.write("t.txt", "b a b\n");
    PtySession session({LEXOMAT_BINARY}, folder.path());
    const termios& start = session.start_mode();
    ASSERT_TRUE(session.wait_for("Press any key to continue ... ")) << session.output();
    session.send("\r");
    ASSERT_TRUE(session.wait_for("Type filename without extension :  ")) << session.output();
    session.send(answer + "\r");
    for (int i = 0; i < 40; ++i) session.send("i");
    int code = session.wait_exit(20000);
    EXPECT_THAT(code, AnyOf(Eq(0), Eq(2))) << session.output().substr(0, 3000);
    EXPECT_TRUE(same_mode(session.mode(), start));
    EXPECT_EQ(folder.read("t.txt"), "b a b\n");
    EXPECT_THAT(folder_faults(folder.path()), IsEmpty());
  }
}

}  // namespace
}  // namespace testing_support
