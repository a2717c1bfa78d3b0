// Process end to end, through the console driver's dialogue: the console it picks on
// a pseudo-terminal, on the controlling terminal alone and on pipes; the exit codes;
// the signals. The terminal must be left as it was found on every way out.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <unistd.h>

#include <string>

#include "tests/support/pty_session.h"
#include "tests/support/run_binary.h"
#include "tests/support/temp_folder.h"
#include "tests/support/temporary_files.h"

namespace testing_support {
namespace {

using ::testing::IsEmpty;

// The settings of a new pseudo-terminal, which every session starts with.
termios fresh_mode() {
  int master = -1;
  int slave = -1;
  termios mode{};
  if (::openpty(&master, &slave, nullptr, nullptr, nullptr) == 0) {
    ::tcgetattr(slave, &mode);
    ::close(master);
    ::close(slave);
  }
  return mode;
}

// A folder of its own for each test, where the driver runs under Process.
class ProcessTest : public testing::Test {
 protected:
  std::unique_ptr<PtySession> start(const std::string& mode = "",
                                    PtySession::Stdio stdio = PtySession::Stdio::kTerminal) {
    return std::make_unique<PtySession>(std::vector<std::string>{CONSOLE_DRIVER, mode}, folder_.path(), stdio);
  }

  // Through the key wait and the line read up to the error report.
  void answer_up_to_the_report(PtySession& session) {
    ASSERT_TRUE(session.wait_for("Press any key to continue ... ")) << session.output();
    session.send("\x1bOP");
    ASSERT_TRUE(session.wait_for("F1")) << session.output();
    session.send("\x1b[6~");  // a cursor key ends the wait
    ASSERT_TRUE(session.wait_for("PgDn")) << session.output();
    ASSERT_TRUE(session.wait_for("Name: ")) << session.output();
    termios reading = session.mode();
    EXPECT_EQ(reading.c_lflag & (ECHO | ICANON), 0u);
    session.send("ab\x7f" "c\x1b[D");
    ASSERT_TRUE(session.wait_for("c^")) << session.output();
    session.send("\x1c\x1a\r");  // quit and suspend are keys while a key is read
    ASSERT_TRUE(session.wait_for("Answer: [ac<13><1c><1a>]")) << session.output();
    ASSERT_TRUE(session.wait_for("Input/output error 101")) << session.output();
    ASSERT_TRUE(session.wait_for("file 'missing.txt'")) << session.output();
    ASSERT_TRUE(session.wait_for("second line")) << session.output();
    ASSERT_TRUE(session.wait_for("Abort or Ignore? (A/I) ")) << session.output();
  }

  TempFolder folder_;
};

TEST_F(ProcessTest, IgnoreGoesOnAndTheRunEndsWithZero) {
  auto session = start();
  answer_up_to_the_report(*session);
  session->send("x?i");
  ASSERT_TRUE(session->wait_for("I")) << session->output();
  ASSERT_TRUE(session->wait_for("Ignored.")) << session->output();
  ASSERT_TRUE(session->wait_for("Done.")) << session->output();
  ASSERT_TRUE(session->wait_for("Tables closed.")) << session->output();
  EXPECT_EQ(session->wait_exit(), 0) << session->output();
  EXPECT_TRUE(same_mode(session->mode(), fresh_mode()));
  EXPECT_EQ(session->output().find("Application done"), std::string::npos);
  EXPECT_THAT(temporary_files(folder_.path()), IsEmpty());
}

TEST_F(ProcessTest, AbortClosesEverythingAndEndsWithTwo) {
  auto session = start();
  answer_up_to_the_report(*session);
  session->send("A");
  ASSERT_TRUE(session->wait_for("Tables closed.")) << session->output();
  EXPECT_EQ(session->wait_exit(), 2) << session->output();
  EXPECT_TRUE(same_mode(session->mode(), fresh_mode()));
  EXPECT_EQ(session->output().find("Ignored."), std::string::npos);
}

TEST_F(ProcessTest, SignalsWhileNoKeyIsReadRestoreTheTerminalAndRemoveTemporaryFiles) {
  struct Case {
    const char* send;   // bytes typed while the driver works
    int signal_number;  // else a signal sent to it
    const char* mode;
    int exit_code;
  } cases[] = {
      {"\x03", 0, "pause", 130},
      {nullptr, SIGTERM, "pause", 128 + SIGTERM},
      {nullptr, SIGHUP, "pause", 128 + SIGHUP},
      {nullptr, 0, "crash", 128 + SIGABRT},
  };
  for (const Case& c : cases) {
    auto session = start(c.mode);
    answer_up_to_the_report(*session);
    session->send("i");
    ASSERT_TRUE(session->wait_for("Working...")) << session->output();
    if (c.send != nullptr) session->send(c.send);
    if (c.signal_number != 0) ::kill(session->pid(), c.signal_number);
    EXPECT_EQ(session->wait_exit(), c.exit_code) << c.mode << session->output();
    EXPECT_TRUE(same_mode(session->mode(), fresh_mode())) << c.exit_code;
    EXPECT_THAT(temporary_files(folder_.path()), IsEmpty()) << c.exit_code;
    EXPECT_EQ(session->output().find("Done."), std::string::npos);
  }
}

TEST_F(ProcessTest, KeysTypedAheadWhileTheProgramWorksAreKept) {
  auto session = start();
  // Everything at once, before the program reads a single key.
  ASSERT_TRUE(session->wait_for("Press any key to continue ... ")) << session->output();
  session->send("xname\ri");
  ASSERT_TRUE(session->wait_for("Answer: [name]")) << session->output();
  EXPECT_EQ(session->wait_exit(), 0) << session->output();
}

// On the controlling terminal alone the console is the process's own: it says goodbye
// and waits ten seconds before the process ends and the terminal is restored. The
// driver's wait only shows what it was asked for.
TEST_F(ProcessTest, AConsoleOfItsOwnShowsTheClosingMessageAndWaits) {
  auto session = start("", PtySession::Stdio::kNull);
  answer_up_to_the_report(*session);
  session->send("a");
  ASSERT_TRUE(session->wait_for("Tables closed.")) << session->output();
  ASSERT_TRUE(session->wait_for("(waited 10 s)")) << session->output();
  EXPECT_EQ(session->wait_exit(), 2) << session->output();
  const std::string& output = session->output();
  size_t closed = output.find("Tables closed.");
  // The console ends each line with \r\n, and the terminal turns its \n into \r\n.
  EXPECT_EQ(output.substr(closed, output.find("(waited") - closed),
            "Tables closed.\r\r\n\r\r\nApplication done, waiting 10 seconds before closing window...\r\r\n");
  EXPECT_TRUE(same_mode(session->mode(), fresh_mode()));
}

TEST_F(ProcessTest, OnPipesTheDialogueIsPlainText) {
  struct Case {
    std::string input;
    int exit_code;
    const char* after;
  } cases[] = {{"\nname\r\ni", 0, "\nIgnored.\nWorking...\nDone.\nTables closed."},
               {"\nname\r\n", 2, "\nAbort or Ignore? (A/I) A\nTables closed."}};
  for (const Case& c : cases) {
    RunResult run = run_binary(CONSOLE_DRIVER, {}, folder_.path(), c.input, 20);
    EXPECT_EQ(run.exit_code, c.exit_code) << run.output;
    EXPECT_EQ(run.output.find('\x1b'), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("\nConsole driver\n\nPress any key to continue ... Return\nName: name\n"
                              "Answer: [name]\n\nInput/output error 101\nCalled from "),
              std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find(c.after), std::string::npos) << run.output;
  }
}

}  // namespace
}  // namespace testing_support
