// The console without a terminal: keys from a pipe, the screen as plain text.

#include "platform/console/plain_console.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

namespace platform {
namespace {

// A plain console reading `input` from a pipe and writing to another pipe.
class PlainConsoleTest : public testing::Test {
 protected:
  // The whole input goes into the pipe before the console exists, so it must fit the pipe's
  // buffer. Closing the write end makes the console meet the end of input right after it.
  void start(const std::string& input) {
    ASSERT_EQ(::pipe(in_), 0);
    ASSERT_EQ(::pipe(out_), 0);
    ASSERT_EQ(::write(in_[1], input.data(), input.size()), static_cast<ssize_t>(input.size()));
    ::close(in_[1]);
    console_ = std::make_unique<PlainConsole>(in_[0], out_[1]);
  }
  // Closing the console's write end lets the read loop end at end of file; call it only after the
  // console is done writing.
  std::string output() {
    ::close(out_[1]);
    std::string text;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(out_[0], buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(n));
    return text;
  }
  void TearDown() override {
    ::close(in_[0]);
    ::close(out_[0]);
  }

  // Both pairs stay at -1 until start opens them.
  int in_[2] = {-1, -1};
  int out_[2] = {-1, -1};
  std::unique_ptr<PlainConsole> console_;
};

// Traced: wait_key takes "\r\n", then "abc\r" gives "abc", "\r\n" gives "", "x\n" gives "x" and
// "y\r" gives "y".
TEST_F(PlainConsoleTest, CrLfAndCrLfAreEachOneEnter) {
  start("\r\nabc\r\r\nx\ny\r");
  console_->wait_key();
  EXPECT_EQ(console_->read_line("?"), "abc");
  EXPECT_EQ(console_->read_line("?"), "");
  EXPECT_EQ(console_->read_line("?"), "x");
  EXPECT_EQ(console_->read_line("?"), "y");
}

// Backspace is echoed as "\b \b", and the control character stays in the answer but is shown as
// "^". The key wait echoes Return.
TEST_F(PlainConsoleTest, TheScreenIsPlainTextAndEveryLineStartsWithALineEnd) {
  start("\rab\bc\x01\r");
  console_->clear_screen();
  console_->print_line("Hello");
  console_->print_line();
  console_->wait_key();
  EXPECT_EQ(console_->read_line("Name: "), "ac\x01");
  EXPECT_EQ(output(), "\nHello\n\nPress any key to continue ... Return\nName: ab\b \bc^");
}

// The input ends without Enter: the first read returns "na", and every later read or key wait sees
// Enter. The report, finding no answer, takes Abort and echoes it.
TEST_F(PlainConsoleTest, TheEndOfTheInputIsEnterAndAnswersAReportWithAbort) {
  start("na");
  EXPECT_EQ(console_->read_line("Name: "), "na");
  EXPECT_EQ(console_->wait_key(), "Return");
  EXPECT_EQ(console_->read_line("Name: "), "");
  const ErrorReport report{ErrorKind::kRunTime, 205, "wrdfrq", 7, "Numeric field overflow"};
  EXPECT_EQ(console_->ask_error(report), ErrorChoice::kAbort);
  EXPECT_EQ(output(),
            "\nName: na\nPress any key to continue ... Return\nName: \n\nRun-time error 205\n"
            "Called from wrdfrq(7)\nNumeric field overflow\nAbort or Ignore? (A/I) A");
}

TEST_F(PlainConsoleTest, AReportTakesIgnoreFromTheInput) {
  // The "x" is passed over; "i" answers Ignore.
  start("xi");
  const ErrorReport report{ErrorKind::kInputOutput, 101, "lexomat", 3, "file 'a.txt'"};
  EXPECT_EQ(console_->ask_error(report), ErrorChoice::kIgnore);
}

}  // namespace
}  // namespace platform
