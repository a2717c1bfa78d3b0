// The memo of the indexes a run built: a table object is known by its serial, so one
// that takes the place in memory of another dropped without closing is not taken for it.
// This binary's allocator hands a freed block out again to the next request of its
// size (tests/support/recycling_allocator.cc), so that a table lands where the last one
// went every time, not only when the allocator happens to.

#include "platform/runtime/index_memo.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <memory>

#include "platform/core/disk_file_system.h"
#include "tests/support/temp_folder.h"

namespace platform {
namespace {

using testing_support::TempFolder;

const IndexKey kKey{"w", KeyType::kCharacter, 3};
const Clock kClock = [] { return Date{2024, 2, 29}; };

// "t.dbf" with one record holding `word`, and "t.lxi", said to be built from it; the
// table's path.
std::string one_record_table(const TempFolder& folder, const std::string& word) {
  auto created = DbfTable::create(disk_file_system(), folder / "t.dbf", {{"W", 'C', 3, 0}}, kClock);
  created->append_blank();
  created->put_field(0, word);
  created->close();
  folder.write("t.lxi", "built from " + word);
  return folder / "t.dbf";
}

TEST(IndexMemo, ATableInThePlaceOfOneDroppedWithoutClosingIsNotTakenForIt) {
  TempFolder folder;
  FileSystem& disk = disk_file_system();
  const std::string table_path = one_record_table(folder, "abc");
  IndexMemo memo(disk);

  auto builder = DbfTable::open(disk, table_path);
  memo.remember(folder / "t.lxi", kKey, *builder);
  struct stat built {};
  ASSERT_EQ(::stat(table_path.c_str(), &built), 0);
  // It changes its record in place, then is dropped without the memo hearing of it, as
  // when a fault ends the run. Within one tick of the clock the file's time may not
  // move: that is put back here.
  builder->put_field(0, "xyz");
  builder->flush();
  const DbfTable* place = builder.get();
  builder.reset();
  timespec times[2] = {built.st_atim, built.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, table_path.c_str(), times, 0), 0);

  // The pieces of a table come and go in the same order, so that within a few opens
  // one lands in the dropped table's place.
  std::unique_ptr<DbfTable> newcomer;
  for (int tries = 0; tries < 8; ++tries) {
    newcomer = DbfTable::open(disk, table_path);
    if (newcomer.get() == place) break;
    newcomer->close();
    newcomer.reset();
  }
  ASSERT_EQ(newcomer.get(), place) << "the allocator did not hand the place out again";
  EXPECT_FALSE(memo.current(folder / "t.lxi", kKey, *newcomer));
  EXPECT_EQ(newcomer->field(0), "xyz");
}

// The counterpart: an index built from a table that then closed without a change is
// still current for the next table object on that file.
TEST(IndexMemo, AnIndexStaysCurrentForTheNextTableWhenNothingChanged) {
  TempFolder folder;
  FileSystem& disk = disk_file_system();
  const std::string table_path = one_record_table(folder, "");
  IndexMemo memo(disk);
  auto builder = DbfTable::open(disk, table_path);
  memo.remember(folder / "t.lxi", kKey, *builder);
  EXPECT_TRUE(memo.current(folder / "t.lxi", kKey, *builder));
  memo.closing(*builder);
  builder->close();
  auto next = DbfTable::open(disk, table_path);
  EXPECT_TRUE(memo.current(folder / "t.lxi", kKey, *next));
  next->put_field(0, "new");
  memo.closing(*next);
  next->close();
  auto last = DbfTable::open(disk, table_path);
  EXPECT_FALSE(memo.current(folder / "t.lxi", kKey, *last));
}

}  // namespace
}  // namespace platform
