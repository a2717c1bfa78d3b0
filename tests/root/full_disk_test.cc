// A disk that is really full, on a small file system mounted for the test: the kernel
// takes part of a write, then refuses the rest. The faults the tests make through the
// file-system seam fail a write whole; this shows the real kind is met as well.
// Mounting needs root: CI runs this as root, apart from the suite.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <filesystem>
#include <fstream>

#include "tests/support/fault_checks.h"
#include "tests/support/program.h"

namespace testing_support {
namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;

class SmallFileSystem {
 public:
  explicit SmallFileSystem(const std::string& at) : at_(at) {
    mounted_ = ::mount("lexomat-test", at.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=256k") == 0;
  }
  ~SmallFileSystem() {
    if (mounted_) ::umount2(at_.c_str(), MNT_DETACH);
  }
  bool mounted() const { return mounted_; }

 private:
  std::string at_;
  bool mounted_ = false;
};

TEST(FullDisk, IsReportedAndLeavesNoHalfWrittenFile) {
  TempFolder outer;
  std::filesystem::create_directory(outer / "small");
  SmallFileSystem small(outer / "small");
  // Where even root may not mount (a container without the right), the seam's tests
  // are all there is.
  if (!small.mounted()) GTEST_SKIP() << "no file system could be mounted here";
  std::string text;
  for (int line = 0; line < 100; ++line) {  // 385 KB in the answer's table
    for (int w = 0; w < 10; ++w) text += "word" + std::to_string((line * 10 + w) % 50) + " ";
    text += "\n";
  }
  for (const std::string& more : {std::string("a"), std::string(20000, 'i')}) {
    std::string folder = outer / "small/run";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directory(folder);
    std::ofstream(folder + "/t.txt", std::ios::binary) << text;
    std::ofstream(folder + "/wrdfrq.txt", std::ios::binary) << "an older list\r\n";

    RunResult run = run_lexomat(folder, keys("t", more));

    EXPECT_THAT(run.output, HasSubstr("Input/output error 102"));
    EXPECT_EQ(run.exit_code, more == "a" ? 2 : 0) << run.output.substr(0, 2000);
    EXPECT_THAT(folder_faults(folder), IsEmpty());
    std::ifstream list(folder + "/wrdfrq.txt", std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(list)), {});
    EXPECT_TRUE(bytes == "an older list\r\n" || whole_lines(bytes)) << bytes.size();
  }
}

}  // namespace
}  // namespace testing_support
