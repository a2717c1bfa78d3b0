// The screen rules, the key wait, the line read and the error report, on the console
// in memory: what a person would see, row by row. The program's own screens on it are
// checked with the program (tests/app/screens_test.cc).

#include "platform/console/screen_console.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/screen_rows.h"

namespace platform {
namespace {

using Rows = std::vector<std::string>;
using testing_support::show;
using testing_support::shown;

// A prompt to read a line after.
const std::string kPrompt = "Name: ";

TEST(ScreenConsole, ATextAsWideAsTheScreenLeavesNoEmptyRowAfterIt) {
  ScreenConsole console(10, 5);
  console.clear_screen();
  console.print_line("0123456789");
  console.print_line("abcdefghijkl");
  console.print_line("x");
  EXPECT_EQ(shown(console), (Rows{"", "0123456789", "abcdefghij", "kl", "x"}));
  console.print_line("scrolls");
  EXPECT_EQ(shown(console), (Rows{"0123456789", "abcdefghij", "kl", "x", "scrolls"}));
}

TEST(ScreenConsole, AClearTakesTheNewSizeOfTheConsole) {
  ScreenConsole console(80, 25);
  console.clear_screen();
  console.resize(40, 10);
  console.clear_screen();
  EXPECT_EQ(console.screen().width(), 40);
  EXPECT_EQ(console.screen().height(), 10);
}

TEST(ScreenConsole, ReadLineKeepsWhatWasTyped) {
  struct Case {
    std::string keys;
    std::string answer;
  } cases[] = {
      {"\r", ""},
      {"abc\x7f\x7f\x7f\r", ""},
      {"   \r", "   "},
      {"Text\r", "Text"},
      {"A.TXT\r", "A.TXT"},
      {" name \r", " name "},
      {"\x1b[D\r", "\x13"},
      {"\x1b[A\x1b[3~\t\x1b[6~\r", "\x05\x07\t\x03"},
      {"\x7f\x08" "ab\bc\r", "ac"},
      {"a\x1bOP\x1b[15;2~b\r", "ab"},
      {"\xe9t\xe9\r", "\xe9t\xe9"},
      {"ab", "ab"},  // the input ends without Enter
  };
  for (const Case& c : cases) {
    ScreenConsole console;
    console.clear_screen();
    console.type(c.keys);
    EXPECT_EQ(console.read_line(kPrompt), c.answer) << testing::PrintToString(c.keys);
  }
}

// The second screen's way out: ESC at the prompt leaves the program, and the keys
// typed after it are thrown away; at the key wait it ends the wait like any key.
TEST(ScreenConsole, EscapeAtThePromptLeavesAndAtTheKeyWaitEndsTheWait) {
  ScreenConsole console;
  console.clear_screen();
  console.type("\x1b" "ab\r" "\x1b\x1b\rcd\r");
  EXPECT_EQ(console.wait_key(), "Escape");
  EXPECT_EQ(console.read_line(kPrompt), "ab");
  EXPECT_THROW(console.read_line(kPrompt), PromptLeft);
  EXPECT_EQ(console.read_line(kPrompt), "");  // nothing typed ahead is left
}

TEST(ScreenConsole, ReadLineEchoesAndBackspaceErasesWithoutTouchingThePrompt) {
  ScreenConsole console;
  console.clear_screen();
  console.type("\x7f" "abc\x7f\x7f\x1b[D\x7f\x7f\x7f\x7f" "d\x1b[3~\t\r");
  EXPECT_EQ(console.read_line(kPrompt), "d\x07\t");
  EXPECT_EQ(console.screen().trimmed_rows()[1], kPrompt + "d^^");
  EXPECT_EQ(console.screen().column(), static_cast<int>(kPrompt.size()) + 3);
  EXPECT_EQ(console.bells(), 1);
}

TEST(ScreenConsole, BackspaceGoesBackAcrossTheRowEnd) {
  ScreenConsole console(10, 5);
  console.clear_screen();
  console.type("abcdef\x7f\x7f\x7fX\r");
  EXPECT_EQ(console.read_line("Name: "), "abcX");
  EXPECT_EQ(shown(console), (Rows{"", "Name: abcX"}));
}

TEST(ScreenConsole, ReadLineEndsBy1999Characters) {
  ScreenConsole console;
  console.clear_screen();
  console.type(std::string(2000, 'x') + "\r");
  EXPECT_EQ(console.read_line(kPrompt), std::string(1999, 'x'));
  // The 2000th character waits for the next read.
  EXPECT_EQ(console.read_line(kPrompt), "x");
}

TEST(ScreenConsole, FunctionKeysAtTheKeyWaitAreWrittenAndTheWaitGoesOn) {
  ScreenConsole console;
  console.clear_screen();
  console.type("\x1bOP\x1b[15~\x1b[1;2Sq" "rest");
  EXPECT_EQ(console.wait_key(), "q");
  EXPECT_EQ(console.screen().trimmed_rows()[1], "Press any key to continue ... F1F5Shift+F4q");
  EXPECT_EQ(console.read_line(""), "rest");
}

TEST(ScreenConsole, EveryOtherKeyEndsTheWait) {
  struct Case {
    std::string keys;
    std::string echo;
  } cases[] = {{"\x1b", "Escape"}, {" ", "Space"},     {"\r", "Return"},  {"\x7f", "Backspace"},
               {"\t", "Tab"},      {"\x1b[A", "Up"}, {"\x1b[6~", "PgDn"}, {"", "Return"}};
  for (const Case& c : cases) {
    ScreenConsole console;
    console.clear_screen();
    console.type(c.keys);
    EXPECT_EQ(console.wait_key(), c.echo);
    EXPECT_EQ(console.screen().trimmed_rows()[1], "Press any key to continue ... " + c.echo);
  }
}

TEST(ScreenConsole, TheErrorReportNamesEverythingAndTakesAOrI) {
  const ErrorReport report{ErrorKind::kInputOutput, 101, "lexomat", 42, "file 'missing.txt';second line"};
  struct Case {
    std::string keys;
    ErrorChoice choice;
    std::string answer_shown;
  } cases[] = {{"i", ErrorChoice::kIgnore, "I"}, {"x\x1b[A?I", ErrorChoice::kIgnore, "I"},
               {"a", ErrorChoice::kAbort, "A"},  {"\rA", ErrorChoice::kAbort, "A"},
               {"", ErrorChoice::kAbort, "A"}};
  for (const Case& c : cases) {
    ScreenConsole console;
    show(console, {"", "", "The program is working. ", ""});
    console.type(c.keys);
    EXPECT_EQ(console.ask_error(report), c.choice) << c.keys;
    EXPECT_EQ(shown(console), (Rows{"", "", "", "The program is working.", "", "", "Input/output error 101",
                                    "Called from lexomat(42)", "file 'missing.txt'", "second line",
                                    "Abort or Ignore? (A/I) " + c.answer_shown}))
        << c.keys;
  }
}

}  // namespace
}  // namespace platform
