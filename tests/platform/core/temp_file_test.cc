// Temporary files: the names they take, and how they come into place, also against a
// power loss.

#include "platform/core/temp_file.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

#include "platform/core/disk_file_system.h"
#include "platform/core/failure.h"
#include "platform/core/file_io.h"
#include "tests/support/faulty_file_system.h"
#include "tests/support/temp_folder.h"

namespace platform {
namespace {

using testing_support::FaultyFileSystem;
using testing_support::FileOp;
using testing_support::TempFolder;
using ::testing::ElementsAre;
using ::testing::StartsWith;

// The position of the first log line "<n> <op> <name>" with that op and name; -1 when none.
int position(const std::vector<std::string>& log, const std::string& op, const std::string& name) {
  for (size_t i = 0; i < log.size(); ++i) {
    if (log[i].substr(log[i].find(' ') + 1) == op + " " + name) return static_cast<int>(i);
  }
  return -1;
}

TEST(TempFile, ANamedTemporaryFileCarriesTheProgramsMark) {
  TempFolder folder;
  FaultyFileSystem fs(disk_file_system());
  fs.without_unnamed_files();
  TempFile temp(fs, folder / "words.dbf", "words.dbf");
  std::vector<std::string> names = folder.files();
  ASSERT_EQ(names.size(), 1u);
  EXPECT_THAT(names[0], StartsWith("words.dbf.lexomat-" + std::to_string(::getpid()) + "-"));
  EXPECT_EQ(temp_name_process(names[0]), ::getpid());
  EXPECT_EQ(names[0].size(), std::string("words.dbf.lexomat-").size() + std::to_string(::getpid()).size() + 1 + 16 + 4);
}

// A process number is decimal digits, the first of them 1 to 9: a name with any other
// number is not the program's, and no run removes it.
TEST(TempFile, OnlyAPlainDecimalNumberIsAProcessNumber) {
  struct Case {
    const char* number;
    std::optional<long> process;
  };
  const Case cases[] = {
      {"5", 5},          {"2147483647", 2147483647}, {"-5", std::nullopt},  {"-0", std::nullopt},
      {"+5", std::nullopt}, {" 5", std::nullopt},    {"5 ", std::nullopt},  {"0x1f", std::nullopt},
      {"1f", std::nullopt}, {"05", std::nullopt},    {"0", std::nullopt},   {"1e3", std::nullopt},
      {"", std::nullopt},   {"2147483648", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    EXPECT_EQ(temp_name_process(std::string("notes.txt.lexomat-") + c.number + "-0123456789abcdef.tmp"), c.process);
  }
}

// The folder takes names of up to 255 bytes: a file of such a name is written through a
// temporary name that fits, and that the clean-up knows as the program's own.
TEST(TempFile, AFinalNameOfTheLongestLengthHasATemporaryNameThatFits) {
  for (bool unnamed : {true, false}) {
    SCOPED_TRACE(unnamed ? "unnamed" : "named");
    TempFolder folder;
    const std::string longest(251, 'n');
    const std::string final_name = longest + ".dbf";
    FaultyFileSystem fs(disk_file_system());
    if (!unnamed) fs.without_unnamed_files();
    TempFile temp(fs, folder / final_name, final_name);
    write_all(temp.file(), 0, "data", final_name);
    std::vector<std::string> names;
    for (const std::string& line : fs.log()) {
      if (line.find(" create ") != std::string::npos || line.find(" link ") != std::string::npos) {
        names.push_back(line.substr(line.rfind(' ') + 1));
      }
    }
    temp.publish(folder / final_name)->close();
    if (!unnamed) {
      ASSERT_EQ(names.size(), 1u);
    }
    for (const std::string& name : names) {
      if (name == "(unnamed)") continue;
      EXPECT_LE(name.size(), 255u);
      EXPECT_THAT(name, StartsWith(longest.substr(0, 200)));
      EXPECT_EQ(temp_name_process(name), ::getpid());
    }
    EXPECT_EQ(folder.read(final_name), "data");
    EXPECT_THAT(folder.files(), ElementsAre(final_name));
  }
}

// Kept against a power loss: the data is on the disk before the rename, and the
// folder's new name after it.
TEST(TempFile, AFileKeptAgainstPowerLossIsSyncedBeforeItsRenameAndTheFolderAfter) {
  for (bool unnamed : {true, false}) {
    SCOPED_TRACE(unnamed ? "unnamed" : "named");
    TempFolder folder;
    folder.write("list.txt", "old");
    FaultyFileSystem fs(disk_file_system());
    if (!unnamed) fs.without_unnamed_files();
    TempFile temp(fs, folder / "list.txt", "list.txt");
    write_all(temp.file(), 0, "new", "list.txt");
    temp.publish(folder / "list.txt", Durability::kPowerLoss)->close();
    const std::vector<std::string>& log = fs.log();
    const std::string folder_name = folder.path().substr(folder.path().rfind('/') + 1);
    int renamed = position(log, "rename", "list.txt");
    int folder_synced = position(log, "sync", folder_name);
    int file_synced = -1;
    for (size_t i = 0; i < log.size() && file_synced < 0; ++i) {
      if (log[i].find(" sync ") != std::string::npos && static_cast<int>(i) != folder_synced) file_synced = static_cast<int>(i);
    }
    ASSERT_GE(renamed, 0);
    EXPECT_GE(file_synced, 0) << "the file is not synced";
    EXPECT_LT(file_synced, renamed);
    EXPECT_GT(folder_synced, renamed);
    EXPECT_EQ(folder.read("list.txt"), "new");
    EXPECT_THAT(folder.files(), ElementsAre("list.txt"));
  }
}

TEST(TempFile, AFailedSyncIsReported) {
  struct Case {
    const char* what;
    bool folder_fails;
    const char* list_after;  // a failed sync of the file leaves the old one
  };
  const Case cases[] = {{"the file", false, "old"}, {"the folder", true, "new"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder folder;
    folder.write("list.txt", "old");
    FaultyFileSystem fs(disk_file_system());
    const std::string folder_name = folder.path().substr(folder.path().rfind('/') + 1);
    fs.fail_op(FileOp::kSync, EIO, c.folder_fails ? folder_name : "(unnamed)");
    {
      TempFile temp(fs, folder / "list.txt", "list.txt");
      write_all(temp.file(), 0, "new", "list.txt");
      try {
        temp.publish(folder / "list.txt", Durability::kPowerLoss);
        ADD_FAILURE() << "no failure";
      } catch (const Failure& f) {
        EXPECT_EQ(f.number(), kErrorReadWrite);
        EXPECT_EQ(f.description(), "file 'list.txt'");
      }
    }
    EXPECT_EQ(folder.read("list.txt"), c.list_after);
    EXPECT_THAT(folder.files(), ElementsAre("list.txt"));  // nothing left beside it
  }
}

}  // namespace
}  // namespace platform
