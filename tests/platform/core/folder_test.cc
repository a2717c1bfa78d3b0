// Names in the folder match regardless of letter case; the exact spelling wins.

#include "platform/core/disk_file_system.h"
#include "platform/core/folder.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/temp_folder.h"

namespace platform {
namespace {

using testing_support::TempFolder;

// "Stopword.txt" comes before "stopword.TXT" in byte order because 'S' (0x53) sorts before 's'
// (0x73); an exact spelling beats that order.
TEST(Folder, FindsNamesRegardlessOfCaseExactSpellingFirst) {
  TempFolder folder;
  folder.write("RECORDS.DBF", "x");
  folder.write("Stopword.txt", "x");
  folder.write("stopword.TXT", "x");
  EXPECT_EQ(folder::find(platform::disk_file_system(), folder / "records.dbf"), folder / "RECORDS.DBF");
  EXPECT_EQ(folder::find(platform::disk_file_system(), folder / "stopword.txt"), folder / "Stopword.txt");  // first in byte order
  EXPECT_EQ(folder::find(platform::disk_file_system(), folder / "stopword.TXT"), folder / "stopword.TXT");  // exact spelling
  EXPECT_EQ(folder::find(platform::disk_file_system(), folder / "missing.dbf"), std::nullopt);
  EXPECT_TRUE(folder::exists(platform::disk_file_system(), folder / "Records.dbf"));
  // When a name matching regardless of case is there, create_path returns its spelling; otherwise
  // the path stays as given.
  EXPECT_EQ(folder::create_path(platform::disk_file_system(), folder / "records.dbf"), folder / "RECORDS.DBF");
  EXPECT_EQ(folder::create_path(platform::disk_file_system(), folder / "new.dbf"), folder / "new.dbf");
}

// A folder under a matching name does not count as a file, while a link counts even when its
// target is gone.
TEST(Folder, ALinkIsAFileAndAFolderIsNot) {
  TempFolder folder;
  std::filesystem::create_directory(folder / "WORDS.DBF");
  std::filesystem::create_symlink("elsewhere/gone.txt", folder / "Text.txt");
  EXPECT_FALSE(folder::exists(platform::disk_file_system(), folder / "words.dbf"));
  EXPECT_EQ(folder::find(platform::disk_file_system(), folder / "text.txt"), folder / "Text.txt");
}

// The extension is judged on the last path part only: the dot in "a.b/" does not stop ".dbf" from
// being added. stem keeps the letter case.
TEST(Folder, AddsADefaultExtensionOnlyToANameWithout) {
  EXPECT_EQ(folder::with_default_extension("words", ".dbf"), "words.dbf");
  EXPECT_EQ(folder::with_default_extension("text.txt", ".dbf"), "text.txt");
  EXPECT_EQ(folder::with_default_extension("a.b/words", ".dbf"), "a.b/words.dbf");
  EXPECT_EQ(folder::stem("sub/Words.DBF"), "Words");
}

}  // namespace
}  // namespace platform
