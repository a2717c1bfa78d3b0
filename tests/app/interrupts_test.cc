// Interrupts in the middle of a run at a terminal: Ctrl-C's signal while no key is
// read, a kill, a hang-up. Each ends the process with 128 + the signal's number, the
// terminal's settings as they were, no temporary file left and no table spoilt.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "tests/app/app_test_support.h"
#include "tests/support/fault_checks.h"
#include "tests/support/pty_session.h"

namespace testing_support {
namespace {

using ::testing::IsEmpty;

// About 20 MB: lines of 60 words of 46 characters, 5000 distinct, so that the index
// on `word` sorts through temporary files for a while.
const std::string& big_text() {
  static const std::string text = [] {
    std::string bytes;
    uint32_t seed = 1;
    while (bytes.size() < (20u << 20)) {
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

bool temp_file_in(const std::string& folder) {
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().extension() == ".tmp") return true;
  }
  return false;
}

TEST(Interrupts, ASignalDuringARunRestoresTheTerminalAndRemovesTemporaryFiles) {
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(signal_number));
    TempFolder folder;
    folder.write("t.txt", big_text());
    PtySession session({LEXOMAT_BINARY}, folder.path());
    termios start = session.mode();
    ASSERT_TRUE(session.wait_for("Press any key to continue ... ")) << session.output();
    session.send("\r");
    ASSERT_TRUE(session.wait_for("Type filename without extension :  ")) << session.output();
    session.send("t\r");
    ASSERT_TRUE(session.wait_for("The program is working. ")) << session.output();

    // The index build's temporary files show that the run is deep in its work.
    // A temporary file may be renamed into place at any moment, so the first sight
    // of one counts.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    bool seen = false;
    while (!(seen = temp_file_in(folder.path())) && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_TRUE(seen) << "no temporary file appeared";
    ::kill(session.pid(), signal_number);

    EXPECT_EQ(session.wait_exit(20000), 128 + signal_number);
    EXPECT_TRUE(same_mode(session.mode(), start));
    EXPECT_THAT(folder_faults(folder.path()), IsEmpty());
    EXPECT_FALSE(folder.exists("wrdfrq.txt"));
  }
}

}  // namespace
}  // namespace testing_support
