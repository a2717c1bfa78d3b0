// One run at a time works in a folder. A run holds the folder from its first file
// operation to its end; a second run started meanwhile changes no file, says on its
// console that it waits, and does its own whole run once the first has ended. The
// tests hold the first run at a chosen operation, so that the second is started while
// the first is at work, whatever the speed of the machine.

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>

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

// The real program started in `folder` without a terminal, with `keys` on its standard
// input; its output is read as it comes.
class Started {
 public:
  Started(const std::string& folder, const std::string& keys) {
    int in[2], out[2];
    if (::pipe(in) != 0 || ::pipe(out) != 0) throw std::runtime_error("pipe failed");
    pid_ = ::fork();
    if (pid_ == 0) {
      ::setsid();
      ::dup2(in[0], 0);
      ::dup2(out[1], 1);
      ::dup2(out[1], 2);
      for (int fd : {in[0], in[1], out[0], out[1]}) ::close(fd);
      if (::chdir(folder.c_str()) != 0) ::_exit(126);
      ::execl(LEXOMAT_BINARY, LEXOMAT_BINARY, static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    if (::write(in[1], keys.data(), keys.size()) != static_cast<ssize_t>(keys.size())) ADD_FAILURE() << "keys not sent";
    ::close(in[1]);
    out_ = out[0];
  }
  Started(const Started&) = delete;
  Started& operator=(const Started&) = delete;
  ~Started() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    ::close(out_);
  }

  // Reads the output until `text` has come: false when the program ends first, or
  // when it does not come within the time.
  bool wait_for(const std::string& text, int timeout_ms = 30000) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (output_.find(text) == std::string::npos) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      pollfd fd{out_, POLLIN, 0};
      if (left.count() <= 0 || ::poll(&fd, 1, static_cast<int>(left.count())) <= 0) return false;
      char buffer[4096];
      ssize_t n = ::read(out_, buffer, sizeof buffer);
      if (n <= 0) return false;
      output_.append(buffer, static_cast<size_t>(n));
    }
    return true;
  }

  void signal(int signal_number) { ::kill(pid_, signal_number); }

  int wait_exit() {
    wait_for("\x01(never printed)", 60000);  // reads to the end of the output
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  const std::string& output() const { return output_; }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  std::string output_;
};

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
  std::unique_ptr<Started> second;
  InProcessRun first = first_run([&] {
    auto before = checksums(folder_.path());
    second = std::make_unique<Started>(folder_.path(), keys("NOPE"));
    ASSERT_TRUE(second->wait_for(kWaiting)) << second->output();
    EXPECT_EQ(checksums(folder_.path()), before);
  });
  ASSERT_TRUE(second);
  EXPECT_EQ(first.exit_code, 0) << first.fault;
  EXPECT_THAT(first.reports, IsEmpty());
  // The second run goes on once the first has let the folder go: its text is missing,
  // and the end of its input aborts it before it reaches the list.
  EXPECT_EQ(second->wait_exit(), 2) << second->output();
  EXPECT_NE(second->output().find("file 'NOPE.txt'"), std::string::npos) << second->output();
  EXPECT_EQ(folder_.read("wrdfrq.txt"), first_list_);
}

// A second run that completes does its own whole run after the first: its list holds
// its own words only, and every table left is sound.
TEST_F(OneRunAtATime, ASecondRunDoesItsWholeRunAfterTheFirst) {
  std::unique_ptr<Started> second;
  std::string first_list;
  InProcessRun first = first_run([&] {
    second = std::make_unique<Started>(folder_.path(), keys("second"));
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
  ASSERT_EQ(platform::disk_file_system().open(folder_.path(), platform::OpenMode::kFolder, held), 0);
  ASSERT_EQ(held->lock(), 0);
  auto before = checksums(folder_.path());
  PtySession session({LEXOMAT_BINARY}, folder_.path());
  ASSERT_TRUE(session.wait_for("Press any key to continue ... ")) << session.output();
  session.send("x");
  ASSERT_TRUE(session.wait_for("Type filename without extension :  ")) << session.output();
  session.send("second\r");
  ASSERT_TRUE(session.wait_for(kWaiting)) << session.output();
  session.send("\x03");
  EXPECT_EQ(session.wait_exit(), 130) << session.output();
  EXPECT_TRUE(same_mode(session.mode(), session.start_mode()));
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
    if (platform::disk_file_system().open(folder_.path(), platform::OpenMode::kFolder, held) != 0 ||
        held->lock() != 0) {
      ::_exit(1);
    }
    if (::write(told[1], "h", 1) != 1) ::_exit(1);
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
