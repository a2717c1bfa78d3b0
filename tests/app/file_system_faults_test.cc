// Faults of the file system: a list that cannot be written, a table that cannot be
// erased, a folder that takes no new file, a write that fails half way. Each is
// reported; abort ends with exit code 2; and what stays in the folder is sound.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <filesystem>
#include <fstream>

#include "tests/app/app_test_support.h"
#include "tests/support/fault_checks.h"

namespace testing_support {
namespace {

using ::testing::AnyOf;
using ::testing::Eq;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Enough answers for every report of a run that ignores them all.
const std::string kIgnoreAll(20000, 'i');

// `lines` lines of `per_line` words each, `distinct` different words in all.
std::string text_of(int lines, int per_line, int distinct) {
  std::string text;
  for (int line = 0; line < lines; ++line) {
    for (int w = 0; w < per_line; ++w) text += "word" + std::to_string((line * per_line + w) % distinct) + " ";
    text += "\n";
  }
  return text;
}

TEST(FileSystemFaults, AReadOnlyListIsReportedAndKept) {
  for (const char* more : {"i", "a"}) {
    TempFolder folder;
    folder.write("t.txt", "b a b\n");
    folder.write("wrdfrq.txt", "an older list\r\n");
    Immutable read_only(folder / "wrdfrq.txt");
    if (!read_only.ok()) GTEST_SKIP() << "the file system has no immutable attribute";

    RunResult run = run_lexomat(folder.path(), keys("t", more));

    EXPECT_EQ(run.exit_code, more[0] == 'i' ? 0 : 2) << run.output;
    EXPECT_THAT(run.output, HasSubstr("Input/output error 101"));
    EXPECT_THAT(run.output, HasSubstr("file 'wrdfrq.txt'"));
    EXPECT_EQ(folder.read("wrdfrq.txt"), "an older list\r\n");
    EXPECT_THAT(folder_faults(folder.path()), IsEmpty());
  }
}

TEST(FileSystemFaults, ATableThatCannotBeErasedIsReportedAtItsCreate) {
  for (const char* table : {"words.dbf", "records.dbf", "wrdfrq.dbf", "temp.dbf"}) {
    SCOPED_TRACE(table);
    TempFolder folder;
    folder.write("t.txt", "b a b\n");
    const std::string old = small_table({"old"});
    folder.write(table, old);
    Immutable kept(folder / table);
    if (!kept.ok()) GTEST_SKIP() << "the file system has no immutable attribute";

    RunResult ignored = run_lexomat(folder.path(), keys("t", kIgnoreAll));
    EXPECT_EQ(ignored.exit_code, 0) << ignored.output;
    EXPECT_THAT(ignored.output, HasSubstr("Cannot create '" + std::string(table) + "'"));
    RunResult aborted = run_lexomat(folder.path(), keys("t", "a"));
    EXPECT_EQ(aborted.exit_code, 2) << aborted.output;

    EXPECT_EQ(folder.read(table), old);
    EXPECT_THAT(folder_faults(folder.path(), {table}), IsEmpty());
  }
}

TEST(FileSystemFaults, AFolderThatTakesNoNewFileIsReportedAndStaysAsItWas) {
  TempFolder folder;
  folder.write("t.txt", "b a b\n");
  Immutable locked(folder.path());
  if (!locked.ok()) GTEST_SKIP() << "the file system has no immutable attribute";

  RunResult ignored = run_lexomat(folder.path(), keys("t", kIgnoreAll));
  EXPECT_EQ(ignored.exit_code, 0) << ignored.output;
  EXPECT_THAT(ignored.output, HasSubstr("file 'tempstru.dbf'"));
  RunResult aborted = run_lexomat(folder.path(), keys("t", "a"));
  EXPECT_EQ(aborted.exit_code, 2) << aborted.output;
  EXPECT_THAT(aborted.output, HasSubstr("Input/output error 101"));

  EXPECT_THAT(folder.files(), ::testing::ElementsAre("t.txt"));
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
      EXPECT_THAT(folder_faults(folder.path()), IsEmpty());
    }
  }
}

// A small file system that fills up: mounted where the test may mount, else skipped.
class FullFileSystem {
 public:
  explicit FullFileSystem(const std::string& at) : at_(at) {
    mounted_ = ::mount("lexomat-test", at.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=256k") == 0;
  }
  ~FullFileSystem() {
    if (mounted_) ::umount2(at_.c_str(), MNT_DETACH);
  }
  bool mounted() const { return mounted_; }

 private:
  std::string at_;
  bool mounted_ = false;
};

TEST(FileSystemFaults, AFullFileSystemIsReportedAndLeavesNoHalfWrittenFile) {
  TempFolder outer;
  std::filesystem::create_directory(outer / "small");
  FullFileSystem small(outer / "small");
  if (!small.mounted()) GTEST_SKIP() << "no permission to mount a file system";
  const std::string text = text_of(100, 10, 50);  // 385 KB in the answer's table
  for (const std::string& more : {std::string("a"), kIgnoreAll}) {
    std::string folder = outer / "small/run";
    std::filesystem::remove_all(folder);  // the last run's files fill the space
    std::filesystem::create_directory(folder);
    std::ofstream(folder + "/t.txt", std::ios::binary) << text;
    RunResult run = run_lexomat(folder, keys("t", more));
    EXPECT_THAT(run.output, HasSubstr("Input/output error 102"));
    if (more == "a") {
      EXPECT_EQ(run.exit_code, 2) << run.output.substr(0, 2000);
    } else {
      EXPECT_THAT(run.exit_code, AnyOf(Eq(0), Eq(2))) << run.output.substr(0, 2000);
    }
    EXPECT_THAT(folder_faults(folder), IsEmpty());
  }
}

}  // namespace
}  // namespace testing_support
