// One run at a time works in a folder. A run holds the folder from its first file
// operation to its end; a second run started meanwhile changes no file, says on its
// console that it waits, and does its own whole run once the first has ended. The
// tests hold the first run at a chosen operation, so that the second is started while
// the first is at work, whatever the speed of the machine.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/core/disk_file_system.h"
#include "platform/runtime/exclusive_folder.h"
#include "tests/support/fault_checks.h"
#include "tests/support/faulty_file_system.h"
#include "tests/support/in_process_run.h"
#include "tests/support/program.h"
#include "tests/support/pty_session.h"

namespace testing_support {
namespace {

using ::testing::IsEmpty;

// Holds `folder` as a run holds it: 0 once held.
int hold(const std::string& folder, std::unique_ptr<platform::File>& held) {
  if (int error = platform::disk_file_system().open(folder, platform::OpenMode::kFolder, held)) return error;
  return held->lock();
}

// The real program at a terminal in `folder`, through the dialogue with `answer`.
std::unique_ptr<PtySession> start_answering(const std::string& folder, const std::string& answer) {
  auto session = std::make_unique<PtySession>(std::vector<std::string>{LEXOMAT_BINARY}, folder);
  EXPECT_TRUE(session->wait_for("Press any key to continue ... ")) << session->output();
  session->send("x");
  EXPECT_TRUE(session->wait_for("Type filename without extension :  ")) << session->output();
  session->send(answer + "\r");
  return session;
}

const std::string kWaiting(platform::kFolderTakenMessage);

// A folder after a good run, and the first run's own text.
class OneRunAtATime : public testing::Test {
 protected:
  void SetUp() override {
    folder_.write("TEXT.txt", "b a b\n");
    ASSERT_EQ(run_lexomat(folder_.path(), keys("")).exit_code, 0);
    folder_.write("first.txt", "c d c c\n");
    folder_.write("second.txt", "e f f\n");
  }

  // Runs the first run in this process and, at its first opening of "words.dbf" (it is
  // at work by then: the folder is its own), calls `meanwhile`.
  InProcessRun first_run(const std::function<void()>& meanwhile) {
    platform::FileSystem& disk = platform::disk_file_system();
    FaultyFileSystem held(disk);
    bool done = false;
    held.before_each([&](FileOp op, const std::string& name) {
      if (done || op != FileOp::kOpen || name != "words.dbf") return;
      done = true;
      meanwhile();
    });
    InProcessRun run = run_in_process(folder_.path(), held, keys("first"));
    EXPECT_TRUE(done) << "the first run never opened words.dbf";
    return run;
  }

  const std::string first_list_ = out_line(3, "c") + out_line(1, "d");
  TempFolder folder_;
};

// The case of the report: a second run for a text that is missing would have replaced
// the first run's tables with empty ones, and the first would have ended with exit code
// 0 and an empty list.
TEST_F(OneRunAtATime, ASecondRunWaitsAndChangesNothingWhileTheFirstWorks) {
  std::unique_ptr<PtySession> second;
  InProcessRun first = first_run([&] {
    auto before = checksums(folder_.path());
    second = start_answering(folder_.path(), "NOPE");
    ASSERT_TRUE(second->wait_for(kWaiting)) << second->output();
    EXPECT_EQ(checksums(folder_.path()), before);
  });
  ASSERT_TRUE(second);
  EXPECT_EQ(first.exit_code, 0) << first.fault;
  EXPECT_THAT(first.reports, IsEmpty());
  // The second run goes on once the first has let the folder go: its text is missing,
  // and it is aborted at the report, before it reaches the list.
  EXPECT_TRUE(second->wait_for("file 'NOPE.txt'")) << second->output();
  ASSERT_TRUE(second->wait_for("Abort or Ignore? (A/I) ")) << second->output();
  second->send("a");
  EXPECT_EQ(second->wait_exit(), 2) << second->output();
  EXPECT_EQ(folder_.read("wrdfrq.txt"), first_list_);
}

// A second run that completes does its own whole run after the first: its list holds
// its own words only, and every table left is sound.
TEST_F(OneRunAtATime, ASecondRunDoesItsWholeRunAfterTheFirst) {
  std::unique_ptr<PtySession> second;
  InProcessRun first = first_run([&] {
    second = start_answering(folder_.path(), "second");
    ASSERT_TRUE(second->wait_for(kWaiting)) << second->output();
  });
  ASSERT_TRUE(second);
  EXPECT_EQ(first.exit_code, 0) << first.fault;
  EXPECT_EQ(second->wait_exit(), 0) << second->output();
  EXPECT_EQ(folder_.read("wrdfrq.txt"), out_line(2, "f") + out_line(1, "e"));
  EXPECT_THAT(folder_faults(folder_.path()), IsEmpty());
}

// A run that waits at a terminal is ended by Ctrl-C with nothing changed, and the
// terminal as it was.
TEST_F(OneRunAtATime, AWaitingRunEndsAtCtrlCWithNothingChanged) {
  std::unique_ptr<platform::File> held;
  ASSERT_EQ(hold(folder_.path(), held), 0);
  auto before = checksums(folder_.path());
  std::unique_ptr<PtySession> session = start_answering(folder_.path(), "second");
  ASSERT_TRUE(session->wait_for(kWaiting)) << session->output();
  session->send("\x03");
  EXPECT_EQ(session->wait_exit(), 130) << session->output();
  EXPECT_TRUE(same_mode(session->mode(), session->start_mode()));
  EXPECT_EQ(checksums(folder_.path()), before);
}

// The hold ends with the process however it ends: a process killed while it held the
// folder stops no later run.
TEST_F(OneRunAtATime, AKilledHolderLeavesNoHoldBehind) {
  int told[2];
  ASSERT_EQ(::pipe(told), 0);
  pid_t holder = ::fork();
  if (holder == 0) {
    std::unique_ptr<platform::File> held;
    if (hold(folder_.path(), held) != 0 || ::write(told[1], "h", 1) != 1) ::_exit(1);
    for (;;) ::pause();
  }
  ::close(told[1]);
  char byte = 0;
  ASSERT_EQ(::read(told[0], &byte, 1), 1);
  ::close(told[0]);
  ::kill(holder, SIGKILL);
  ::waitpid(holder, nullptr, 0);

  RunResult later = run_lexomat(folder_.path(), keys("second"));

  EXPECT_EQ(later.exit_code, 0) << later.output;
  EXPECT_EQ(later.output.find(kWaiting), std::string::npos) << later.output;
  EXPECT_EQ(folder_.read("wrdfrq.txt"), out_line(2, "f") + out_line(1, "e"));
}

}  // namespace
}  // namespace testing_support
