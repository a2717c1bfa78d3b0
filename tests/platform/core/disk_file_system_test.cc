// The disk file system: what it refuses so that nothing is written through a link or
// over a file that is there, and how unnamed files come to have a name.

#include "platform/core/disk_file_system.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

#include "platform/core/file_io.h"
#include "platform/core/temp_file.h"
#include "tests/support/temp_folder.h"

namespace platform {
namespace {

using testing_support::TempFolder;

TEST(DiskFileSystem, NewFilesAndWritesNeverGoThroughALink) {
  TempFolder folder;
  TempFolder elsewhere;
  elsewhere.write("target", "theirs");
  std::filesystem::create_symlink(elsewhere / "target", folder / "link");
  std::filesystem::create_symlink(elsewhere / "none", folder / "dangling");
  folder.write("there", "mine");
  FileSystem& disk = disk_file_system();
  std::unique_ptr<File> file;
  EXPECT_EQ(disk.open(folder / "link", OpenMode::kCreateNew, file), EEXIST);
  EXPECT_EQ(disk.open(folder / "dangling", OpenMode::kCreateNew, file), EEXIST);
  EXPECT_EQ(disk.open(folder / "there", OpenMode::kCreateNew, file), EEXIST);
  EXPECT_EQ(disk.open(folder / "link", OpenMode::kReadWrite, file), ELOOP);
  EXPECT_EQ(disk.open(folder / "link", OpenMode::kRead, file), 0);  // the user's own text may be a link
  EXPECT_EQ(elsewhere.read("target"), "theirs");
  EXPECT_FALSE(std::filesystem::exists(elsewhere / "none"));
  FileStatus status;
  ASSERT_EQ(disk.status(folder / "dangling", status), 0);
  EXPECT_EQ(status.type, FileStatus::Type::kLink);
}

TEST(DiskFileSystem, ATemporaryFileComesIntoPlaceWholeOrLeavesNothing) {
  TempFolder folder;
  FileSystem& disk = disk_file_system();
  {
    TempFile unfinished(disk, folder / "list.txt", "list.txt");
    write_all(unfinished.file(), 0, "half", "list.txt");
  }
  EXPECT_TRUE(folder.files().empty());
  TempFolder elsewhere;
  std::filesystem::create_symlink(elsewhere / "list.txt", folder / "list.txt");
  TempFile done(disk, folder / "list.txt", "list.txt");
  write_all(done.file(), 0, "whole", "list.txt");
  EXPECT_TRUE(folder.files() == std::vector<std::string>{"list.txt"});  // unnamed until now
  done.publish(folder / "list.txt");
  EXPECT_FALSE(std::filesystem::is_symlink(folder / "list.txt"));
  EXPECT_EQ(folder.read("list.txt"), "whole");
  EXPECT_TRUE(elsewhere.files().empty());
}

}  // namespace
}  // namespace platform
