// The ways out of the dialogue: ESC at the prompt leaves the program as the second
// screen promises, and Ctrl-C is the interrupt anywhere in it. Either way the program
// ends before it touches a file of the folder, the terminal is as it was, and no key
// typed is left behind for the shell.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "tests/support/fault_checks.h"
#include "tests/support/program.h"
#include "tests/support/pty_session.h"

namespace testing_support {
namespace {

// A folder after a good run, with what a killed run left: a run that leaves changes
// none of it, not even the leftover (the clean-up is work, and comes after the dialogue).
class LeavingTest : public testing::Test {
 protected:
  void SetUp() override {
    folder_.write("TEXT.txt", "b a b\n");
    ASSERT_EQ(run_lexomat(folder_.path(), keys("")).exit_code, 0);
    folder_.write("words.dbf.lexomat-4194305-0123456789abcdef.tmp", "left by a killed run");
    before_ = checksums(folder_.path());
  }

  void expect_folder_untouched() { EXPECT_EQ(checksums(folder_.path()), before_); }

  TempFolder folder_;
  std::map<std::string, uint64_t> before_;
};

// At a terminal: the keys arrive while the program is held, so that they all lie in the
// terminal's input when it reads the first; what it does not use must be gone when it ends.
TEST_F(LeavingTest, AtATerminal) {
  const std::string tail(2000, 'x');  // more than one read takes
  struct Case {
    const char* what;
    std::string at_wait;    // keys for the key wait; empty: a key, then `at_prompt`
    std::string at_prompt;
    int exit_code;
  } cases[] = {
      {"ESC at the prompt", "", "\x1b" + tail + "\r", 2},
      {"ESC twice and Enter at the prompt", "", "ab\x1b\x1b\r" + tail, 2},
      {"Ctrl-C at the prompt", "", "ab\x03", 130},
      {"Ctrl-C at the key wait", "\x03", "", 130},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PtySession session({LEXOMAT_BINARY}, folder_.path());
    ASSERT_TRUE(session.wait_for("Press any key to continue ... ")) << session.output();
    std::string keys = c.at_wait;
    if (keys.empty()) {
      session.send("x");
      ASSERT_TRUE(session.wait_for("Type filename without extension :  ")) << session.output();
      keys = c.at_prompt;
    }
    ASSERT_TRUE(session.stop());
    session.send(keys);
    // Ctrl-C is taken by the terminal as it arrives: what came before it is thrown away.
    if (keys.back() != '\x03') {
      ASSERT_TRUE(session.wait_until_queued(keys.size()));
    }
    session.resume();
    EXPECT_EQ(session.wait_exit(), c.exit_code) << session.output();
    EXPECT_TRUE(same_mode(session.mode(), session.start_mode()));
    EXPECT_EQ(session.take_unread_input().size(), 0u);
    EXPECT_EQ(session.output().find("The program is working."), std::string::npos);
    expect_folder_untouched();
  }
}

// With keys from standard input (no terminal at all), the same keys end the same way.
TEST_F(LeavingTest, WithKeysFromStandardInput) {
  struct Case {
    const char* what;
    std::string keys;
    int exit_code;
  } cases[] = {
      {"ESC at the prompt", "x\x1b" "rest\r", 2},
      {"ESC twice and Enter at the prompt", "xab\x1b\x1b\r", 2},
      {"Ctrl-C at the prompt", "xab\x03" "t\r", 130},
      {"Ctrl-C at the key wait", "\x03" "t\r", 130},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RunResult run = run_lexomat(folder_.path(), c.keys);
    EXPECT_EQ(run.exit_code, c.exit_code) << run.output;
    EXPECT_EQ(run.output.find("The program is working."), std::string::npos) << run.output;
    expect_folder_untouched();
  }
}

}  // namespace
}  // namespace testing_support
