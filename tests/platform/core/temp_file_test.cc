// Temporary files: the names they take, and how they come into place, also against a
// power loss.

#include "platform/core/temp_file.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>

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
