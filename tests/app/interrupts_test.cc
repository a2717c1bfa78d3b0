// Interrupts in the middle of a run at a terminal: Ctrl-C's signal while no key is
// read, a kill, a hang-up. Each ends the process with 128 + the signal's number, the
// terminal's settings as they were, no temporary file left and no table spoilt. The
// test holds the run (SIGSTOP) before it interrupts it, so that it knows for sure
// whether the run was still at work, whatever the speed of the machine.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <strings.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>

#include "tests/support/fault_checks.h"
#include "tests/support/program.h"
#include "tests/support/pty_session.h"

namespace testing_support {
namespace {

using ::testing::AnyOf;
using ::testing::Eq;
using ::testing::IsEmpty;

// About 20 MB: lines of 60 words of 46 characters, 5000 distinct, so that the index
// on `word` sorts through temporary files for a while. A build with the sanitizers
// works several times slower: a fifth of it lasts as long there.
#if defined(__SANITIZE_ADDRESS__)
constexpr size_t kBigText = size_t{4} << 20;
#else
constexpr size_t kBigText = size_t{20} << 20;
#endif

const std::string& big_text() {
  static const std::string text = [] {
    std::string bytes;
    uint32_t seed = 1;
    while (bytes.size() < kBigText) {
      for (int w = 0; w < 60; ++w) {
        seed = seed * 1103515245 + 12345;
        std::string n = std::to_string((seed >> 16) % 5000);
        bytes += "w" + std::string(45 - n.size(), '0') + n + (w < 59 ? " " : "\n");
      }
    }
    return bytes;
  }();
  return text;
}

// Tells when a file is removed from a folder, as the kernel reports it: no polling of
// the folder, which would miss files that are there only for a moment or unnamed.
class Removals {
 public:
  explicit Removals(const std::string& folder) : fd_(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK)) {
    if (fd_ >= 0) ::inotify_add_watch(fd_, folder.c_str(), IN_DELETE);
  }
  Removals(const Removals&) = delete;
  Removals& operator=(const Removals&) = delete;
  ~Removals() {
    if (fd_ >= 0) ::close(fd_);
  }

  // True once a file named `name` (in any case) has been removed, false when that has
  // not happened within `timeout`.
  bool wait_for(const std::string& name, std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      if (removed(name)) return true;
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      pollfd fd{fd_, POLLIN, 0};
      if (::poll(&fd, 1, static_cast<int>(left.count())) < 0 && errno != EINTR) return false;
    }
  }

 private:
  // Reads the events that have come; true when one of them is the removal of `name`.
  bool removed(const std::string& name) {
    alignas(inotify_event) char buffer[4096];
    ssize_t n;
    bool seen = false;
    while ((n = ::read(fd_, buffer, sizeof buffer)) > 0) {
      for (char* at = buffer; at < buffer + n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(at);
        if (event->len > 0 && ::strcasecmp(event->name, name.c_str()) == 0) seen = true;
        at += sizeof(inotify_event) + event->len;
      }
    }
    return seen;
  }

  int fd_;
};

// Answers the dialogue of the program on the big text in `folder`, waits until the
// run removes records.dbf (the text is split into words, the words are about to be
// sorted into their index: deep in its work, with a second or more to go) and stops it
// there. `at_work` tells whether the run is held at work, or had done its work before
// it could be held, so that the list in the folder is no longer `list_before`.
void hold_at_work(PtySession& session, Removals& removals, const TempFolder& folder, const std::string& list_before,
                  bool& at_work) {
  ASSERT_TRUE(session.wait_for("Press any key to continue ... ")) << session.output();
  session.send("\r");
  ASSERT_TRUE(session.wait_for("Type filename without extension :  ")) << session.output();
  session.send("t\r");
  ASSERT_TRUE(session.wait_for("The program is working. ")) << session.output();
  ASSERT_TRUE(removals.wait_for("records.dbf", std::chrono::seconds(60))) << "records.dbf was not removed";
  bool held = session.stop();
  std::string list = folder.exists("wrdfrq.txt") ? folder.read("wrdfrq.txt") : "";
  at_work = held && list == list_before;
}

// Whatever the moment, the signal ends the run with its number, unless the run had
// done its work first and left its whole list.
TEST(Interrupts, ASignalDuringARunRestoresTheTerminalAndRemovesTemporaryFiles) {
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(signal_number));
    TempFolder folder;
    folder.write("t.txt", big_text());
    Removals removals(folder.path());
    PtySession session({LEXOMAT_BINARY}, folder.path());
    const termios& start = session.start_mode();

    bool at_work = false;
    ASSERT_NO_FATAL_FAILURE(hold_at_work(session, removals, folder, "", at_work));
    session.interrupt(signal_number);
    int exit_code = session.wait_exit(20000);

    EXPECT_TRUE(same_mode(session.mode(), start));
    EXPECT_THAT(folder_faults(folder.path()), IsEmpty());
    if (at_work) {
      EXPECT_EQ(exit_code, 128 + signal_number);
      EXPECT_FALSE(folder.exists("wrdfrq.txt"));
    } else {
      EXPECT_THAT(exit_code, AnyOf(Eq(0), Eq(128 + signal_number)));
      EXPECT_TRUE(whole_lines(folder.read("wrdfrq.txt")));
    }
  }
}

// A kill cannot be caught: whatever the run had in hand, nothing of it stays in the
// folder under a name (its temporary files have none, or a later run removes them),
// and the next run in the folder gives the whole list.
TEST(Interrupts, AKillLeavesNoTemporaryFileAndTheNextRunSucceeds) {
  const std::string older_list = "an older list\r\n";
  TempFolder folder;
  folder.write("t.txt", big_text());
  folder.write("wrdfrq.txt", older_list);
  Removals removals(folder.path());
  PtySession session({LEXOMAT_BINARY}, folder.path());

  bool at_work = false;
  ASSERT_NO_FATAL_FAILURE(hold_at_work(session, removals, folder, older_list, at_work));
  session.interrupt(SIGKILL);
  int exit_code = session.wait_exit(20000);

  EXPECT_THAT(folder_faults(folder.path()), IsEmpty());
  if (at_work) {
    EXPECT_EQ(exit_code, 128 + SIGKILL);
    EXPECT_EQ(folder.read("wrdfrq.txt"), older_list);
  } else {
    EXPECT_THAT(exit_code, AnyOf(Eq(0), Eq(128 + SIGKILL)));
  }

  RunResult next = run_lexomat(folder.path(), keys("t"));
  EXPECT_EQ(next.exit_code, 0) << next.output.substr(0, 2000);
  EXPECT_TRUE(whole_lines(folder.read("wrdfrq.txt")));
  EXPECT_NE(folder.read("wrdfrq.txt"), older_list);
  EXPECT_THAT(folder_faults(folder.path()), IsEmpty());
}

}  // namespace
}  // namespace testing_support
