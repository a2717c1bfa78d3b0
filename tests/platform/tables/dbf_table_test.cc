// One open table: exact bytes on disk, the buffered current record, appends and walks
// across many buffers, packing, exclusive use, and failures that must not lose data.

#include "platform/core/disk_file_system.h"
#include "platform/tables/dbf_table.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/core/failure.h"
#include "platform/core/xstring.h"
#include "tests/support/faulty_file_system.h"
#include "tests/support/pad.h"
#include "tests/support/temp_folder.h"

namespace platform {
namespace {

using testing_support::pad;
using testing_support::TempFolder;

// Records are 1 + 6 + 3 + 250 = 260 bytes with the deletion flag.
const std::vector<FieldDef> kWordFields = {{"NR", 'N', 6, 0}, {"BLANK", 'C', 3, 0}, {"WORD", 'C', 250, 0}};
// The tables here are dated by this clock, so their headers are known before the test
// runs, on any day.
const Date kToday{2024, 2, 29};
const Clock kClock = [] { return kToday; };

// Leaves the new record current and BLANK as spaces; set_field takes only values already of the
// field's width, so the count is formatted to 6 and the word padded to 250.
void append_word(DbfTable& table, long count, const std::string& word) {
  table.append_blank();
  table.set_field(0, str(static_cast<double>(count), 6));
  table.set_field(2, pad(word, 250));
}

// The 260 bytes stored for a count and a word: the flag, ' ' for live and '*' for deleted, then
// the fields, with BLANK as three spaces.
std::string record(long count, const std::string& word, char flag = ' ') {
  return flag + str(static_cast<double>(count), 6) + "   " + pad(word, 250);
}

// Runs body and returns the Failure it throws; when it throws none, the test fails and a Failure
// with number 0 comes back.
template <class Body>
Failure failure_of(Body body) {
  try {
    body();
  } catch (const Failure& f) {
    return f;
  }
  ADD_FAILURE() << "no Failure";
  return Failure(ErrorKind::kRunTime, 0, "");
}

TEST(DbfTable, CreatesAnEmptyTableByteForByte) {
  TempFolder folder;
  auto table = DbfTable::create(platform::disk_file_system(), folder / "wrdfrq.dbf", kWordFields, kClock);
  // A new table has no current record, so recno is 0.
  EXPECT_EQ(table->recno(), 0u);
  EXPECT_EQ(table->record_count(), 0u);
  EXPECT_EQ(table->record_length(), 260u);
  EXPECT_EQ(table->field(2), std::string(250, ' '));  // past the end every field reads blank
  EXPECT_FALSE(table->deleted());
  table->close();
  // Closing an empty table leaves just the header with count 0 and the end mark.
  EXPECT_EQ(folder.read("wrdfrq.dbf"), encode_header(kWordFields, 0, kToday) + "\x1A");

  auto again = DbfTable::open(platform::disk_file_system(), folder / "wrdfrq.dbf");
  EXPECT_EQ(again->fields(), kWordFields);
  EXPECT_EQ(again->recno(), 0u);
  again->close();
}

// The header is dated when it is written, by the clock the table was given: a table
// kept open across midnight bears the new day. Opened without a clock, a table keeps
// the date it had.
TEST(DbfTable, DatesItsHeaderByItsClockAtEachWrite) {
  TempFolder folder;
  Date today{2023, 12, 31};
  Clock clock = [&] { return today; };
  auto date_on_disk = [&] { return folder.read("t.dbf").substr(1, 3); };
  auto table = DbfTable::create(platform::disk_file_system(), folder / "t.dbf", kWordFields, clock);
  // publish puts the file on disk, so its date can be read before close.
  table->publish();
  EXPECT_EQ(date_on_disk(), "\x7B\x0C\x1F");  // 2023 - 1900 = 123, 12, 31
  today = {2024, 1, 1};
  // The record is written on the second day, so the header written at close bears that day.
  append_word(*table, 1, "first");
  table->close();
  EXPECT_EQ(folder.read("t.dbf"), encode_header(kWordFields, 1, today) + record(1, "first") + "\x1A");

  today = {2024, 1, 2};
  // Without a clock the file keeps the date it was last written with, though the day has moved on
  // to the 2nd.
  auto unclocked = DbfTable::open(platform::disk_file_system(), folder / "t.dbf");
  append_word(*unclocked, 2, "second");
  unclocked->close();
  EXPECT_EQ(date_on_disk(), std::string("\x7C\x01\x01", 3));

  auto clocked = DbfTable::open(platform::disk_file_system(), folder / "t.dbf", clock);
  // After open the first record is current, so "first" is marked deleted and the pack leaves only
  // "second".
  clocked->set_deleted(true);
  clocked->pack();  // written anew: the packed file is dated too
  EXPECT_EQ(date_on_disk(), std::string("\x7C\x01\x02", 3));
  today = {2024, 1, 3};
  clocked->close();  // nothing changed since the pack: the header is not written again
  EXPECT_EQ(folder.read("t.dbf"), encode_header(kWordFields, 1, {2024, 1, 2}) + record(2, "second") + "\x1A");
}

TEST(DbfTable, WritesRecordsFlagsAndTheEndMark) {
  TempFolder folder;
  auto table = DbfTable::create(platform::disk_file_system(), folder / "wrdfrq.dbf", kWordFields, kClock);
  append_word(*table, 12, "the");
  append_word(*table, 3, "\xE9t\xE9");  // bytes above 127 are stored as they are
  table->set_deleted(true);
  table->append_blank();
  EXPECT_EQ(table->recno(), 3u);
  EXPECT_EQ(table->field(2), std::string(250, ' '));  // a new record is all blanks
  table->close();
  // The third record is 260 spaces, its flag included.
  EXPECT_EQ(folder.read("wrdfrq.dbf"), encode_header(kWordFields, 3, kToday) + record(12, "the") +
                                           record(3, "\xE9t\xE9", '*') + std::string(260, ' ') + "\x1A");

  auto again = DbfTable::open(platform::disk_file_system(), folder / "wrdfrq.dbf");
  // Opening makes record 1 current when there is one.
  EXPECT_EQ(again->recno(), 1u);
  // field_index finds names in any letter case and gives -1 for a name the table lacks.
  EXPECT_EQ(again->field(again->field_index("word")), pad("the", 250));
  again->go_to(2);
  EXPECT_TRUE(again->deleted());
  EXPECT_EQ(again->field_index("Nr"), 0);
  EXPECT_EQ(again->field_index("line"), -1);
  // Going past the last record leaves no current record.
  again->go_to(4);
  EXPECT_EQ(again->recno(), 0u);
  again->close();
}

// Numbers every record in a walk, then changes them in reverse order, over tables that
// take many read and append buffers; every record must come back as written.
TEST(DbfTable, WalksAndAppendsAcrossManyBuffers) {
  // Widths 4, 3845 and 65528 give records of 11, 3852 and 65535 bytes, the last being the longest
  // record allowed.
  struct Case {
    int width;
    uint32_t records;
  } cases[] = {{4, 300000}, {3845, 700}, {65528, 40}};
  for (const Case& c : cases) {
    TempFolder folder;
    std::vector<FieldDef> fields = {{"LINE", 'C', c.width, 0}, {"NR", 'N', 6, 0}};
    auto table = DbfTable::create(platform::disk_file_system(), folder / "t.dbf", fields, kClock);
    // Field 0 is padded to its width; the numbers repeat every 10000 records.
    for (uint32_t i = 1; i <= c.records; ++i) {
      table->append_blank();
      table->set_field(0, pad(std::to_string(i % 10000), static_cast<size_t>(c.width)));
    }
    table->close();

    table = DbfTable::open(platform::disk_file_system(), folder / "t.dbf");
    for (uint32_t i = 1; i <= c.records; ++i) {
      table->go_to(i);
      ASSERT_EQ(trim(table->field(0)), std::to_string(i % 10000)) << "record " << i;
      table->set_field(1, str(i, 6));
    }
    // i is unsigned, so the loop breaks before i -= 7 could go below 1 and wrap around; records
    // are counted back from the last in steps of 7.
    for (uint32_t i = c.records; i >= 1; i -= 7) {
      table->go_to(i);
      table->set_deleted(true);
      if (i <= 7) break;
    }
    table->close();

    table = DbfTable::open(platform::disk_file_system(), folder / "t.dbf");
    ASSERT_EQ(table->record_count(), c.records);
    for (uint32_t i = 1; i <= c.records; ++i) {
      table->go_to(i);
      ASSERT_EQ(val(table->field(1)), i);
      // With 700 records, 700 - i is a multiple of 7 for i = 700, 693, down to 7, exactly the
      // records the backward loop deleted.
      ASSERT_EQ(table->deleted(), (c.records - i) % 7 == 0) << "record " << i;
    }
    table->close();
    // 32 + 2 * 32 + 1 header bytes, records of 1 + width + 6 bytes, and the end mark.
    EXPECT_EQ(folder.read("t.dbf").size(), 32 + 2 * 32 + 1 + uint64_t{c.records} * (c.width + 7) + 1);
  }
}

TEST(DbfTable, HeaderCountsOnlyRecordsAlreadyOnDisk) {
  TempFolder folder;
  // One field of 6 gives 7-byte records and a 65-byte header.
  auto table = DbfTable::create(platform::disk_file_system(), folder / "t.dbf", {{"NR", 'C', 6, 0}}, kClock);
  table->publish();
  for (int i = 0; i < 3; ++i) table->append_blank();
  table->flush();
  for (int i = 0; i < 400000; ++i) table->append_blank();  // several buffers reach the disk
  std::string on_disk = folder.read("t.dbf");
  DbfHeader header = decode_header(on_disk, on_disk.size(), "t.dbf");
  // The header on disk still counts only the 3 flushed records, though later records already lie
  // past them.
  EXPECT_EQ(header.record_count, 3u);
  // More than 100000 of the later records are already on disk.
  EXPECT_GT(on_disk.size(), 100000u * 7);
  table->close();
  on_disk = folder.read("t.dbf");
  EXPECT_EQ(decode_header(on_disk, on_disk.size(), "t.dbf").record_count, 400003u);
  EXPECT_EQ(on_disk.size(), 32u + 32 + 1 + 400003 * 7 + 1);
  EXPECT_EQ(on_disk.back(), '\x1A');
}

TEST(DbfTable, DestructorWritesWhatCloseWouldHaveOrLeavesNothingOfATableNeverPublished) {
  TempFolder folder;
  folder.write("t.dbf", "the old file");
  {
    auto table = DbfTable::create(platform::disk_file_system(), folder / "t.dbf", kWordFields, kClock);
    // Dropped without publish, the table leaves the earlier file as it was and no other file in
    // the folder.
    append_word(*table, 1, "lost");
  }
  EXPECT_EQ(folder.files(), std::vector<std::string>{"t.dbf"});
  EXPECT_EQ(folder.read("t.dbf"), "the old file");
  {
    auto table = DbfTable::create(platform::disk_file_system(), folder / "t.dbf", kWordFields, kClock);
    // Once published, dropping the table writes its header, record and end mark as close does.
    table->publish();
    append_word(*table, 1, "kept");
  }
  EXPECT_EQ(folder.read("t.dbf"), encode_header(kWordFields, 1, kToday) + record(1, "kept") + "\x1A");
}

TEST(DbfTable, PackKeepsOrderAndTruncates) {
  struct Case {
    // Deleted records between kept ones, all deleted, none deleted, and no records at all.
    std::vector<bool> deleted;
  } cases[] = {{{false, true, false, true, false}}, {{true, true}}, {{false, false}}, {{}}};
  for (const Case& c : cases) {
    TempFolder folder;
    auto table = DbfTable::create(platform::disk_file_system(), folder / "t.dbf", kWordFields, kClock);
    std::string expected;
    uint32_t kept = 0;
    for (size_t i = 0; i < c.deleted.size(); ++i) {
      append_word(*table, static_cast<long>(i + 1), "w" + std::to_string(i));
      table->set_deleted(c.deleted[i]);
      if (!c.deleted[i]) {
        expected += record(static_cast<long>(i + 1), "w" + std::to_string(i));
        ++kept;
      }
    }
    // A current record is set before the pack, which leaves none current afterwards.
    table->go_to(1);
    table->pack();
    EXPECT_EQ(table->recno(), 0u);
    EXPECT_EQ(table->record_count(), kept);
    append_word(*table, 99, "after");  // the packed table goes on working
    table->close();
    // The count in the header is the kept records plus the one appended after the pack.
    EXPECT_EQ(folder.read("t.dbf"), encode_header(kWordFields, kept + 1, kToday) + expected + record(99, "after") + "\x1A");
    EXPECT_EQ(folder.files(), std::vector<std::string>{"t.dbf"});  // no temporary file left
  }
}

TEST(DbfTable, PackOfManyRecordsKeepsEveryOther) {
  TempFolder folder;
  // One numeric field of 7 makes 8-byte records; every even record is deleted.
  auto table = DbfTable::create(platform::disk_file_system(), folder / "t.dbf", {{"NR", 'N', 7, 0}}, kClock);
  for (int i = 1; i <= 500000; ++i) {
    table->append_blank();
    table->set_field(0, str(i, 7));
    table->set_deleted(i % 2 == 0);
  }
  table->pack();
  ASSERT_EQ(table->record_count(), 250000u);
  for (uint32_t i = 1; i <= 250000; ++i) {
    table->go_to(i);
    // Record i of the packed table is record 2i - 1 of the old one.
    ASSERT_EQ(val(table->field(0)), 2 * i - 1);
  }
  table->close();
  EXPECT_EQ(folder.read("t.dbf").size(), 32u + 32 + 1 + 250000 * 8 + 1);
}

TEST(DbfTable, OpenFailuresNameTheFile) {
  TempFolder folder;
  // A missing file is an input/output failure whose description names the path alone.
  Failure missing = failure_of([&] { DbfTable::open(platform::disk_file_system(), folder / "none.dbf"); });
  EXPECT_EQ(missing.kind(), ErrorKind::kInputOutput);
  EXPECT_EQ(missing.number(), kErrorOpen);
  EXPECT_EQ(missing.description(), "file '" + (folder / "none.dbf") + "'");

  folder.write("text.dbf", "just some text\r\n");
  Failure text = failure_of([&] { DbfTable::open(platform::disk_file_system(), folder / "text.dbf"); });
  EXPECT_EQ(text.kind(), ErrorKind::kRunTime);
  EXPECT_EQ(text.number(), kErrorDatabase);
  EXPECT_EQ(text.description().rfind("Cannot open '" + (folder / "text.dbf") + "';not a valid database;", 0), 0u);

  std::string header = encode_header(kWordFields, 5, kToday);  // count larger than the file holds
  folder.write("short.dbf", header + record(1, "a") + "\x1A");
  EXPECT_EQ(failure_of([&] { DbfTable::open(platform::disk_file_system(), folder / "short.dbf"); }).number(), kErrorDatabase);
  folder.write("cut.dbf", header.substr(0, 70));  // header length past the end
  EXPECT_EQ(failure_of([&] { DbfTable::open(platform::disk_file_system(), folder / "cut.dbf"); }).number(), kErrorDatabase);
  ::mkdir((folder / "dir.dbf").c_str(), 0755);
  // A directory only has to be refused with some nonzero number.
  EXPECT_NE(failure_of([&] { DbfTable::open(platform::disk_file_system(), folder / "dir.dbf"); }).number(), 0);
}

TEST(DbfTable, UseIsExclusive) {
  TempFolder folder;
  auto table = DbfTable::create(platform::disk_file_system(), folder / "t.dbf", kWordFields, kClock);
  table->publish();
  append_word(*table, 1, "mine");
  // A second open of a table in use is refused with the database number while the first stays
  // open.
  Failure second = failure_of([&] { DbfTable::open(platform::disk_file_system(), folder / "t.dbf"); });
  EXPECT_EQ(second.number(), kErrorDatabase);
  EXPECT_EQ(second.description(), "Cannot open '" + (folder / "t.dbf") + "';database is already in use");
  DbfTable::create(platform::disk_file_system(), folder / "t.dbf", kWordFields, kClock);  // given up unpublished
  // The table created on the same path was dropped at the end of its statement without publishing,
  // so this close still writes the one record.
  table->close();
  EXPECT_EQ(DbfTable::open(platform::disk_file_system(), folder / "t.dbf")->record_count(), 1u);  // untouched by it
}

TEST(DbfTable, CreateRefusesUnusableFields) {
  TempFolder folder;
  // Each field is within 65535, but together with the flag they make 1 + 40000 + 40000 = 80001.
  Failure f = failure_of([&] { DbfTable::create(platform::disk_file_system(), folder / "t.dbf", {{"A", 'C', 40000, 0}, {"B", 'C', 40000, 0}}, kClock); });
  EXPECT_EQ(f.description(), "Cannot create '" + (folder / "t.dbf") + "';record length 80001 above 65535");
  // A refused create leaves no file behind.
  EXPECT_FALSE(folder.exists("t.dbf"));
  // A path in a folder that does not exist fails as an open error.
  EXPECT_EQ(failure_of([&] { DbfTable::create(platform::disk_file_system(), folder / "no/such/t.dbf", kWordFields, kClock); }).number(), kErrorOpen);
}

TEST(DbfTable, ChangesNeedACurrentRecordOfTheRightWidth) {
  TempFolder folder;
  auto table = DbfTable::create(platform::disk_file_system(), folder / "t.dbf", kWordFields, kClock);
  // With no record yet there is no current record to mark.
  EXPECT_EQ(failure_of([&] { table->set_deleted(true); }).number(), kErrorDatabase);
  table->append_blank();
  // Every caller fits a value to its field first: other bytes are a fault of the
  // program, which stops before they can reach the file.
  EXPECT_DEATH(table->set_field(1, "toolong"), "internal fault: set_field");
  EXPECT_DEATH(table->put_field(1, "toolong"), "internal fault: put_field");
  // put_field pads a shorter value with spaces to the width of BLANK, 3.
  table->put_field(1, "ab");
  EXPECT_EQ(table->field(1), "ab ");
  table->close();
}

// Failing writes are reported, never swallowed: the disk fills up once the table is
// made, and every write after that finds no room.
TEST(DbfTable, WriteFailuresAreReported) {
  TempFolder folder;
  testing_support::FaultyFileSystem fs(platform::disk_file_system());
  auto table = DbfTable::create(fs, folder / "t.dbf", kWordFields, kClock);
  fs.fill_up_after(fs.count());
  Failure f = failure_of([&] {
    // Whichever write fails first, in an append or in close, ends the body with its Failure.
    for (int i = 0; i < 2000; ++i) append_word(*table, i, "w");
    table->close();
  });
  EXPECT_EQ(f.kind(), ErrorKind::kInputOutput);
  EXPECT_EQ(f.number(), kErrorReadWrite);
  // The description names only the file, as for an open failure.
  EXPECT_EQ(f.description(), "file '" + (folder / "t.dbf") + "'");
}

// A table beyond 2^24 records and 4 GiB, as a sparse file: records at the far end are
// read, changed and appended at 64-bit offsets.
TEST(DbfTable, WorksBeyondFourGigabytes) {
  TempFolder folder;
  const std::vector<FieldDef> fields = {{"LINE", 'C', 299, 0}};
  // 2^24 + 2 records of 300 bytes after a 65-byte header put the last record beyond 4 GiB.
  const uint32_t count = (1u << 24) + 2;
  std::string path = folder / "big.dbf";
  {
    std::string header = encode_header(fields, count, kToday);
    // Only the header and the last record are written; the space between stays a hole.
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, header.data(), header.size(), 0), static_cast<ssize_t>(header.size()));
    uint64_t last = record_offset(static_cast<uint32_t>(header.size()), 300, count);
    ASSERT_GT(last, 1ull << 32);
    // The leading space is the deletion flag of a live record.
    std::string far = pad(" far end", 300);
    ASSERT_EQ(::pwrite(fd, far.data(), far.size(), static_cast<off_t>(last)), 300);
    ::close(fd);
  }
  auto table = DbfTable::open(platform::disk_file_system(), path);
  table->go_to(count);
  EXPECT_EQ(trim(table->field(0)), "far end");
  table->set_field(0, pad("changed", 299));
  table->append_blank();
  table->set_field(0, pad("appended", 299));
  table->close();

  table = DbfTable::open(platform::disk_file_system(), path);
  ASSERT_EQ(table->record_count(), count + 1);
  table->go_to(count);
  EXPECT_EQ(trim(table->field(0)), "changed");
  table->go_to(count + 1);
  EXPECT_EQ(trim(table->field(0)), "appended");
  table->close();
  int fd = ::open(path.c_str(), O_RDONLY);
  char tail[9];
  // 65 is the header length; the nine bytes read are the flag and the start of the appended field.
  uint64_t at = record_offset(65, 300, count + 1);
  ASSERT_EQ(::pread(fd, tail, 9, static_cast<off_t>(at)), 9);
  ::close(fd);
  EXPECT_EQ(std::string(tail, 9), " appended");
}

}  // namespace
}  // namespace platform
