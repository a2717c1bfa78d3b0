// A kill that lands as a temporary name is made: on the way out of the system call
// that made it, before the call's caller has run another line. The process knows the
// name from the moment it exists, so the kill leaves nothing behind; only SIGKILL or a
// power loss can. The call is made to send the signal itself (a preloaded library),
// so the moment is hit every time.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "tests/support/program.h"

namespace testing_support {
namespace {

// Sets an environment variable for the programs this test starts, and takes it back.
class Environment {
 public:
  Environment(const char* name, const std::string& value) : name_(name) { ::setenv(name, value.c_str(), 1); }
  Environment(const Environment&) = delete;
  Environment& operator=(const Environment&) = delete;
  ~Environment() { ::unsetenv(name_); }

 private:
  const char* name_;
};

TEST(InterruptedNaming, AKillAsATemporaryNameIsMadeLeavesNoName) {
  for (bool unnamed : {true, false}) {
    SCOPED_TRACE(unnamed ? "an unnamed file linked under its name" : "a file created under its name");
    TempFolder folder;
    folder.write("TEXT.txt", "b a b\n");
    Environment preload("LD_PRELOAD", SIGNAL_ON_NAMING_LIBRARY);
    // A sanitizer's runtime wants to come first; the preloaded library does not need it.
    Environment sanitizer("ASAN_OPTIONS", "verify_asan_link_order=0");
    Environment aim("LEXOMAT_SIGNAL_ON_NAME", "temp2.dbf");
    std::unique_ptr<Environment> named;
    if (!unnamed) named = std::make_unique<Environment>("LEXOMAT_NO_UNNAMED_FILES", "1");

    RunResult run = run_lexomat(folder.path(), keys(""));

    EXPECT_EQ(run.exit_code, 128 + SIGTERM) << run.output;
    for (const std::string& name : folder.files()) {
      EXPECT_EQ(name.find(".lexomat-"), std::string::npos) << name;
    }
  }
}

}  // namespace
}  // namespace testing_support
