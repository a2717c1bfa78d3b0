// The program's own screens and prompt, as app::lexomat prints them, on consoles of
// several sizes: what a person would see, row by row.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/console/screen_console.h"
#include "tests/support/in_process_run.h"
#include "tests/support/screen_rows.h"

namespace testing_support {
namespace {

using platform::Console;
using platform::ScreenConsole;
using Rows = std::vector<std::string>;

const Dialogue& program() {
  // The dialogue is built once, at the first call, and shared by every test.
  static const Dialogue dialogue = program_dialogue();
  return dialogue;
}
const Rows& first_screen() { return program().screens.at(0); }
const Rows& second_screen() { return program().screens.at(1); }
const std::string& file_prompt() { return program().prompt; }

std::string trimmed(std::string text) {
  // For an all-blank text, find_last_not_of gives npos, npos + 1 is 0, and the whole text is
  // erased.
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

TEST(ProgramScreens, FirstScreenOnAWideConsoleHasThePromptOnRow13) {
  ScreenConsole console(100, 25);
  show(console, first_screen());
  console.type("x");
  EXPECT_EQ(console.wait_key(), "x");
  // Row 0 stays blank above the screen's lines. The key typed is echoed after the prompt.
  Rows expected = {""};
  for (const std::string& line : first_screen()) expected.push_back(trimmed(line));
  expected.push_back("Press any key to continue ... x");
  EXPECT_EQ(shown(console), expected);
}

TEST(ProgramScreens, At80ColumnsRow9GoesOnInRow10AndThePromptLandsOnRow14) {
  ScreenConsole console(80, 25);
  show(console, first_screen());
  console.type("\r");
  console.wait_key();
  Rows rows = console.screen().trimmed_rows();
  EXPECT_EQ(rows[9], first_screen()[8].substr(0, 80));
  EXPECT_EQ(rows[10], first_screen()[8].substr(80));
  EXPECT_EQ(rows[13], "");
  EXPECT_EQ(rows[14], "Press any key to continue ... Return");
  EXPECT_EQ(console.screen().row(), 14);
}

// The prompt is 35 characters long, so the cursor waits just past it.
TEST(ProgramScreens, SecondScreenPutsThePromptOnRow21AtColumn35) {
  for (int width : {80, 132}) {
    ScreenConsole console(width, 25);
    show(console, second_screen());
    console.type("\r");
    EXPECT_EQ(console.read_line(file_prompt()), "");
    Rows expected = {""};
    for (const std::string& line : second_screen()) expected.push_back(trimmed(line));
    expected.push_back(trimmed(file_prompt()));
    EXPECT_EQ(shown(console), expected) << width;
    EXPECT_EQ(console.screen().row(), 21);
    EXPECT_EQ(console.screen().column(), 35);
  }
}

TEST(ProgramScreens, OnALowConsoleTheSecondScreenScrollsAndThePromptStandsOnTheLastRow) {
  ScreenConsole console(80, 18);
  show(console, second_screen());
  console.type("\r");
  console.read_line(file_prompt());
  Rows rows = console.screen().rows();
  // rows() is not trimmed: the prompt's row is filled with 80 - 35 = 45 blanks.
  EXPECT_EQ(rows[17], file_prompt() + std::string(80 - 35, ' '));
  EXPECT_EQ(trimmed(rows[0]), "runs of it ! -- with the names:");  // 22 rows in all: four have left
  EXPECT_EQ(console.screen().row(), 17);
}

}  // namespace
}  // namespace testing_support
