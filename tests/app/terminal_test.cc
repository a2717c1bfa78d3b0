// The real program at a terminal: the keys of the dialogue, the error report answered
// at the keyboard, and the terminal's settings as they were after every way out.

#include <gtest/gtest.h>

#include "tests/support/program.h"
#include "tests/support/pty_session.h"

namespace testing_support {
namespace {

TEST(Terminal, RunsTheDialogueAndLeavesTheTerminalAsItWas) {
  TempFolder folder;
  folder.write("t.txt", "b a b\n");
  PtySession session({LEXOMAT_BINARY, "ignored", "words"}, folder.path());
  const termios& before = session.start_mode();
  ASSERT_TRUE(session.wait_for("Press any key to continue ... "));
  session.send("\x1bOP");  // F1 is written after the prompt and does not end the wait
  ASSERT_TRUE(session.wait_for("F1"));
  session.send("x");
  ASSERT_TRUE(session.wait_for("Type filename without extension :  "));
  session.send("tx\x7f");  // Backspace takes the x back
  session.send("\r");
  ASSERT_TRUE(session.wait_for("The program is working. "));
  EXPECT_EQ(session.wait_exit(), 0) << session.output();
  EXPECT_TRUE(same_mode(before, session.mode()));
  EXPECT_EQ(folder.read("wrdfrq.txt"), out_line(2, "b") + out_line(1, "a"));
}

TEST(Terminal, TheErrorReportTakesAbortOrIgnoreFromTheKeyboard) {
  struct Case {
    const char* key;
    int exit_code;
  };
  // Ctrl-C is no answer but the interrupt, here as anywhere.
  for (const Case& c : {Case{"i", 0}, Case{"A", 2}, Case{"\x03", 130}}) {
    TempFolder folder;
    PtySession session({LEXOMAT_BINARY}, folder.path());
    const termios& before = session.start_mode();
    ASSERT_TRUE(session.wait_for("Press any key to continue ... "));
    session.send(" ");
    ASSERT_TRUE(session.wait_for("Type filename without extension :  "));
    session.send("\r");
    ASSERT_TRUE(session.wait_for("file 'TEXT.txt'"));
    ASSERT_TRUE(session.wait_for("Abort or Ignore? (A/I) "));
    session.send("z");  // passed over
    session.send(c.key);
    EXPECT_EQ(session.wait_exit(), c.exit_code) << session.output();
    EXPECT_TRUE(same_mode(before, session.mode()));
    EXPECT_EQ(folder.exists("wrdfrq.txt"), c.exit_code == 0);
  }
}

}  // namespace
}  // namespace testing_support
