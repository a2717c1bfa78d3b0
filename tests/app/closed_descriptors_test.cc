// Started with standard input, output or error closed (from a script whose output was
// closed, say), the program must not let the first file it opens take that number:
// a report printed there would land in a table.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <string>

#include "tests/support/program.h"
#include "tests/support/fault_checks.h"

namespace testing_support {
namespace {

using ::testing::IsEmpty;

// A line longer than the answer's table takes: the copy into records reports it while
// records.dbf is open.
std::string long_line() { return std::string(4000, 'x') + "\n"; }

struct Case {
  const char* name;
  int closed;          // the descriptor closed at the start
  const char* text;    // TEXT.txt of the first run; none when empty
};

// The first run ends at a report (no text to read, or a line too long) that no key
// answers: it aborts. What it leaves must open whole, and a run after it, with the text
// in place, gives the list a run in a fresh folder gives.
TEST(ClosedDescriptors, ARunWithAStandardDescriptorClosedLeavesTablesThatOpen) {
  const std::string text = "the cat saw the dog\nthe dog\n";
  const Case cases[] = {{"input, no text", 0, ""},  {"output, no text", 1, ""},   {"error, no text", 2, ""},
                        {"input, long line", 0, "l"}, {"output, long line", 1, "l"}, {"error, long line", 2, "l"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string first_text = *c.text ? text + long_line() : "";
    TempFolder reference;
    reference.write("TEXT.txt", text + (*c.text ? long_line() : ""));
    ASSERT_EQ(run_lexomat(reference.path(), keys("", "i")).exit_code, 0);

    TempFolder folder;
    if (!first_text.empty()) folder.write("TEXT.txt", first_text);
    const std::string shell = "exec \"$0\" " + std::to_string(c.closed) + ">&-";
    RunResult first = run_binary("/bin/sh", {"-c", shell, LEXOMAT_BINARY}, folder.path(), keys(""));
    EXPECT_EQ(first.exit_code, 2) << first.output;
    EXPECT_THAT(folder_faults(folder.path(), {"TEXT.txt"}), IsEmpty());

    folder.write("TEXT.txt", text + (*c.text ? long_line() : ""));
    RunResult next = run_lexomat(folder.path(), keys("", "i"));
    EXPECT_EQ(next.exit_code, 0) << next.output;
    EXPECT_EQ(folder.read("wrdfrq.txt"), reference.read("wrdfrq.txt"));
  }
}

// Standard error is written only on a fault of the program itself, so a run shows
// nothing amiss without it; but from the start the number is held by /dev/null.
TEST(ClosedDescriptors, AClosedStandardErrorIsHeldByDevNull) {
  TempFolder folder;
  int in[2], out[2];
  ASSERT_EQ(::pipe(in), 0);
  ASSERT_EQ(::pipe(out), 0);
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::setsid();
    ::dup2(in[0], 0);
    ::dup2(out[1], 1);
    ::close(2);
    for (int fd : {in[0], in[1], out[0], out[1]}) ::close(fd);
    if (::chdir(folder.path().c_str()) != 0) ::_exit(126);
    ::execl(LEXOMAT_BINARY, LEXOMAT_BINARY, static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(in[0]);
  ::close(out[1]);
  // The first screen is out, so start-up is over; the run now waits for a key.
  char byte;
  ASSERT_EQ(::read(out[0], &byte, 1), 1);
  char target[PATH_MAX] = {};
  ssize_t length = ::readlink(("/proc/" + std::to_string(pid) + "/fd/2").c_str(), target, sizeof target - 1);
  ::close(in[1]);  // no key: the run goes on to its report and aborts
  char rest[4096];
  while (::read(out[0], rest, sizeof rest) > 0) {
  }
  ::close(out[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_GT(length, 0) << "descriptor 2 is not open";
  EXPECT_STREQ(target, "/dev/null");
  EXPECT_TRUE(WIFEXITED(status));
}

}  // namespace
}  // namespace testing_support
