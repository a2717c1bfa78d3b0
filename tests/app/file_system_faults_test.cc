// Faults of the file system: a list that may not be written, a table that cannot be
// replaced, a folder that takes no new file, a write that fails half way, a disk that
// fills up. Each is reported; abort ends with exit code 2; and what stays in the
// folder is sound. Faults that only root could make on a real disk are made through
// the file-system seam, with the run in this process.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>

#include "platform/core/disk_file_system.h"
#include "tests/support/fault_checks.h"
#include "tests/support/faulty_file_system.h"
#include "tests/support/in_process_run.h"
#include "tests/support/program.h"

namespace testing_support {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// `lines` lines of `per_line` words each, `distinct` different words in all.
std::string text_of(int lines, int per_line, int distinct) {
  std::string text;
  for (int line = 0; line < lines; ++line) {
    for (int w = 0; w < per_line; ++w) text += "word" + std::to_string((line * per_line + w) % distinct) + " ";
    text += "\n";
  }
  return text;
}

TEST(FileSystemFaults, AListThatMayNotBeWrittenIsReportedAndKept) {
  for (const char* more : {"i", "a"}) {
    SCOPED_TRACE(more);
    TempFolder folder;
    folder.write("t.txt", "b a b\n");
    folder.write("wrdfrq.txt", "an older list\r\n");
    FaultyFileSystem fs(platform::disk_file_system());
    fs.fail_op(FileOp::kOpen, EACCES, "wrdfrq.txt");  // a read-only file, or one marked immutable

    InProcessRun run = run_in_process(folder.path(), fs, keys("t", more));

    EXPECT_EQ(run.exit_code, more[0] == 'i' ? 0 : 2);
    ASSERT_EQ(run.reports.size(), 1u);
    EXPECT_EQ(report_line(run.reports[0]), "Input/output error 101 lexomat(" +
                                               std::to_string(source_line("app/lexomat.cc", "rt.export_text(\"wrdfrq.txt\");")) +
                                               "): file 'wrdfrq.txt'");
    EXPECT_EQ(folder.read("wrdfrq.txt"), "an older list\r\n");
    EXPECT_THAT(folder_faults(folder.path()), IsEmpty());
  }
}

TEST(FileSystemFaults, ATableThatCannotBeReplacedIsReportedAtItsCreate) {
  for (const char* table : {"words.dbf", "records.dbf", "wrdfrq.dbf", "temp.dbf"}) {
    SCOPED_TRACE(table);
    TempFolder folder;
    folder.write("t.txt", "b a b\n");
    const std::string old = small_table({"old"});
    folder.write(table, old);
    for (const std::string& more : {kIgnoreAll, std::string("a")}) {
      FaultyFileSystem fs(platform::disk_file_system());
      fs.fail_op(FileOp::kOpen, EPERM, table);  // as a file marked immutable
      fs.fail_op(FileOp::kRename, EPERM, table);
      fs.fail_op(FileOp::kRemove, EPERM, table);

      InProcessRun run = run_in_process(folder.path(), fs, keys("t", more));

      EXPECT_EQ(run.exit_code, more == "a" ? 2 : 0);
      ASSERT_FALSE(run.reports.empty());
      EXPECT_EQ(run.reports[0].description, "Cannot create '" + std::string(table) +
                                                "';database is already in use by others;or is an invalid database");
      EXPECT_EQ(folder.read(table), old);
      EXPECT_THAT(folder_faults(folder.path(), {table}), IsEmpty());
    }
  }
}

TEST(FileSystemFaults, AFolderThatTakesNoNewFileIsReportedAndStaysAsItWas) {
  for (const std::string& more : {kIgnoreAll, std::string("a")}) {
    TempFolder folder;
    folder.write("t.txt", "b a b\n");
    FaultyFileSystem fs(platform::disk_file_system());
    for (FileOp op : {FileOp::kCreate, FileOp::kLink, FileOp::kRename, FileOp::kRemove}) fs.fail_op(op, EPERM);

    InProcessRun run = run_in_process(folder.path(), fs, keys("t", more));

    EXPECT_EQ(run.exit_code, more == "a" ? 2 : 0);
    ASSERT_FALSE(run.reports.empty());
    EXPECT_EQ(report_line(run.reports[0]), "Input/output error 101 lexomat(" +
                                               std::to_string(source_line("app/lexomat.cc", "rt.create_structure_table(\"tempstru\");")) +
                                               "): file 'tempstru.dbf'");
    EXPECT_THAT(folder.files(), ElementsAre("t.txt"));
  }
}

TEST(FileSystemFaults, AWriteThatFailsHalfWayLeavesNoHalfWrittenFile) {
  struct Case {
    std::string text;
    long long limit;          // bytes per file
    const char* first_fault;  // the file whose write fails first
  };
  // A line makes a record of 3846 bytes in the answer's table, a word one of 260 in
  // "words.dbf", a distinct word 261 bytes in the list; index files grow by pages.
  const Case cases[] = {
      {"a b c\n", 6000, "nr.lxi"},
      {text_of(250, 40, 2000), 600000, "t.dbf"},
      {text_of(250, 40, 2000), 1000000, "words.dbf"},
      {text_of(40, 50, 2000), 521000, "wrdfrq.txt"},
  };
  for (const Case& c : cases) {
    for (const std::string& more : {std::string("a"), kIgnoreAll}) {
      SCOPED_TRACE(std::string(c.first_fault) + (more == "a" ? ", abort" : ", ignore"));
      TempFolder folder;
      folder.write("t.txt", c.text);
      folder.write("wrdfrq.txt", "an older list\r\n");

      RunResult run = run_binary(LEXOMAT_BINARY, {}, folder.path(), keys("t", more), 120, c.limit);

      size_t report = run.output.find("Input/output error 102");
      ASSERT_NE(report, std::string::npos) << run.output.substr(0, 2000);
      EXPECT_THAT(run.output.substr(report, 200), HasSubstr("file '" + std::string(c.first_fault) + "'"));
      if (more == "a") {
        EXPECT_EQ(run.exit_code, 2) << run.output.substr(0, 2000);
      } else {
        EXPECT_EQ(run.exit_code, 0) << run.output.substr(run.output.size() - 2000);
      }
      EXPECT_EQ(folder.read("t.txt"), c.text);
      // The earlier list, or a whole new one of what the run had: never one cut short.
      std::string list = folder.read("wrdfrq.txt");
      if (std::string(c.first_fault) == "wrdfrq.txt" || more == "a") {
        EXPECT_EQ(list, "an older list\r\n");
      } else {
        EXPECT_TRUE(list == "an older list\r\n" || whole_lines(list)) << list.size();
      }
      EXPECT_THAT(folder_faults(folder.path()), IsEmpty());
    }
  }
}

// A disk that fills up part way, at any point of the run: the run is reported and
// aborted or goes on, and the folder holds nothing cut.
TEST(FileSystemFaults, ADiskThatFillsUpIsReportedAndLeavesNoHalfWrittenFile) {
  const std::string text = text_of(100, 10, 50);
  uint64_t total = 0;
  {
    TempFolder folder;
    folder.write("t.txt", text);
    FaultyFileSystem fs(platform::disk_file_system());
    ASSERT_EQ(run_in_process(folder.path(), fs, keys("t")).exit_code, 0);
    total = fs.count();
  }
  for (uint64_t tenth = 1; tenth <= 9; tenth += 2) {
    for (const std::string& more : {std::string("a"), kIgnoreAll}) {
      SCOPED_TRACE(std::to_string(tenth) + "/10 of the run" + (more == "a" ? ", abort" : ", ignore"));
      TempFolder folder;
      folder.write("t.txt", text);
      folder.write("wrdfrq.txt", "an older list\r\n");
      FaultyFileSystem fs(platform::disk_file_system());
      fs.fill_up_after(total * tenth / 10);

      InProcessRun run = run_in_process(folder.path(), fs, keys("t", more));

      EXPECT_EQ(run.exit_code, more == "a" ? 2 : 0) << run.fault;
      ASSERT_FALSE(run.reports.empty());
      EXPECT_EQ(run.reports[0].number, 102);
      EXPECT_EQ(folder.read("t.txt"), text);
      EXPECT_EQ(folder.read("wrdfrq.txt"), "an older list\r\n");
      EXPECT_THAT(folder_faults(folder.path()), IsEmpty());
    }
  }
}

}  // namespace
}  // namespace testing_support
