// Foreign and corrupt tables where the program opens them: each is reported with the
// file's name, is never read past its end, and is left as it was.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/tables/dbf_layout.h"
#include "tests/support/fault_checks.h"
#include "tests/support/program.h"

namespace testing_support {
namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;

struct Corruption {
  const char* what;
  std::string bytes;
};

void put_le(std::string& bytes, size_t at, uint32_t value, int size) {
  for (int i = 0; i < size; ++i) bytes[at + i] = static_cast<char>(value >> (8 * i) & 0xFF);
}

// A sound two-record table (header 97 bytes: 32, two descriptors, the terminator),
// spoilt in each of the ways a damaged or foreign file shows.
std::vector<Corruption> corruptions() {
  const std::string sound = small_table({"cat", "dog"});
  std::vector<Corruption> list;
  list.push_back({"truncated header", sound.substr(0, 40)});
  std::string count = sound;
  put_le(count, platform::kRecordCountAt, 1000, 4);
  list.push_back({"record count past the end", count});
  std::string huge_count = sound;
  put_le(huge_count, platform::kRecordCountAt, 0xFFFFFFFF, 4);
  list.push_back({"record count 2^32-1", huge_count});
  std::string header_length = sound;
  put_le(header_length, platform::kHeaderLengthAt, 33 + 32 * 100, 2);
  list.push_back({"header length past the end", header_length});
  std::string width = sound;
  width[platform::kDbfHeaderSize + platform::kFieldDescriptorSize + platform::kFieldWidthAt] = 0;  // WORD's width
  list.push_back({"field width 0", width});
  std::string terminator = sound;
  terminator[platform::kDbfHeaderSize + 2 * platform::kFieldDescriptorSize] = ' ';
  list.push_back({"no terminator", terminator});
  list.push_back({"plain text", "the cat sat on the mat\r\n"});
  return list;
}

struct Place {
  const char* table;    // the file the program opens
  bool with_stopwords;  // "stopword.dbf" is opened only when "stopword.txt" exists
};

const Place kPlaces[] = {{"words.dbf", false}, {"wrdfrq.dbf", false}, {"stopword.dbf", true}};

TEST(CorruptTables, EachIsReportedByNameAndLeftAsItWas) {
  for (const Place& place : kPlaces) {
    for (const Corruption& c : corruptions()) {
      SCOPED_TRACE(std::string(place.table) + ": " + c.what);
      TempFolder folder;
      folder.write("t.txt", "b a b\n");
      if (place.with_stopwords) folder.write("stopword.txt", "a\n");
      folder.write(place.table, c.bytes);

      RunResult run = run_lexomat(folder.path(), keys("t", std::string(300, 'i')));

      EXPECT_EQ(run.exit_code, 0) << run.output;
      EXPECT_THAT(run.output, HasSubstr("'" + std::string(place.table) + "'"));
      EXPECT_EQ(folder.read(place.table), c.bytes);
      EXPECT_THAT(folder_faults(folder.path(), {place.table}), IsEmpty());
    }
  }
}

// The stop-word table is created when the run begins and opened again by the procedure
// stopword: when it is foreign, both are reported, and the list keeps every word.
TEST(CorruptTables, AForeignStopwordTableIsReportedAtCreateAndAtOpen) {
  TempFolder folder;
  folder.write("t.txt", "b a b\n");
  folder.write("stopword.txt", "a\n");
  folder.write("stopword.dbf", "the cat sat on the mat\r\n");

  RunResult run = run_lexomat(folder.path(), keys("t", std::string(300, 'i')));

  ASSERT_EQ(run.exit_code, 0) << run.output;
  EXPECT_THAT(run.output, HasSubstr("Cannot create 'stopword.dbf'"));
  EXPECT_THAT(run.output, HasSubstr("Cannot open 'stopword.dbf'"));
  EXPECT_EQ(folder.read("wrdfrq.txt"), out_line(2, "b") + out_line(1, "a"));
}

TEST(CorruptTables, AbortAtTheFirstReportEndsWithExitCode2) {
  for (const Place& place : kPlaces) {
    SCOPED_TRACE(place.table);
    TempFolder folder;
    folder.write("t.txt", "b a b\n");
    if (place.with_stopwords) folder.write("stopword.txt", "a\n");
    folder.write(place.table, "plain text");

    RunResult run = run_lexomat(folder.path(), keys("t", "a"));

    EXPECT_EQ(run.exit_code, 2) << run.output;
    EXPECT_THAT(run.output, HasSubstr("'" + std::string(place.table) + "'"));
    EXPECT_EQ(folder.read(place.table), "plain text");
    EXPECT_FALSE(folder.exists("wrdfrq.txt"));
    EXPECT_THAT(folder_faults(folder.path(), {place.table}), IsEmpty());
  }
}

}  // namespace
}  // namespace testing_support
