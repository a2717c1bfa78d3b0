// Names in the folder match regardless of letter case; the exact spelling wins.

#include "platform/core/folder.h"

#include <gtest/gtest.h>

#include "tests/support/temp_folder.h"

namespace platform {
namespace {

using testing_support::TempFolder;

TEST(Folder, FindsNamesRegardlessOfCaseExactSpellingFirst) {
  TempFolder folder;
  folder.write("RECORDS.DBF", "x");
  folder.write("Stopword.txt", "x");
  folder.write("stopword.TXT", "x");
  EXPECT_EQ(folder::find(folder / "records.dbf"), folder / "RECORDS.DBF");
  EXPECT_EQ(folder::find(folder / "stopword.txt"), folder / "Stopword.txt");  // first in byte order
  EXPECT_EQ(folder::find(folder / "stopword.TXT"), folder / "stopword.TXT");  // exact spelling
  EXPECT_EQ(folder::find(folder / "missing.dbf"), std::nullopt);
  EXPECT_TRUE(folder::erase(folder / "Records.dbf"));
  EXPECT_FALSE(folder::exists(folder / "records.dbf"));
  EXPECT_FALSE(folder::erase(folder / "records.dbf"));  // like rm -f
}

TEST(Folder, AddsADefaultExtensionOnlyToANameWithout) {
  EXPECT_EQ(folder::with_default_extension("words", ".dbf"), "words.dbf");
  EXPECT_EQ(folder::with_default_extension("text.txt", ".dbf"), "text.txt");
  EXPECT_EQ(folder::with_default_extension("a.b/words", ".dbf"), "a.b/words.dbf");
  EXPECT_EQ(folder::stem("sub/Words.DBF"), "Words");
}

}  // namespace
}  // namespace platform
