// Fixed-column text: how a file splits into reads, and lines written out in CR LF.

#include "platform/core/disk_file_system.h"
#include "platform/tables/sdf_text.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/core/failure.h"
#include "tests/support/faulty_file_system.h"
#include "tests/support/temp_folder.h"

namespace platform {
namespace {

using testing_support::FileOp;
using testing_support::file_op_name;
using testing_support::TempFolder;

// Writes `bytes` to a fresh temporary file and collects, in order, every read an SdfReader yields
// under the given limit. The result is empty when the first next() already returns false.
std::vector<std::string> reads_of(const std::string& bytes, size_t limit) {
  TempFolder folder;
  folder.write("text.txt", bytes);
  // The last argument is the read limit. "TEXT.TXT" is only the name that errors report, as the
  // missing-file test shows.
  SdfReader reader(platform::disk_file_system(), folder / "text.txt", "TEXT.TXT", limit);
  std::vector<std::string> reads;
  std::string text;
  while (reader.next(text)) reads.push_back(text);
  return reads;
}

using Reads = std::vector<std::string>;

TEST(SdfText, ReadLimitIsRecordLengthPlusTwoPerFieldPlus1023) {
  // 3846 + 2 × 2 + 1023 = 4873 and 41 + 2 × 1 + 1023 = 1066; 4873 is the limit most cases below
  // use.
  EXPECT_EQ(sdf_read_limit(3846, 2), 4873u);
  EXPECT_EQ(sdf_read_limit(41, 1), 1066u);
}

TEST(SdfText, SplitsTextIntoReads) {
  const std::string x4872(4872, 'x');
  // One line of 4873 + 4873 + 254 = 10000 bytes, so a limit of 4873 gives two full reads and a
  // short third.
  const std::string y10000 = std::string(4873, 'a') + std::string(4873, 'b') + std::string(254, 'c');
  // A read holds at most `limit` bytes, and a longer line is split across reads. In "4872 and CR
  // LF", the CR fills the 4873rd byte, so the LF starts a read of its own, which comes out empty;
  // in "4872 and LF", the LF fits and ends the line.
  struct Case {
    const char* what;
    std::string bytes;
    size_t limit;
    Reads reads;
  } cases[] = {
      {"CR LF", "a\r\n\r\nb\r\n", 4873, {"a", "", "b"}},
      {"LF", "a\n\nb\n", 4873, {"a", "", "b"}},
      {"no final line end", "a\r\n\r\nb", 4873, {"a", "", "b"}},
      {"end mark after the last line", "a\r\nb\r\n\x1A", 4873, {"a", "b", ""}},
      {"empty file", "", 4873, {}},
      {"only a line end", "\r\n", 4873, {""}},
      {"CR alone stays inside", "a\rb\rc\r", 4873, {"a\rb\rc"}},
      {"CRs alone fill the limit", "ab\rcd\ref\r", 4, {"ab\rc", "d\ref", ""}},
      {"trailing ends in any order", "a\r\x1A\r\r\nb\x1A\n", 4873, {"a", "b"}},
      {"4872 and CR LF", x4872 + "\r\n", 4873, {x4872, ""}},
      {"4872 and LF", x4872 + "\n", 4873, {x4872}},
      {"10000 and LF", y10000 + "\n", 4873, {std::string(4873, 'a'), std::string(4873, 'b'), std::string(254, 'c')}},
      {"NUL ends the read's text", std::string("ab\0cd\nef\n", 9), 4873, {"ab", "ef"}},
      {"NUL first", std::string("\0abc\r\nz", 7), 4873, {"", "z"}},
      {"NUL in a long line drops only its read", std::string("a\0bcdefg\n", 9), 4, {"a", "defg", ""}},  // the line feed makes a read of its own
      {"tabs and high bytes stay", "\t\xE9\xFF \r\n", 4873, {"\t\xE9\xFF "}},
      {"1064 and CR LF", std::string(1064, 's') + "\r\n", 1066, {std::string(1064, 's')}},
      {"1065 and CR LF", std::string(1065, 's') + "\r\n", 1066, {std::string(1065, 's'), ""}},
  };
  // A CR without an LF stays inside a read except at its very end, and a NUL ends the read's text
  // but not the read. With limit 4, "ab\rcd\ref\r" splits 4, 4 and a final lone CR, which becomes
  // an empty read.
  for (const Case& c : cases) EXPECT_EQ(reads_of(c.bytes, c.limit), c.reads) << c.what;
}

TEST(SdfText, ReadsAcrossItsBuffer) {
  std::string bytes;
  Reads lines;
  // 3u << 20 is 3 MiB. Line lengths vary with i % 97 and line ends alternate between LF (even i)
  // and CR LF (odd i), so both kinds fall at many places across the reader's buffer.
  for (int i = 0; bytes.size() < 3u << 20; ++i) {
    lines.push_back("line " + std::to_string(i) + std::string(static_cast<size_t>(i % 97), '.'));
    bytes += lines.back() + (i % 2 ? "\r\n" : "\n");
  }
  EXPECT_EQ(reads_of(bytes, 4873), lines);
}

TEST(SdfText, MissingFileIsError101WithTheGivenName) {
  TempFolder folder;
  try {
    // text.txt is never created in `folder`, so the constructor itself must throw.
    SdfReader reader(platform::disk_file_system(), folder / "text.txt", "TEXT.TXT", 4873);
    ADD_FAILURE() << "opened a missing file";
  } catch (const Failure& f) {
    EXPECT_EQ(f.kind(), ErrorKind::kInputOutput);
    EXPECT_EQ(f.number(), kErrorOpen);
    // The description carries the display name given to the constructor, not the path on disk.
    EXPECT_EQ(f.description(), "file 'TEXT.TXT'");
  }
}

TEST(SdfText, WritesLinesInCrLfAndReplacesTheFile) {
  TempFolder folder;
  folder.write("wrdfrq.txt", std::string(5000, 'o'));  // an older, longer file
  SdfWriter writer(platform::disk_file_system(), folder / "wrdfrq.txt", "wrdfrq.txt");
  writer.write_line("    12   the");
  writer.write_line("");
  writer.write_line("\t\xE9\r");
  // After close none of the 5000 older bytes remain, so the file is replaced rather than
  // overwritten up to the new length.
  writer.close();
  // CR LF is appended to each line as it is, so the CR inside the third line stays and gives
  // "\r\r\n".
  EXPECT_EQ(folder.read("wrdfrq.txt"), "    12   the\r\n\r\n\t\xE9\r\r\n");

  // A writer closed with no lines still replaces the file, leaving it empty.
  SdfWriter empty(platform::disk_file_system(), folder / "wrdfrq.txt", "wrdfrq.txt");
  empty.close();
  EXPECT_EQ(folder.read("wrdfrq.txt"), "");
}

TEST(SdfText, WritesMoreThanItsBufferInOrder) {
  TempFolder folder;
  std::string expected;
  SdfWriter writer(platform::disk_file_system(), folder / "out.txt", "out.txt");
  for (int i = 0; i < 20000; ++i) {
    std::string line = std::to_string(i) + std::string(static_cast<size_t>(i % 300), 'w');
    if (i == 7000) line = std::string(3 << 20, 'L');  // one line larger than the buffer
    writer.write_line(line);
    // `expected` mirrors every line plus CR LF, so any loss or reordering across buffer flushes
    // shows in the final comparison.
    expected += line + "\r\n";
  }
  writer.close();
  EXPECT_EQ(folder.read("out.txt"), expected);
}

TEST(SdfText, WriterFailures) {
  TempFolder folder;
  try {
    // The folder "no/such" does not exist, so creating fails as an open error under the display
    // name.
    SdfWriter writer(platform::disk_file_system(), folder / "no/such/wrdfrq.txt", "wrdfrq.txt");
    ADD_FAILURE() << "created a file in a missing folder";
  } catch (const Failure& f) {
    EXPECT_EQ(f.kind(), ErrorKind::kInputOutput);
    EXPECT_EQ(f.number(), kErrorOpen);
    EXPECT_EQ(f.description(), "file 'wrdfrq.txt'");
  }
  // The failed create leaves nothing at all in the folder.
  EXPECT_TRUE(folder.files().empty());

  // Every step of the writing may fail: the failure is reported, and the file of
  // that name keeps its bytes, with nothing else left in the folder.
  const std::pair<FileOp, int> faults[] = {{FileOp::kCreate, ENOSPC}, {FileOp::kWrite, ENOSPC}, {FileOp::kWrite, EIO},
                                           {FileOp::kSync, EIO},     {FileOp::kLink, EDQUOT},  {FileOp::kRename, EIO},
                                           {FileOp::kClose, EIO}};
  // Each fault starts from a fresh older file and a fresh FaultyFileSystem wrapping the disk, so
  // one case cannot carry into the next.
  for (const auto& [op, error] : faults) {
    SCOPED_TRACE(std::string(file_op_name(op)) + " " + std::strerror(error));
    folder.write("wrdfrq.txt", "the older list\r\n");
    testing_support::FaultyFileSystem fs(platform::disk_file_system());
    fs.fail_op(op, error);
    try {
      SdfWriter writer(fs, folder / "wrdfrq.txt", "wrdfrq.txt");
      writer.write_line(std::string(3 << 20, 'x'));  // more than the buffer: written before the close
      writer.close();
      ADD_FAILURE() << "the writing succeeded";
    } catch (const Failure& f) {
      EXPECT_EQ(f.kind(), ErrorKind::kInputOutput);
      // Only a failed create counts as an open error; a failure in any later step is a read/write
      // error.
      EXPECT_EQ(f.number(), op == FileOp::kCreate ? kErrorOpen : kErrorReadWrite);
      EXPECT_EQ(f.description(), "file 'wrdfrq.txt'");
    }
    // At least one injected failure proves that the armed fault was reached, so the caught Failure
    // came from it.
    EXPECT_GE(fs.failures(), 1u);
    if (op != FileOp::kClose) {
      EXPECT_EQ(folder.read("wrdfrq.txt"), "the older list\r\n");
    }
    // Only the one name remains: whatever the writer made along the way is gone after the failure.
    EXPECT_EQ(folder.files(), std::vector<std::string>{"wrdfrq.txt"});
  }
}

TEST(SdfText, AWriterReplacesALinkItselfAndRefusesAFileItMayNotWrite) {
  TempFolder folder;
  TempFolder elsewhere;
  elsewhere.write("target.txt", "not ours");
  // wrdfrq.txt is made a symbolic link to a file in another folder.
  std::filesystem::create_symlink(elsewhere / "target.txt", folder / "wrdfrq.txt");
  SdfWriter writer(platform::disk_file_system(), folder / "wrdfrq.txt", "wrdfrq.txt");
  writer.write_line("new");
  writer.close();
  // The link's target keeps its bytes, and the link itself is replaced by a regular file holding
  // the new line.
  EXPECT_EQ(elsewhere.read("target.txt"), "not ours");
  EXPECT_FALSE(std::filesystem::is_symlink(folder / "wrdfrq.txt"));
  EXPECT_EQ(folder.read("wrdfrq.txt"), "new\r\n");

  // A file that may not be written (here: a folder of that name) is refused at once.
  std::filesystem::create_directory(folder / "blocked.txt");
  // A folder at that path makes the constructor throw before any line is written.
  EXPECT_THROW(SdfWriter(platform::disk_file_system(), folder / "blocked.txt", "blocked.txt"), Failure);
}

}  // namespace
}  // namespace platform
