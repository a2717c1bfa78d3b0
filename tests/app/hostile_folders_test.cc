// Folders that fail or deceive the program: leftovers of earlier runs, links under
// the names it writes, limits on what the process may have. Nothing outside the
// folder is ever written, nothing of the user's is lost, and a later run succeeds.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <map>

#include "platform/core/disk_file_system.h"
#include "tests/support/fault_checks.h"
#include "tests/support/faulty_file_system.h"
#include "tests/support/in_process_run.h"
#include "tests/support/program.h"

namespace testing_support {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

const std::string kText = "the cat sat on the mat\r\nthe dog and the cat\r\n";
std::string expected_list() {
  return out_line(4, "the") + out_line(2, "cat") + out_line(1, "and") + out_line(1, "dog") + out_line(1, "mat") +
         out_line(1, "on") + out_line(1, "sat");
}

// A full disk may leave an empty file under a table's name (an older program did):
// it holds nothing, and the run goes through as if it were not there.
TEST(HostileFolders, EmptyFilesUnderTableNamesNeverBlockARun) {
  TempFolder folder;
  folder.write("t.txt", kText);
  folder.write("stopword.txt", "zebra\n");  // so that stopword.dbf is made and opened too
  for (const char* name : {"tempstru.dbf", "records.dbf", "t.dbf", "temp1.dbf", "temp2.dbf", "words.dbf",
                           "wrdfrq.dbf", "temp.dbf", "stopword.dbf"}) {
    folder.write(name, "");
  }
  RunResult run = run_lexomat(folder.path(), keys("t"));
  EXPECT_EQ(run.exit_code, 0) << run.output;
  EXPECT_EQ(folder.read("wrdfrq.txt"), expected_list());
  EXPECT_THAT(folder_faults(folder.path()), IsEmpty());
}

// The disk is full when the first table is made: nothing is left under its name, and
// with room again the next run goes through.
TEST(HostileFolders, AFullDiskAtTheFirstTableLeavesNothingInTheWay) {
  TempFolder folder;
  folder.write("t.txt", kText);
  FaultyFileSystem full(platform::disk_file_system());
  full.fill_up_after(0);
  InProcessRun run = run_in_process(folder.path(), full, keys("t", "a"));
  EXPECT_EQ(run.exit_code, 2);
  ASSERT_EQ(run.reports.size(), 1u);
  EXPECT_EQ(run.reports[0].description, "file 'tempstru.dbf'");
  EXPECT_THAT(folder.files(), ElementsAre("t.txt"));

  RunResult later = run_lexomat(folder.path(), keys("t"));
  EXPECT_EQ(later.exit_code, 0) << later.output;
  EXPECT_EQ(folder.read("wrdfrq.txt"), expected_list());
}

// A link under a name the program writes is replaced itself; what it points to,
// inside the folder or out, a file or nothing, is never written.
TEST(HostileFolders, LinksUnderTheProgramsNamesAreReplacedNeverFollowed) {
  const char* names[] = {"tempstru.dbf", "records.dbf", "t.dbf",    "temp1.dbf", "temp2.dbf", "words.dbf",
                         "wrdfrq.dbf",   "temp.dbf",    "stopword.dbf", "nr.lxi", "word.lxi",  "wrdfrq.lxi",
                         "freq.lxi",     "wrdfrq.txt"};
  for (bool target_exists : {false, true}) {
    SCOPED_TRACE(target_exists ? "links to files" : "dangling links");
    TempFolder outer;
    fs::create_directory(outer / "work");
    fs::create_directory(outer / "elsewhere");
    const std::string work = outer / "work";
    std::map<std::string, std::string> targets;
    for (const char* name : names) {
      std::string target = outer / ("elsewhere/" + std::string(name));
      if (target_exists) {
        targets[name] = std::string(name) == "wrdfrq.txt" ? "a list of elsewhere\r\n" : small_table({"elsewhere"});
        outer.write("elsewhere/" + std::string(name), targets[name]);
      }
      fs::create_symlink("../elsewhere/" + std::string(name), work + "/" + name);
    }
    outer.write("work/t.txt", kText);
    outer.write("work/stopword.txt", "zebra\n");

    RunResult run = run_lexomat(work, keys("t"));

    EXPECT_EQ(run.exit_code, 0) << run.output;
    EXPECT_EQ(outer.read("work/wrdfrq.txt"), expected_list());
    EXPECT_FALSE(fs::is_symlink(work + "/wrdfrq.txt"));
    std::vector<std::string> elsewhere;
    for (const auto& entry : fs::directory_iterator(outer / "elsewhere")) {
      elsewhere.push_back(entry.path().filename().string());
      EXPECT_EQ(outer.read("elsewhere/" + elsewhere.back()), targets[elsewhere.back()]) << elsewhere.back();
    }
    EXPECT_EQ(elsewhere.size(), targets.size());
    EXPECT_THAT(folder_faults(work), IsEmpty());
  }
}

// A run killed before its end left temporary files under names of the program's own
// format; a later run removes those whose process is gone, and nothing else.
TEST(HostileFolders, LeftoversOfKilledRunsAreRemoved) {
  const std::string gone = std::to_string(4194304 + 1);  // above any process number Linux gives
  const std::string running = std::to_string(::getppid());
  TempFolder folder;
  folder.write("t.txt", kText);
  const std::string leftovers[] = {"records.dbf.lexomat-" + gone + "-0123456789abcdef.tmp",
                                   "nr.lxi.lexomat-" + gone + "-00000000000000ff.tmp",
                                   "WORDS.DBF.lexomat-" + gone + "-5f3a9c01d2e4b6a8.tmp",
                                   // this very process's number, on a file it did not make:
                                   // the number came round again
                                   "word.lxi.lexomat-" + std::to_string(::getpid()) + "-0000000000000007.tmp"};
  for (const std::string& name : leftovers) folder.write(name, std::string(5000, 'x'));
  // Names of the user's stay, however much they look alike, and so do the files of a
  // process that runs.
  const std::string others[] = {
      "draft.txt.20240101.1.tmp",
      "notes.dbf.77.beef.tmp",
      "records.dbf." + gone + ".4.tmp",
      "words.dbf." + gone + ".5f3a9c01d2e4b6a8.tmp",
      "notes.1.2.tmp",
      "words.dbf.tmp",
      "words.dbf.lexomat-" + gone + "-0123456789abcde.tmp",     // 15 digits
      "words.dbf.lexomat-" + gone + "-0123456789abcdef0.tmp",   // 17 digits
      "words.dbf.lexomat-" + gone + "-0123456789ABCDEF.tmp",    // not as the program writes them
      "words.dbf.LEXOMAT-" + gone + "-0123456789abcdef.tmp",
      "words.dbf.lexomat-0" + gone + "-0123456789abcdef.tmp",   // a leading zero
      "notes.txt.lexomat--5-0123456789abcdef.tmp",              // signed numbers
      "notes.txt.lexomat--0-0123456789abcdef.tmp",
      "notes.txt.lexomat-+" + gone + "-0123456789abcdef.tmp",
      "notes.txt.lexomat- " + gone + "-0123456789abcdef.tmp",   // a blank before the number
      "words.dbf.lexomat--0123456789abcdef.tmp",
      "words.dbf.lexomat-" + gone + "-0123456789abcdef.tmp.bak",
      "words.dbf.lexomat-" + gone + "-0123456789abcdef.TMP",
      ".lexomat-" + gone + "-0123456789abcdef.tmp",             // no final name
      "words.dbf.lexomat-99999999999999999999-0123456789abcdef.tmp",
      "temp.dbf.lexomat-" + running + "-0123456789abcdef.tmp",
  };
  for (const std::string& name : others) folder.write(name, "mine");

  FaultyFileSystem disk(platform::disk_file_system());
  InProcessRun run = run_in_process(folder.path(), disk, keys("t"));

  EXPECT_EQ(run.exit_code, 0) << (run.reports.empty() ? run.fault : report_line(run.reports[0]));
  EXPECT_EQ(folder.read("wrdfrq.txt"), expected_list());
  for (const std::string& name : leftovers) EXPECT_FALSE(folder.exists(name)) << name;
  for (const std::string& name : others) EXPECT_EQ(folder.read(name), "mine") << name;
}

// The longest name the folder takes for the text (255 bytes with ".txt") names its
// table too: the table and every file made on the way come into place under names
// that fit, with unnamed temporary files or without.
TEST(HostileFolders, TheLongestAnswerTheFolderTakesIsCounted) {
  const std::string answer(251, 'n');
  for (bool unnamed : {true, false}) {
    SCOPED_TRACE(unnamed ? "unnamed temporary files" : "named temporary files");
    TempFolder folder;
    folder.write(answer + ".txt", kText);
    FaultyFileSystem disk(platform::disk_file_system());
    if (!unnamed) disk.without_unnamed_files();
    InProcessRun run = run_in_process(folder.path(), disk, keys(answer));
    EXPECT_EQ(run.exit_code, 0) << (run.reports.empty() ? run.fault : report_line(run.reports[0]));
    EXPECT_EQ(folder.read("wrdfrq.txt"), expected_list());
    EXPECT_TRUE(folder.exists(answer + ".dbf"));
    EXPECT_THAT(folder_faults(folder.path()), IsEmpty());
  }
  TempFolder folder;
  folder.write(answer + ".txt", kText);
  RunResult run = run_lexomat(folder.path(), keys(answer));
  EXPECT_EQ(run.exit_code, 0) << run.output.substr(0, 2000);
  EXPECT_EQ(folder.read("wrdfrq.txt"), expected_list());
}

// When no thread can be started (a low limit on processes or memory), the index
// builds sort on the one thread the run has.
TEST(HostileFolders, WithoutThreadsTheRunGoesOnWithOne) {
  std::string text;
  uint32_t seed = 7;
  for (int line = 0; line < 8000; ++line) {  // 96000 words: the sort would use several threads
    for (int w = 0; w < 12; ++w) {
      seed = seed * 1103515245 + 12345;
      text += "w" + std::to_string((seed >> 16) % 3000) + (w < 11 ? " " : "\n");
    }
  }
  TempFolder with_threads;
  with_threads.write("t.txt", text);
  ASSERT_EQ(run_lexomat(with_threads.path(), keys("t")).exit_code, 0);
  TempFolder without;
  without.write("t.txt", text);

  // Every new thread asks for a stack as large as this limit: a terabyte is not to be had.
  RunResult run = run_binary(LEXOMAT_BINARY, {}, without.path(), keys("t"), 120, -1, 1LL << 40);

  EXPECT_EQ(run.exit_code, 0) << run.output.substr(run.output.size() > 500 ? run.output.size() - 500 : 0);
  EXPECT_EQ(without.read("wrdfrq.txt"), with_threads.read("wrdfrq.txt"));
}

// A statement that fails is reported once, whatever it does inside.
TEST(HostileFolders, EachFailingStatementIsReportedOnce) {
  TempFolder folder;
  folder.write("t.txt", "b a b 12\n");
  folder.write("stopword.txt", "a\n");
  folder.write("stopword.dbf", "not a table");
  RunResult run = run_lexomat(folder.path(), keys("t", std::string(50, 'i')));
  EXPECT_EQ(run.exit_code, 0) << run.output;
  std::map<std::string, int> seen;
  for (size_t at = run.output.find("Called from "); at != std::string::npos; at = run.output.find("Called from ", at + 1)) {
    ++seen[run.output.substr(at, run.output.find('\n', at) - at)];
  }
  EXPECT_GE(seen.size(), 4u);
  for (const auto& [line, count] : seen) EXPECT_EQ(count, 1) << line;
  EXPECT_EQ(folder.read("stopword.dbf"), "not a table");
}

}  // namespace
}  // namespace testing_support
